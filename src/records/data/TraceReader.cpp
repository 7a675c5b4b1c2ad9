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
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr)
        return {};
    return {text, std::size_t(sqlite3_column_bytes(statement, column))};
}

bool visitNative(sqlite3* handle, const QString& reason,
                 const std::function<void(const TraceRowView&)>& visitor, QSqlError* error)
{
    const char* sql = reason.isEmpty() ? Statements::SelectTempAll : Statements::SelectTempByReason;
    sqlite3_stmt* statement = nullptr;
    auto fail = [&](int code) {
        if (error)
            *error = QSqlError(QStringLiteral("Unable to read the samples"),
                               QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                               QString::number(code));
        return false;
    };
    int rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    const QByteArray reasonUtf8 = reason.toUtf8();
    if (!reason.isEmpty())
        sqlite3_bind_text(statement, 1, reasonUtf8.constData(), int(reasonUtf8.size()), SQLITE_STATIC);
    TraceRowView row;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        row.seqNo = sqlite3_column_int64(statement, 0);
        row.recTime = columnText(statement, 1);
        row.primary = columnText(statement, 2);
        row.second = columnText(statement, 3);
        row.reason = columnText(statement, 4);
        row.comment = columnText(statement, 5);
        row.timeTick = sqlite3_column_int64(statement, 6);
        row.diffLastTime = sqlite3_column_int64(statement, 7);
        visitor(row);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        fail(rc);
    sqlite3_finalize(statement);
    return ok;
}

bool visitQt(const QSqlDatabase& db, const QString& reason,
             const std::function<void(const TraceRowView&)>& visitor, QSqlError* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const bool ran = reason.isEmpty() ? Database::run(query, Statements::SelectTempAll, {}, error)
                                      : Database::run(query, Statements::SelectTempByReason, {reason}, error);
    if (!ran)
        return false;
    TraceRowView row;
    QByteArray texts[5];
    while (query.next()) {
        row.seqNo = query.value(0).toLongLong();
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
    }
    const bool ok = !query.lastError().isValid();
    if (!ok && error)
        *error = query.lastError();
    query.finish();
    return ok;
}

} // namespace

bool visit(const QSqlDatabase& db, const QString& reason,
           const std::function<void(const TraceRowView&)>& visitor, QSqlError* error, Path path)
{
    if (path == Path::Fastest) {
        if (sqlite3* handle = Database::nativeHandle(db))
            return visitNative(handle, reason, visitor, error);
    }
    return visitQt(db, reason, visitor, error);
}

bool visitSeqNos(const QSqlDatabase& db, const QString& reason, qint64 maxSeqNo,
                 const std::function<void(qint64)>& visitor, QSqlError* error)
{
    const char* sql = reason.isEmpty() ? Statements::SelectTempSeqNos : Statements::SelectTempSeqNosByReason;
    if (sqlite3* handle = Database::nativeHandle(db)) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
        const QByteArray reasonUtf8 = reason.toUtf8();
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(statement, 1, maxSeqNo);
            if (!reason.isEmpty())
                sqlite3_bind_text(statement, 2, reasonUtf8.constData(), int(reasonUtf8.size()),
                                  SQLITE_STATIC);
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                visitor(sqlite3_column_int64(statement, 0));
        }
        const bool ok = rc == SQLITE_DONE;
        if (!ok && error)
            *error = QSqlError(QStringLiteral("Unable to read the samples"),
                               QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                               QString::number(rc));
        sqlite3_finalize(statement);
        return ok;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    QVariantList values{maxSeqNo};
    if (!reason.isEmpty())
        values.append(reason);
    if (!Database::run(query, sql, values, error))
        return false;
    while (query.next())
        visitor(query.value(0).toLongLong());
    const bool ok = !query.lastError().isValid();
    if (!ok && error)
        *error = query.lastError();
    query.finish();
    return ok;
}

bool visitPrimaries(const QSqlDatabase& db, const std::function<void(std::string_view)>& visitor,
                    QSqlError* error)
{
    if (sqlite3* handle = Database::nativeHandle(db)) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(handle, Statements::SelectTempPrimaries, -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                visitor(columnText(statement, 0));
        const bool ok = rc == SQLITE_DONE;
        if (!ok && error)
            *error = QSqlError(QStringLiteral("Unable to read the samples"),
                               QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                               QString::number(rc));
        sqlite3_finalize(statement);
        return ok;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Database::run(query, Statements::SelectTempPrimaries, {}, error))
        return false;
    while (query.next()) {
        const QByteArray text = query.value(0).toString().toUtf8();
        visitor(std::string_view(text.constData(), std::size_t(text.size())));
    }
    const bool ok = !query.lastError().isValid();
    if (!ok && error)
        *error = query.lastError();
    query.finish();
    return ok;
}

} // namespace TraceReader
