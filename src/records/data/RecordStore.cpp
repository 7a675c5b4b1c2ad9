/*
 * Serves the records of the local file through TraceStore and decides, from the configuration,
 * whether callers get that store or the PostgreSQL one. Saving, loading and listing are handed on,
 * while visitRecord() runs its own two selects in one transaction and feeds the samples to a
 * visitor through visitRows().
 */
#include "records/data/RecordStore.h"

#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"
#include "records/data/Statements.h"

#include <QSqlQuery>

LocalRecordStore::LocalRecordStore(QString localConnection)
    : store_(std::move(localConnection))
{
}

bool LocalRecordStore::saveRecord(TraceRecordHeader& header, QSqlError* error)
{
    // The named copy lives until the call returns, as its address is passed; a null pointer goes
    // instead when neither a progress nor a stop callback is set.
    const CopySteps copy = steps();
    return store_.saveRecord(header, error, progress_ || stop_ ? &copy : nullptr);
}

std::optional<TraceRecordHeader> LocalRecordStore::loadRecord(qint64 recNo, QSqlError* error)
{
    const CopySteps copy = steps();
    return store_.loadRecord(recNo, error, progress_ || stop_ ? &copy : nullptr);
}

bool LocalRecordStore::listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error)
{
    return store_.listRecords(records, error);
}

std::optional<TraceRecordHeader>
LocalRecordStore::visitRecord(qint64 recNo, const std::function<void(const TraceRowView&)>& visitor,
                              QSqlError* error)
{
    QSqlDatabase db = store_.database();
    // The header and its samples as of one moment: a save of the window program may come between.
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        if (error)
            *error = transaction.error();
        return std::nullopt;
    }
    QSqlQuery query(db);
    // Set before the query runs, so that Qt need not cache the rows already passed of a long
    // record.
    query.setForwardOnly(true);
    if (!Database::run(query, Statements::SelectRecord, {recNo}, error) || !query.next())
        return std::nullopt;
    // Read while the query still stands on the header's row, because the same query object is used
    // again for the samples.
    const TraceRecordHeader header = recordHeaderOf(query);
    query.finish();
    if (!Database::run(query,
                       "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                       " from datadetail where recno=? order by SeqNo",
                       {recNo}, error))
        return std::nullopt;
    visitRows(query, visitor);
    // next() gives false both at the end and on an error, and lastError() tells them apart. The
    // visitor may have seen some rows by then, so a caller must discard partial output on nullopt.
    if (query.lastError().isValid()) {
        if (error)
            *error = query.lastError();
        return std::nullopt;
    }
    query.finish();
    transaction.commit();
    return header;
}

bool visitRows(QSqlQuery& query, const std::function<void(const TraceRowView&)>& visitor,
               const std::function<bool(qint64 visited)>& keepGoing)
{
    // For three rows keepGoing is asked with 0, 1 and 2; refusing at 2 leaves two rows visited. An
    // empty result never asks and returns true.
    for (qint64 visited = 0; query.next(); ++visited) {
        if (keepGoing && !keepGoing(visited))
            return false;
        // These arrays own the UTF-8 bytes that the row's views point to, so a visitor must copy
        // any text it keeps beyond its call. A null column arrives as an empty text.
        const QByteArray texts[5] = {query.value(1).toString().toUtf8(), query.value(2).toString().toUtf8(),
                                     query.value(3).toString().toUtf8(), query.value(4).toString().toUtf8(),
                                     query.value(5).toString().toUtf8()};
        auto view = [](const QByteArray& t) {
            return std::string_view(t.constData(), std::size_t(t.size()));
        };
        TraceRowView row;
        row.seqNo = query.value(0).toLongLong();
        row.recTime = view(texts[0]);
        row.primary = view(texts[1]);
        row.second = view(texts[2]);
        row.reason = view(texts[3]);
        row.comment = view(texts[4]);
        row.timeTick = query.value(6).toLongLong();
        row.diffLastTime = query.value(7).toLongLong();
        visitor(row);
    }
    return true;
}

QString LocalRecordStore::failureText(const QSqlError& error) const
{
    return QStringLiteral("System Error caused by ") + Database::errorText(error);
}

std::unique_ptr<RecordStore> makeRecordStore(const RecordsConfig& config, const QString& localConnection,
                                             const QString& serverConnection)
{
    // The local connection is passed here too, since the working trace stays in the local file.
    if (config.store == RecordsConfig::Store::PostgreSql)
        return std::make_unique<PgRecordStore>(config, localConnection, serverConnection);
    return std::make_unique<LocalRecordStore>(localConnection);
}

std::unique_ptr<RecordStore> makeRecordStore(const CoreContext& ctx)
{
    // Read at every use, so that a change in the settings dialog applies to the next save.
    return makeRecordStore(RecordsConfig::load(ctx.iniFile()), Database::connectionName(ctx));
}
