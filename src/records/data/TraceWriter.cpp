/*
 * Swaps the whole content of datatemp for a list of rows held in memory. The transaction is opened
 * first, the old rows are deleted, then one of two insert routines writes the new ones, and the
 * commit comes last. Both routines share one SQL text and stop at the first row that fails,
 * passing the reason up through the optional error pointer.
 */
#include "records/data/TraceWriter.h"

#include "records/data/Database.h"
#include "records/data/Statements.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace TraceWriter {

namespace {

// Both insert routines bind by position, so a change of column order must be made in each: SeqNo
// is index 1 in the SQLite calls but 0 in the Qt ones.
constexpr const char* insertRow = "insert into datatemp (SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,"
                                  "DiffLastTime) values (?,?,?,?,?,?,?,?)";

// The type name is compared before the cast because the driver's handle is an untyped variant; a
// null result sends the caller to the Qt route.
sqlite3* nativeHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || db.driver() == nullptr)
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The length is in bytes, two per UTF-16 unit, so 5 units give 10. SQLITE_STATIC means SQLite
// keeps the pointer without copying: the row must stay unchanged until the statement has run.
void bindText(sqlite3_stmt* statement, int index, const QString& text)
{
    if (text.isNull())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
}

bool insertNative(sqlite3* handle, const std::vector<TraceRow>& rows, QSqlError* error)
{
    sqlite3_stmt* statement = nullptr;
    auto fail = [&](int code) {
        if (error)
            *error = QSqlError(QStringLiteral("Unable to write the samples"),
                               QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                               QString::number(code));
        // Finalized only after the message is read, since this call may change the connection's
        // error state; a null statement, left by a failed prepare, is a no-op.
        sqlite3_finalize(statement);
        return false;
    };
    int rc = sqlite3_prepare_v2(handle, insertRow, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    for (const TraceRow& row : rows) {
        sqlite3_bind_int64(statement, 1, row.seqNo);
        bindText(statement, 2, row.recTime);
        bindText(statement, 3, row.primary);
        bindText(statement, 4, row.second);
        bindText(statement, 5, row.reason);
        bindText(statement, 6, row.comment);
        sqlite3_bind_int64(statement, 7, row.timeTick);
        sqlite3_bind_int64(statement, 8, row.diffLastTime);
        rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE)
            return fail(rc);
        // Makes the statement ready to run again. Reset keeps the old bindings, so all eight are
        // bound anew for each row.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    return true;
}

bool insertQt(const QSqlDatabase& db, const std::vector<TraceRow>& rows, QSqlError* error)
{
    QSqlQuery insert(db);
    if (!insert.prepare(QString::fromLatin1(insertRow))) {
        if (error)
            *error = insert.lastError();
        return false;
    }
    for (const TraceRow& row : rows) {
        const QVariant values[8] = {row.seqNo,  row.recTime, row.primary,  row.second,
                                    row.reason, row.comment, row.timeTick, row.diffLastTime};
        for (int c = 0; c < 8; ++c)
            insert.bindValue(c, values[c]);
        if (!insert.exec()) {
            if (error)
                *error = insert.lastError();
            return false;
        }
    }
    return true;
}

} // namespace

bool replaceWorkingTrace(const QSqlDatabase& db, const std::vector<TraceRow>& rows, QSqlError* error)
{
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    {
        QSqlQuery clear(db);
        if (!Database::run(clear, Statements::DeleteTemp, {}, error))
            return false;
    }
    // This is the handle of the same connection, so native inserts fall inside the transaction
    // begun above. With no rows, the delete alone is committed.
    sqlite3* handle = nativeHandle(db);
    if (!(handle ? insertNative(handle, rows, error) : insertQt(db, rows, error)))
        return false;
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace TraceWriter
