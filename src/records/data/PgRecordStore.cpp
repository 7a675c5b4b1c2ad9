#include "records/data/PgRecordStore.h"

#include "common/Sentences.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceWriter.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Samples per insert statement: each column goes over as one array, so a few statements carry
// 100,000 samples and the server parses no long list of values.
constexpr int batchRows = 5000;
// Attempts at the next record number when other benches take it first.
constexpr int numberAttempts = 50;
// Any constant: the key of the lock that lets one bench at a time create the tables.
constexpr qint64 schemaLockKey = 51705170;

const char* const schemaStatements[] = {
    "create table if not exists recordsschema (version integer not null)",
    "create table if not exists datamain (RecNo integer primary key, StartTime text, EndTime text,"
    " Comment text, PUnit text, SUnit text, RecStyle text, Station text not null default '',"
    " Meter text not null default '')",
    // Tables made by an older program lack the columns of the shared store.
    "alter table datamain add column if not exists Station text not null default ''",
    "alter table datamain add column if not exists Meter text not null default ''",
    "create table if not exists datadetail (recno integer not null, SeqNo integer not null, RecTime text, "
    "PVal text, SVal text, Reason text,"
    " Comment text, TimeTick bigint, DiffLastTime bigint, primary key (recno, SeqNo))",
    "insert into recordsschema (version) select 1 where not exists (select 1 from recordsschema)",
};

const char* const insertNumbered =
    "insert into datamain (RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle,Station,Meter)"
    " select coalesce(max(RecNo),0)+1,?,?,?,?,?,?,?,? from datamain returning RecNo";
const char* const selectHeader = "select RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle,Station,Meter"
                                 " from datamain where RecNo=?";
const char* const selectDetail = "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                                 " from datadetail where recno=? order by SeqNo";
const char* const listAll =
    "select RecNo,StartTime,EndTime,Comment,Station from datamain order by RecNo desc";

void setError(QSqlError* out, const QSqlError& error)
{
    if (out)
        *out = error;
}

QSqlError ownError(const QString& text, QSqlError::ErrorType type = QSqlError::StatementError)
{
    return QSqlError(QString(), text, type);
}

bool plain(const QSqlDatabase& db, const QString& sql, QSqlError* error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    setError(error, query.lastError());
    return false;
}

// Station and Meter are never null: the local file knows neither, and a list compares texts.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

const char* const insertBatch =
    "insert into datadetail (recno,SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime)"
    " select ?,s,t,p,v,r,c,k,d from unnest(cast(? as bigint[]),cast(? as text[]),cast(? as text[]),"
    "cast(? as text[]),cast(? as text[]),cast(? as text[]),cast(? as bigint[]),cast(? as bigint[]))"
    " as u(s,t,p,v,r,c,k,d)";

// The columns of a batch of samples as PostgreSQL array texts: {"a","b"} with quotes and
// backslashes escaped inside each element.
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

struct ColumnArrays {
    static constexpr int texts = 5;
    QString text[texts];
    QString number[3];
    int rows = 0;

    void clear()
    {
        for (QString& t : text)
            t.clear();
        for (QString& n : number)
            n.clear();
        rows = 0;
    }
    static void addText(QString& array, std::string_view value)
    {
        array += array.isEmpty() ? QStringLiteral("{\"") : QStringLiteral(",\"");
        for (const QChar c : fromView(value)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                array += QLatin1Char('\\');
            array += c;
        }
        array += QLatin1Char('"');
    }
    static void addNumber(QString& array, qint64 value)
    {
        array += array.isEmpty() ? QLatin1Char('{') : QLatin1Char(',');
        array += QString::number(value);
    }
    void add(const TraceRowView& row)
    {
        addNumber(number[0], row.seqNo);
        addText(text[0], row.recTime);
        addText(text[1], row.primary);
        addText(text[2], row.second);
        addText(text[3], row.reason);
        addText(text[4], row.comment);
        addNumber(number[1], row.timeTick);
        addNumber(number[2], row.diffLastTime);
        ++rows;
    }
    QVariantList values(qint64 recNo) const
    {
        auto closed = [](const QString& a) { return a + QLatin1Char('}'); };
        return {recNo,           closed(number[0]), closed(text[0]),   closed(text[1]),  closed(text[2]),
                closed(text[3]), closed(text[4]),   closed(number[1]), closed(number[2])};
    }
};

} // namespace

PgRecordStore::PgRecordStore(RecordsConfig config, QString localConnection, QString serverConnection)
    : config_(std::move(config))
    , local_(std::move(localConnection))
    , connection_(serverConnection.isEmpty() ? QString::fromLatin1(connectionName)
                                             : std::move(serverConnection))
{
}

void PgRecordStore::closeConnection()
{
    closeConnection(QString::fromLatin1(connectionName));
}

void PgRecordStore::closeConnection(const QString& name)
{
    Database::close(name);
}

QSqlDatabase PgRecordStore::connect(bool createSchema, QSqlError* error, bool* missingTables)
{
    if (missingTables)
        *missingTables = false;
    const QString& name = connection_;
    // Short waits: an absent server or a dead link is reported within seconds, never a hang.
    QString options = QStringLiteral("connect_timeout=%1;application_name=qtv5170;keepalives_idle=5;"
                                     "keepalives_interval=2;keepalives_count=3;tcp_user_timeout=%2")
                          .arg(config_.connectTimeoutSec)
                          .arg(config_.connectTimeoutSec * 3000);
    // Every statement and every lock wait is bounded too: a server that took the connection but
    // does not answer (a table locked by another session, a hung backend) ends the job with a
    // message instead of holding it forever.
    options += QStringLiteral(";options='-c statement_timeout=%1 -c lock_timeout=%1'")
                   .arg(config_.statementTimeoutSec * 1000);
    // A service brings its own SSL mode: a value given here would override it.
    if (!config_.service.isEmpty())
        options += QStringLiteral(";service=") + config_.service;
    else if (!config_.sslMode.isEmpty())
        options += QStringLiteral(";sslmode=") + config_.sslMode;

    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            // A service names the server itself: then none of the four is set.
            const bool byService = !config_.service.isEmpty();
            const bool same = db.hostName() == (byService ? QString() : config_.host) &&
                              db.port() == (byService ? -1 : config_.port) &&
                              db.databaseName() == (byService ? QString() : config_.database) &&
                              db.userName() == (byService ? QString() : config_.user) &&
                              db.connectOptions() == options;
            // A kept connection may have died with a server restart: one round trip tells.
            if (same && db.isOpen() && plain(db, QStringLiteral("select 1"), nullptr))
                return db;
        }
        closeConnection(name);
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid()) {
            setError(error, ownError(QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed"),
                                     QSqlError::ConnectionError));
        } else {
            if (config_.service.isEmpty()) {
                db.setHostName(config_.host);
                db.setPort(config_.port);
                db.setDatabaseName(config_.database);
                db.setUserName(config_.user);
            }
            db.setConnectOptions(options);
            if (!db.open()) {
                setError(error, db.lastError());
            } else {
                plain(db, QStringLiteral("set client_min_messages to warning"), nullptr);
                QSqlError e;
                QSqlQuery probe(db);
                probe.setForwardOnly(true);
                int version = 0;
                if (probe.exec(QStringLiteral("select max(version) from recordsschema")) && probe.next())
                    version = probe.value(0).toInt();
                probe.finish();
                bool ready = version > 0;
                if (version > schemaVersion) {
                    setError(error, ownError(QStringLiteral("the server's records tables have a newer layout "
                                                            "(version %1) than this program knows (%2)")
                                                 .arg(version)
                                                 .arg(schemaVersion)));
                } else if (!ready && createSchema) {
                    // Benches starting together create the tables one after the other.
                    Database::Transaction transaction(db);
                    ready =
                        transaction.begun() &&
                        plain(db, QStringLiteral("select pg_advisory_xact_lock(%1)").arg(schemaLockKey), &e);
                    for (const char* statement : schemaStatements) {
                        if (ready)
                            ready = plain(db, QString::fromUtf8(statement), &e);
                    }
                    if (!transaction.begun())
                        e = transaction.error();
                    else if (ready && !transaction.commit()) {
                        ready = false;
                        e = transaction.error();
                    }
                    if (!ready)
                        setError(error, e);
                } else if (!ready) {
                    if (missingTables)
                        *missingTables = true;
                    setError(error, ownError(QStringLiteral("the records tables are not there yet")));
                }
                if (ready)
                    return db;
            }
        }
    }
    closeConnection(name);
    return QSqlDatabase();
}

QString PgRecordStore::failureText(const QSqlError& error) const
{
    // The server did its part; the local file failed (full disk, a locked file).
    if (localFailure_)
        return QStringLiteral("System Error caused by ") + Database::errorText(error);
    QString reason = asSentences(error.databaseText());
    if (reason.isEmpty())
        reason = asSentences(error.text());
    // 57014: statement time-out; 55P03: lock time-out.
    const QString code = error.nativeErrorCode();
    if (code == QLatin1String("57014") || code == QLatin1String("55P03"))
        return QStringLiteral("The records server %1 did not finish within %2 s (another session may hold "
                              "the records tables, or the server is busy); nothing was changed: %3")
            .arg(config_.serverName())
            .arg(config_.statementTimeoutSec)
            .arg(reason);
    return QStringLiteral("The records server %1 cannot be used: %2").arg(config_.serverName(), reason);
}

bool PgRecordStore::saveRecord(TraceRecordHeader& header, QSqlError* error)
{
    localFailure_ = false;
    TraceStore working(local_);
    const std::optional<qint64> count = working.count(error);
    if (!count) {
        localFailure_ = true;
        return false;
    }
    // The end as it is before the save: a sample stored meanwhile is never taken for saved.
    QSqlError endError;
    const std::optional<TraceEnd> end = working.last(&endError);
    if (endError.isValid()) {
        setError(error, endError);
        localFailure_ = true;
        return false;
    }
    const RowSource rows = [&working](const std::function<void(const TraceRowView&)>& visitor, QSqlError* e) {
        return working.visit(QString(), visitor, e);
    };
    if (!saveRows(header, *count, rows, error))
        return false;
    // Noted locally, so that the next start-up and File > Load know the trace is saved. Should
    // that fail, they only ask once more about a trace that is safe on the server.
    if (end)
        working.markHeldElsewhere(header.recNo, *count, *end);
    return true;
}

bool PgRecordStore::saveRows(TraceRecordHeader& header, qint64 total, const RowSource& rows, QSqlError* error)
{
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return false;
    const QString station = config_.stationName();

    // The statements outlive the transaction: a prepared statement is freed after the rollback,
    // not inside a transaction that failed.
    QSqlQuery query(db);
    QSqlQuery full(db);
    // One transaction: a save cut off anywhere (the server gone, the link lost) leaves no record
    // without its samples and no record whose samples were deleted.
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    qint64 n = header.recNo;
    if (n == 0) {
        const QVariantList values{header.startTime,   header.endTime,       header.memo,
                                  header.primaryUnit, header.secondUnit,    header.recStyle,
                                  nonNull(station),   nonNull(header.meter)};
        for (int attempt = 0; n == 0; ++attempt) {
            QSqlError e;
            if (!plain(db, QStringLiteral("savepoint recno"), error))
                return false;
            if (Database::run(query, insertNumbered, values, &e) && query.next()) {
                n = query.value(0).toLongLong();
                query.finish();
                if (!plain(db, QStringLiteral("release savepoint recno"), error))
                    return false;
                break;
            }
            // 23505: another bench committed this number first; the next statement sees it.
            if (e.nativeErrorCode() != QLatin1String("23505") || attempt + 1 >= numberAttempts) {
                setError(error, e);
                return false;
            }
            query.finish();
            if (!plain(db, QStringLiteral("rollback to savepoint recno"), error))
                return false;
        }
    } else {
        if (!Database::run(query, Statements::UpdateMainComment, {header.memo, n}, error))
            return false;
        if (query.numRowsAffected() == 0) {
            setError(error, ownError(QStringLiteral("record %1 does not exist").arg(n)));
            return false;
        }
        if (!Database::run(query, Statements::DeleteDetail, {n}, error))
            return false;
    }
    query.finish();

    // The samples go in statements of many rows each: one round trip per batch.
    if (!full.prepare(QString::fromLatin1(insertBatch))) {
        setError(error, full.lastError());
        return false;
    }
    ColumnArrays batch;
    qint64 done = 0;
    QSqlError failed;
    auto flush = [&] {
        if (batch.rows == 0 || failed.isValid())
            return;
        if (stop_ && stop_()) {
            failed = copyStopped();
            return;
        }
        const QVariantList values = batch.values(n);
        for (int i = 0; i < values.size(); ++i)
            full.bindValue(i, values.at(i));
        if (!full.exec()) {
            failed = full.lastError();
            return;
        }
        done += batch.rows;
        batch.clear();
        if (progress_)
            progress_(done, total);
    };
    QSqlError readError;
    const bool read = rows(
        [&](const TraceRowView& row) {
            if (failed.isValid())
                return;
            batch.add(row);
            if (batch.rows == batchRows)
                flush();
        },
        &readError);
    if (!read) {
        localFailure_ = true;
        setError(error, readError);
        return false;
    }
    flush();
    if (!failed.isValid() && stop_ && stop_())
        failed = copyStopped();
    if (failed.isValid()) {
        setError(error, failed);
        return false;
    }
    full.finish();
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    header.recNo = n;
    header.station = station;
    return true;
}

std::optional<TraceRecordHeader> PgRecordStore::loadRecord(qint64 recNo, QSqlError* error)
{
    localFailure_ = false;
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return std::nullopt;
    TraceRecordHeader header;
    std::vector<TraceRow> samples;
    {
        // The header and its samples as of one moment, though another bench may update the record.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        Database::Transaction transaction(db);
        if (!transaction.begun() ||
            !plain(db, QStringLiteral("set transaction isolation level repeatable read, read only"), error)) {
            if (!transaction.begun())
                setError(error, transaction.error());
            return std::nullopt;
        }
        if (!Database::run(query, selectHeader, {recNo}, error))
            return std::nullopt;
        if (!query.next())
            return std::nullopt;
        header.recNo = query.value(0).toLongLong();
        header.startTime = textOf(query.value(1));
        header.endTime = textOf(query.value(2));
        header.memo = textOf(query.value(3));
        header.primaryUnit = textOf(query.value(4));
        header.secondUnit = textOf(query.value(5));
        header.recStyle = textOf(query.value(6));
        header.station = textOf(query.value(7));
        header.meter = textOf(query.value(8));
        query.finish();
        const qint64 total =
            stop_ || progress_
                ? Database::scalar(db, "select count(*) from datadetail where recno=?", {recNo}, error)
                      .toLongLong()
                : 0;
        if (!Database::run(query, selectDetail, {recNo}, error))
            return std::nullopt;
        while (query.next()) {
            if (samples.size() % std::size_t(batchRows) == 0 && !samples.empty()) {
                if (stop_ && stop_()) {
                    setError(error, copyStopped());
                    return std::nullopt;
                }
                if (progress_)
                    progress_(qint64(samples.size()), total);
            }
            samples.push_back({query.value(0).toLongLong(), textOf(query.value(1)), textOf(query.value(2)),
                               textOf(query.value(3)), textOf(query.value(4)), textOf(query.value(5)),
                               query.value(6).toLongLong(), query.value(7).toLongLong()});
        }
        if (query.lastError().isValid()) {
            setError(error, query.lastError());
            return std::nullopt;
        }
        query.finish();
        transaction.commit();
    }

    // Every sample is here: only now is the working trace replaced, whole or not at all.
    if (!TraceWriter::replaceWorkingTrace(QSqlDatabase::database(local_, false), samples, error)) {
        localFailure_ = true;
        return std::nullopt;
    }
    if (!samples.empty()) {
        const TraceRow& lastRow = samples.back();
        TraceStore(local_).markHeldElsewhere(
            recNo, qint64(samples.size()),
            {lastRow.seqNo, lastRow.recTime, lastRow.primary, lastRow.second, lastRow.timeTick});
    }
    return header;
}

bool PgRecordStore::listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error)
{
    localFailure_ = false;
    QSqlDatabase db = connect(true, error);
    if (!db.isValid())
        return false;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(listAll))) {
        setError(error, query.lastError());
        return false;
    }
    records.clear();
    while (query.next()) {
        TraceRecordHeader header;
        header.recNo = query.value(0).toLongLong();
        header.startTime = textOf(query.value(1));
        header.endTime = textOf(query.value(2));
        header.memo = textOf(query.value(3));
        header.station = textOf(query.value(4));
        records.push_back(std::move(header));
    }
    query.finish();
    return true;
}

PgRecordStore::Probe PgRecordStore::probe()
{
    Probe result;
    QSqlError error;
    bool missingTables = false;
    QSqlDatabase db = connect(false, &error, &missingTables);
    if (db.isValid()) {
        result.reached = true;
        result.version = int(Database::scalar(db, "select max(version) from recordsschema").toInt());
        result.records = Database::scalar(db, "select count(*) from datamain").toLongLong();
        return result;
    }
    // The tables missing is no failure of the server: it answered.
    result.reached = missingTables;
    result.reason = asSentences(error.databaseText());
    if (result.reason.isEmpty())
        result.reason = asSentences(error.text());
    return result;
}

QString PgRecordStore::Probe::text(const RecordsConfig& config) const
{
    if (!reached)
        return QStringLiteral("The records server %1 cannot be used: %2").arg(config.serverName(), reason);
    if (version == 0)
        return QStringLiteral(
                   "The records server %1 answers. Its records tables are not there yet; the first "
                   "save creates them.")
            .arg(config.serverName());
    return QStringLiteral("The records server %1 answers, with %2 records (layout %3).")
        .arg(config.serverName())
        .arg(records)
        .arg(version);
}

bool PgRecordStore::moveLocalRecords(int* moved, QSqlError* error)
{
    if (moved)
        *moved = 0;
    localFailure_ = true; // but while the server takes a record
    QSqlDatabase localDb = QSqlDatabase::database(local_, false);
    std::vector<TraceRecordHeader> local;
    if (!TraceStore(local_).listRecords(local, error))
        return false;
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        const qint64 localNo = it->recNo;
        TraceRecordHeader header;
        {
            QSqlQuery query(localDb);
            query.setForwardOnly(true);
            if (!Database::run(query, Statements::SelectRecord, {localNo}, error) || !query.next())
                return false;
            header.startTime = textOf(query.value(1));
            header.endTime = textOf(query.value(2));
            header.memo = textOf(query.value(3));
            header.primaryUnit = textOf(query.value(4));
            header.secondUnit = textOf(query.value(5));
            header.recStyle = textOf(query.value(6));
        }
        const qint64 total =
            Database::scalar(localDb, "select count(*) from datadetail where recno=?", {localNo}, error)
                .toLongLong();
        const RowSource rows = [&](const std::function<void(const TraceRowView&)>& visitor, QSqlError* e) {
            QSqlQuery query(localDb);
            query.setForwardOnly(true);
            if (!Database::run(query,
                               "select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                               " from datadetail where recno=? order by SeqNo",
                               {localNo}, e))
                return false;
            while (query.next()) {
                const QByteArray texts[5] = {
                    query.value(1).toString().toUtf8(), query.value(2).toString().toUtf8(),
                    query.value(3).toString().toUtf8(), query.value(4).toString().toUtf8(),
                    query.value(5).toString().toUtf8()};
                TraceRowView row;
                row.seqNo = query.value(0).toLongLong();
                row.recTime = std::string_view(texts[0].constData(), std::size_t(texts[0].size()));
                row.primary = std::string_view(texts[1].constData(), std::size_t(texts[1].size()));
                row.second = std::string_view(texts[2].constData(), std::size_t(texts[2].size()));
                row.reason = std::string_view(texts[3].constData(), std::size_t(texts[3].size()));
                row.comment = std::string_view(texts[4].constData(), std::size_t(texts[4].size()));
                row.timeTick = query.value(6).toLongLong();
                row.diffLastTime = query.value(7).toLongLong();
                visitor(row);
            }
            return true;
        };
        localFailure_ = false;
        if (!saveRows(header, total, rows, error))
            return false;
        localFailure_ = true;
        // The server holds it now: the local copy goes, so a rerun does not copy it twice.
        Database::Transaction transaction(localDb);
        QSqlQuery query(localDb);
        if (!transaction.begun() || !Database::run(query, Statements::DeleteDetail, {localNo}, error) ||
            !Database::run(query, "delete from datamain where RecNo=?", {localNo}, error)) {
            if (!transaction.begun())
                setError(error, transaction.error());
            return false;
        }
        query.finish();
        if (!transaction.commit()) {
            setError(error, transaction.error());
            return false;
        }
        if (moved)
            ++*moved;
    }
    return true;
}
