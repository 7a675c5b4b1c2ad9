#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

struct CoreContext;
struct sqlite3;
class QSqlQuery;

// The measurement database QTV5170.db: one SQLite file in the application folder, opened once at
// start-up and kept open. Write-ahead journal with synchronous=FULL, so a row is on disk when the
// statement that wrote it returns.
namespace Database {

// How long a statement waits for another program's lock before it fails, in ms. Statements run
// on the window's thread: a long wait would freeze the window at every reading (SQLite's driver
// waits 5 s by default), a short one still rides over a backup step or a checkpoint.
inline constexpr int busyTimeoutMs = 250;

// The connection name used when ctx.dbConnection is empty.
inline constexpr const char* defaultConnection = "QTV5170";

// Opens ctx.databaseFile(), creating the file and its tables when missing, and sets
// ctx.dbConnection. Returns an empty text on success, else the reason (naming the file).
QString open(CoreContext& ctx);
// The same for any file and connection name (tests, benchmarks, tools).
QString open(const QString& file, const QString& connection);

// Closes and removes the connection (no-op when it is not open).
void close(const QString& connection);

// The open connection of the program, and its name.
QSqlDatabase connection(const CoreContext& ctx);
QString connectionName(const CoreContext& ctx);

// The SQLite handle under an open connection, for the bulk paths that step statements
// themselves; nullptr when the connection is not an open SQLite one.
sqlite3* nativeHandle(const QSqlDatabase& db);

// "number:text" of an engine error, as the messages show it.
QString errorText(const QSqlError& error);

// Why a statement failed in words a user can act on ("the disk is full", "another program holds
// a lock on the database"), followed by the engine's own text.
QString reasonText(const QSqlError& error);

// Prepares and runs one statement of the catalogue with its bound values. Returns false and sets
// *error (when given) on failure. The query is left positioned before its first row.
bool run(QSqlQuery& query, const char* statement, const QVariantList& values = {},
         QSqlError* error = nullptr);

// The first column of the first row of a one-row select (count, max), or a null QVariant when
// the result is null, there is no row, or the statement failed (then *error is set).
QVariant scalar(const QSqlDatabase& db, const char* statement, const QVariantList& values = {},
                QSqlError* error = nullptr);

// One transaction: rolled back on destruction unless commit() succeeded.
class Transaction {
public:
    // immediate: take SQLite's write lock at the start. A transaction that reads and then writes
    // must, when other connections write meanwhile: its first write would otherwise fail on a
    // snapshot that is no longer the newest.
    explicit Transaction(QSqlDatabase db, bool immediate = false);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return begun_; }
    // False (and the reason in error()) when the commit failed; the changes are then rolled back.
    bool commit();
    QSqlError error() const { return error_; }

private:
    QSqlDatabase db_;
    bool begun_ = false;
    bool done_ = false;
    QSqlError error_;
};

} // namespace Database
