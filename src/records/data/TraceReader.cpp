/*
 * Walks the working trace in SeqNo order and hands each row to a callback, so no result set is
 * built up in memory. Where Database::nativeHandle yields an SQLite handle, the statement is
 * stepped directly and texts are views into SQLite's own buffers; otherwise the same SQL runs
 * through a forward-only QSqlQuery and texts are converted to UTF-8 first. Either way a text view
 * is good only during the callback. A false result can come after some rows were already visited,
 * so what the callback gathered is then incomplete.
 */
#include "records/data/TraceReader.h"

#include "records/data/Database.h"
#include "records/data/Statements.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace TraceReader {

namespace {

std::string_view columnText(sqlite3_stmt* statement, int column)
{
    // The text is asked for before its length, because this call may convert the value to UTF-8
    // and the byte count must be that of the converted form. A null column gives an empty view,
    // the same as an empty text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return {};
    return {text, std::size_t(sqlite3_column_bytes(statement, column))};
}

// One prepared statement on SQLite's own handle: binds, steps and reports its failure in one
// place, while each caller keeps its row loop (the hot path) in its own body.
class NativeStatement {
public:
    NativeStatement(sqlite3* handle, const char* sql)
        : m_handle(handle)
    {
        // A failed prepare leaves the statement null and its code in m_rc; bind and next then do
        // nothing, and finish reports that code.
        m_rc = sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr);
    }
    // Finalizing a null statement is harmless, so a failed prepare needs no special case. The
    // handle stays open, as it belongs to the connection.
    ~NativeStatement() { sqlite3_finalize(m_statement); }
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;

    void bind(int index, qint64 value)
    {
        if (m_rc == SQLITE_OK)
            sqlite3_bind_int64(m_statement, index, value);
    }
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
        // method returns, before the first step.
        if (m_rc == SQLITE_OK)
            sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // The next row, or false at the end or on a failure (finish() tells which).
    bool next()
    {
        // Goes on only after a good prepare or a row. Without this, a call after the end would
        // step a finished statement again, which SQLite may restart from the first row.
        if (m_rc != SQLITE_OK && m_rc != SQLITE_ROW)
            return false;
        m_rc = sqlite3_step(m_statement);
        return m_rc == SQLITE_ROW;
    }
    sqlite3_stmt* get() const { return m_statement; }
    // Meant for after next has returned false: a loop left early still has SQLITE_ROW here and
    // would count as a failure. The message is the handle's latest, so it has to be fetched before
    // other calls on that handle.
    bool finish(QSqlError* error) const
    {
        const bool ok = m_rc == SQLITE_DONE;
        if (!ok && error)
            *error = QSqlError(QStringLiteral("Unable to read the samples"),
                               QString::fromUtf8(sqlite3_errmsg(m_handle)), QSqlError::StatementError,
                               QString::number(m_rc));
        return ok;
    }

private:
    sqlite3* m_handle;
    sqlite3_stmt* m_statement = nullptr;
    int m_rc;
};

// The same through Qt's driver, for a connection that is not SQLite's own.
template <class OnRow>
bool stepQt(const QSqlDatabase& db, const char* sql, const QVariantList& values, OnRow&& onRow,
            QSqlError* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Database::run(query, sql, values, error))
        return false;
    while (query.next())
        onRow(query);
    // next returns false both at the end and on a failure, so only the query's last error tells a
    // full walk from a broken one.
    const bool ok = !query.lastError().isValid();
    if (!ok && error)
        *error = query.lastError();
    query.finish();
    return ok;
}

bool visitNative(sqlite3* handle, const QString& reason,
                 const std::function<void(const TraceRowView&)>& visitor, QSqlError* error)
{
    NativeStatement statement(handle,
                              reason.isEmpty() ? Statements::SelectTempAll : Statements::SelectTempByReason);
    if (!reason.isEmpty())
        statement.bind(1, reason);
    TraceRowView row;
    while (statement.next()) {
        sqlite3_stmt* s = statement.get();
        // Columns are read by position, relying on datatemp's column order because the statements
        // select *.
        row.seqNo = sqlite3_column_int64(s, 0);
        row.recTime = columnText(s, 1);
        row.primary = columnText(s, 2);
        row.second = columnText(s, 3);
        row.reason = columnText(s, 4);
        row.comment = columnText(s, 5);
        row.timeTick = sqlite3_column_int64(s, 6);
        row.diffLastTime = sqlite3_column_int64(s, 7);
        visitor(row);
    }
    return statement.finish(error);
}

bool visitQt(const QSqlDatabase& db, const QString& reason,
             const std::function<void(const TraceRowView&)>& visitor, QSqlError* error)
{
    TraceRowView row;
    // These own the bytes that the row's views point into, so they must outlive the visitor call;
    // each row overwrites them.
    QByteArray texts[5];
    auto onRow = [&](const QSqlQuery& query) {
        row.seqNo = query.value(0).toLongLong();
        // Entries 0 to 4 take columns 1 to 5, RecTime to Comment; column 0 and the last two are
        // numbers.
        for (int i = 0; i < 5; ++i)
            texts[i] = query.value(i + 1).toString().toUtf8();
        row.recTime = {texts[0].constData(), std::size_t(texts[0].size())};
        row.primary = {texts[1].constData(), std::size_t(texts[1].size())};
        row.second = {texts[2].constData(), std::size_t(texts[2].size())};
        row.reason = {texts[3].constData(), std::size_t(texts[3].size())};
        row.comment = {texts[4].constData(), std::size_t(texts[4].size())};
        row.timeTick = query.value(6).toLongLong();
        row.diffLastTime = query.value(7).toLongLong();
        visitor(row);
    };
    if (reason.isEmpty())
        return stepQt(db, Statements::SelectTempAll, {}, onRow, error);
    return stepQt(db, Statements::SelectTempByReason, {reason}, onRow, error);
}

} // namespace

bool visit(const QSqlDatabase& db, const QString& reason,
           const std::function<void(const TraceRowView&)>& visitor, QSqlError* error, Path path)
{
    if (path == Path::Fastest) {
        // Without a native handle, even the fastest path falls through to Qt's driver.
        if (sqlite3* handle = Database::nativeHandle(db))
            return visitNative(handle, reason, visitor, error);
    }
    return visitQt(db, reason, visitor, error);
}

bool visitSeqNos(const QSqlDatabase& db, const QString& reason, qint64 maxSeqNo,
                 const std::function<void(qint64)>& visitor, QSqlError* error)
{
    // Both statements take the highest SeqNo first and the reason second, so the two branches
    // below must bind in that order.
    const char* sql = reason.isEmpty() ? Statements::SelectTempSeqNos : Statements::SelectTempSeqNosByReason;
    if (sqlite3* handle = Database::nativeHandle(db)) {
        NativeStatement statement(handle, sql);
        statement.bind(1, maxSeqNo);
        if (!reason.isEmpty())
            statement.bind(2, reason);
        while (statement.next())
            visitor(sqlite3_column_int64(statement.get(), 0));
        return statement.finish(error);
    }
    QVariantList values{maxSeqNo};
    if (!reason.isEmpty())
        values.append(reason);
    return stepQt(
        db, sql, values, [&](const QSqlQuery& query) { visitor(query.value(0).toLongLong()); }, error);
}

bool visitPrimaries(const QSqlDatabase& db, const std::function<void(std::string_view)>& visitor,
                    QSqlError* error)
{
    if (sqlite3* handle = Database::nativeHandle(db)) {
        NativeStatement statement(handle, Statements::SelectTempPrimaries);
        // A null reading is still visited, as an empty text, so the number of calls matches the
        // number of rows.
        while (statement.next())
            visitor(columnText(statement.get(), 0));
        return statement.finish(error);
    }
    return stepQt(
        db, Statements::SelectTempPrimaries, {},
        [&](const QSqlQuery& query) {
            // Held in a named variable so that the view passed on stays valid until the visitor
            // returns.
            const QByteArray text = query.value(0).toString().toUtf8();
            visitor(std::string_view(text.constData(), std::size_t(text.size())));
        },
        error);
}

} // namespace TraceReader
