#pragma once

#include <QString>

#include <charconv>
#include <cstdio>
#include <sqlite3.h>
#include <string>

// A connection to SQLite with nothing of the program in between: the floors the benchmarks
// measure their figures against. Opened with the program's pragmas (WAL, synchronous=FULL).
class BareSqlite {
public:
    explicit BareSqlite(const QString& file)
    {
        if (sqlite3_open(file.toUtf8().constData(), &db_) != SQLITE_OK) {
            std::fprintf(stderr, "bare sqlite: cannot open %s\n", qPrintable(file));
            sqlite3_close(db_);
            db_ = nullptr;
            return;
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    }
    ~BareSqlite()
    {
        if (db_)
            sqlite3_close(db_);
    }
    BareSqlite(const BareSqlite&) = delete;
    BareSqlite& operator=(const BareSqlite&) = delete;

    sqlite3* handle() const { return db_; }
    bool ok() const { return db_ != nullptr; }

    bool exec(const char* sql)
    {
        char* message = nullptr;
        if (db_ && sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "bare sqlite: %s: %s\n", sql, message ? message : "not open");
        sqlite3_free(message);
        return false;
    }

    // A prepared statement, finalised with the object.
    class Statement {
    public:
        Statement(sqlite3* db, const char* sql)
        {
            if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "bare sqlite: %s: %s\n", sql, sqlite3_errmsg(db));
                s_ = nullptr;
            }
        }
        ~Statement() { sqlite3_finalize(s_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        sqlite3_stmt* get() const { return s_; }

    private:
        sqlite3_stmt* s_ = nullptr;
    };

private:
    sqlite3* db_ = nullptr;
};

// The ratio of a figure to its floor, as bench/run's table shows it.
inline QString ratioText(double figure, double floor)
{
    return floor > 0.0 ? QString::number(figure / floor, 'f', 2) + QStringLiteral("x") : QStringLiteral("-");
}

// A stored reading's number, read the cheapest plain way: std::from_chars, which stops at the
// unit. The floor of every rebuild from stored readings.
inline double bareReading(sqlite3_stmt* q, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, column));
    double value = 0.0;
    if (text)
        std::from_chars(text, text + sqlite3_column_bytes(q, column), value);
    return value;
}
