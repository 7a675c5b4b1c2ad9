#include "records/data/RecordStore.h"

#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"

LocalRecordStore::LocalRecordStore(QString localConnection)
    : store_(std::move(localConnection))
{
}

bool LocalRecordStore::saveRecord(TraceRecordHeader& header, QSqlError* error)
{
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

QString LocalRecordStore::failureText(const QSqlError& error) const
{
    return QStringLiteral("System Error caused by ") + Database::errorText(error);
}

std::unique_ptr<RecordStore> makeRecordStore(const RecordsConfig& config, const QString& localConnection,
                                             const QString& serverConnection)
{
    if (config.store == RecordsConfig::Store::PostgreSql)
        return std::make_unique<PgRecordStore>(config, localConnection, serverConnection);
    return std::make_unique<LocalRecordStore>(localConnection);
}

std::unique_ptr<RecordStore> makeRecordStore(const CoreContext& ctx)
{
    // Read at every use, so that a change in the settings dialog applies to the next save.
    return makeRecordStore(RecordsConfig::load(ctx.iniFile()), Database::connectionName(ctx));
}
