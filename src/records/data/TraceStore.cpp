/*
 * Keeps the working trace in a scratch table of a Qt SQL database and copies it to and from
 * numbered trace records. Samples come in through one reused prepared insert. Saves and loads then
 * move whole traces inside a transaction, either with one statement or in chunks that report
 * progress and can be stopped. A clear that fails leaves a mark on the connection's driver, and
 * the reading methods consult it so that leftover rows are not taken for the current trace. Small
 * side notes, one for a record held elsewhere and one for a memo, are tied to the trace's first or
 * last sample, so they stop matching once that sample differs.
 */
#include "records/data/TraceStore.h"

#include "records/data/Database.h"
#include "records/data/Statements.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <initializer_list>
#include <limits>
#include <utility>

namespace {

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Name of a dynamic property on the driver object. A driver that never had it set yields an
// invalid QVariant, which toBool() turns into false, so a fresh connection starts with nothing
// pending.
constexpr const char* clearPendingMark = "qtvTraceClearPending";

void setError(QSqlError* out, const QSqlError& error)
{
    if (out)
        *out = error;
}

// Runs the statements in one transaction: all of them take effect or none.
bool runTogether(const QSqlDatabase& db,
                 std::initializer_list<std::pair<const char*, QVariantList>> statements, QSqlError* error)
{
    QSqlQuery query(db); // outlives the transaction, as a prepared statement must
    Database::Transaction transaction(db);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    // Any early return from here on skips commit(), and the all-or-nothing promise rests on that.
    for (const auto& [sql, values] : statements) {
        if (!Database::run(query, sql, values, error))
            return false;
    }
    // Releases the last statement before the commit, so that it is no longer active on the
    // connection.
    query.finish();
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    return true;
}

// Copies the rows from SeqNo first to last a chunk of SeqNos at a time, inside the caller's
// transaction; copy binds copyLead, then the chunk's first SeqNo and the one after its last.
// SeqNos of a trace are dense, so a chunk of SeqNos is a chunk of rows; a sparse trace takes
// larger steps, never more than a few thousand statements.
bool copyInChunks(const QSqlDatabase& db, const char* copy, const QVariantList& copyLead, qint64 first,
                  qint64 last, qint64 total, const CopySteps* steps, QSqlError* error)
{
    // With first 1, last 250000 and a step of 100000 the bound ranges are 1 to 100001, 100001 to
    // 200001 and 200001 to 250001, the upper end being excluded each time.
    QSqlQuery query(db);
    // The division caps the number of statements at about 5000. A span of 1 to 1000000000 gives
    // 999999999 / 5000 + 1 = 200000 SeqNos a step, hence 5000 steps; a span below 500 million
    // keeps the normal chunk size.
    const qint64 step = std::max(CopySteps::chunk, (last - first) / 5000 + 1);
    qint64 done = 0;
    for (qint64 from = first; from <= last; from += step) {
        // Asked before each chunk only, so a stop requested during the last one goes unnoticed
        // here; both callers ask once more before they commit.
        if (steps->stopped()) {
            setError(error, copyStopped());
            return false;
        }
        QVariantList values = copyLead;
        values << from << (last - from < step ? last + 1 : from + step);
        if (!Database::run(query, copy, values, error))
            return false;
        // Counts rows really copied, not SeqNos passed. Where the caller gives a span of SeqNos as
        // the total, gaps keep this below it: SeqNos 1 to 10 with two missing end at 8 of 10.
        done += query.numRowsAffected();
        query.finish();
        steps->tell(done, total);
        // Leaves before from + step could go past last, so the loop's own increment is not relied
        // on to end the copy.
        if (last - from < step)
            break;
    }
    return true;
}

} // namespace

// Reads by position, so the select's column order is part of the contract, and the query must
// already stand on a row. Seven columns fill the common fields; station and meter are read only
// when at least nine are present, which keeps the index 8 in range.
TraceRecordHeader recordHeaderOf(const QSqlQuery& query)
{
    TraceRecordHeader header;
    header.recNo = query.value(0).toLongLong();
    header.startTime = textOf(query.value(1));
    header.endTime = textOf(query.value(2));
    header.memo = textOf(query.value(3));
    header.primaryUnit = textOf(query.value(4));
    header.secondUnit = textOf(query.value(5));
    header.recStyle = textOf(query.value(6));
    if (query.record().count() > 8) {
        header.station = textOf(query.value(7));
        header.meter = textOf(query.value(8));
    }
    return header;
}

// The text "stopped" in the native error code is what isCopyStopped looks for, so the two
// functions must change together.
QSqlError copyStopped()
{
    return QSqlError(QString(), QStringLiteral("stopped"), QSqlError::UnknownError,
                     QStringLiteral("stopped"));
}

// The error type alone would not do, since UnknownError can also come from other failures; the
// code has to match as well.
bool isCopyStopped(const QSqlError& error)
{
    return error.type() == QSqlError::UnknownError && error.nativeErrorCode() == QLatin1String("stopped");
}

TraceStore::TraceStore(QString connection)
    : connection_(std::move(connection))
{
}

// Defined here, where QSqlQuery is a complete type: the header only forward-declares it, and the
// unique_ptr member needs the full type to delete it.
TraceStore::~TraceStore() = default;

// Looks the connection up by name on each call, so a reopened database is picked up. The false
// keeps Qt from opening a closed connection as a side effect; prepareInsert therefore checks
// isOpen() itself.
QSqlDatabase TraceStore::database() const
{
    return QSqlDatabase::database(connection_, false);
}

// Every store on one connection (the sample table's, the graph's, the report's) sees the same
// working table, so the mark lives on the connection's driver, not in one store.
bool TraceStore::clearPending() const
{
    const QSqlDatabase db = database();
    return db.driver() != nullptr && db.driver()->property(clearPendingMark).toBool();
}

void TraceStore::setClearPending(bool pending)
{
    const QSqlDatabase db = database();
    if (db.driver() != nullptr)
        db.driver()->setProperty(clearPendingMark, pending);
}

// Does nothing when no clear is pending. The mark is dropped only after the delete succeeded, so a
// failure leaves it standing and the next call tries again.
bool TraceStore::settlePendingClear(QSqlError* error)
{
    if (!clearPending())
        return true;
    QSqlQuery query(database());
    const bool ok = Database::run(query, Statements::DeleteTemp, {}, error);
    query.finish();
    if (ok)
        setClearPending(false);
    return ok;
}

// On success insert_ is prepared and belongs to the connection's current driver, which insertOne
// takes for granted.
bool TraceStore::prepareInsert(QSqlError* error)
{
    QSqlDatabase db = database();
    if (!db.isOpen()) {
        setError(error, QSqlError(QString(), QStringLiteral("the database is not open"),
                                  QSqlError::ConnectionError));
        return false;
    }
    // A new sample never joins the rows of an old trace: the table then holds either only those
    // or only the new trace's.
    if (!settlePendingClear(error))
        return false;
    // Prepared once; again after the database was reopened or a statement failed.
    if (!insert_ || insert_->driver() != db.driver()) {
        insert_ = std::make_unique<QSqlQuery>(db);
        if (!insert_->prepare(QString::fromUtf8(Statements::InsertTemp))) {
            setError(error, insert_->lastError());
            // Without the reset the next call would find a query with the right driver and take it
            // for a prepared one.
            insert_.reset();
            return false;
        }
    }
    return true;
}

// Call only after prepareInsert returned true, as insert_ is used unchecked. The positions 0 to 6
// must follow the order of the placeholders in the insert statement.
bool TraceStore::insertOne(const StoredSample& sample, QSqlError* error)
{
    insert_->bindValue(0, sample.seqNo);
    insert_->bindValue(1, sample.recTime);
    insert_->bindValue(2, sample.primary);
    insert_->bindValue(3, sample.second);
    insert_->bindValue(4, QString(QLatin1Char(sample.reason)));
    insert_->bindValue(5, sample.timeTick);
    insert_->bindValue(6, sample.diffLastTime);
    const bool ok = insert_->exec();
    if (!ok)
        setError(error, insert_->lastError());
    // Ends this execution but keeps the statement prepared for the next sample. The error is read
    // before this.
    insert_->finish();
    // A failed statement is discarded, so that the next append prepares a new one.
    if (!ok)
        insert_.reset();
    return ok;
}

bool TraceStore::append(const StoredSample& sample, QSqlError* error)
{
    return prepareInsert(error) && insertOne(sample, error);
}

// An empty list succeeds without touching the database, so it does not retry a pending clear
// either.
bool TraceStore::appendAll(const std::vector<StoredSample>& samples, QSqlError* error)
{
    if (samples.empty())
        return true;
    // Runs before the transaction begins, so an old trace cleared here stays cleared even if the
    // batch then fails and its samples are rolled back.
    if (!prepareInsert(error))
        return false;
    Database::Transaction transaction(database());
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    for (const StoredSample& sample : samples) {
        if (!insertOne(sample, error))
            return false;
    }
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    return true;
}

// Sets the mark before trying the delete, so that if the delete fails the old rows are already out
// of the trace. Success takes the mark away again in settlePendingClear.
bool TraceStore::clear(QSqlError* error)
{
    setClearPending(true);
    return settlePendingClear(error);
}

bool TraceStore::setComment(qint64 seqNo, const QString& comment, QSqlError* error)
{
    // With the comment the trace differs from a server's copy of it: both change or neither.
    return runTogether(database(),
                       {{Statements::UpdateTempComment, {comment, seqNo}}, {Statements::DeleteTempSaved, {}}},
                       error);
}

std::optional<qint64> TraceStore::count(QSqlError* error) const
{
    if (clearPending())
        return 0;
    // A separate error is needed even when the caller passed none: a failed query would otherwise
    // convert to 0 and look like an empty trace.
    QSqlError e;
    const QVariant value = Database::scalar(database(), Statements::CountTemp, {}, &e);
    if (e.isValid()) {
        setError(error, e);
        return std::nullopt;
    }
    return value.toLongLong();
}

std::optional<qint64> TraceStore::maxSeqNo(QSqlError* error) const
{
    const QVariant value = Database::scalar(database(), Statements::MaxSeqNoTemp, {}, error);
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

namespace {

// The statement must select SeqNo, time, primary, second and tick in this order. No row and a
// failed statement both give nullopt; callers tell them apart by whether the error is set.
std::optional<TraceEnd> endOf(const QSqlDatabase& db, const char* statement, QSqlError* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Database::run(query, statement, {}, error) || !query.next())
        return std::nullopt;
    TraceEnd end{query.value(0).toLongLong(), textOf(query.value(1)), textOf(query.value(2)),
                 textOf(query.value(3)), query.value(4).toLongLong()};
    query.finish();
    return end;
}

} // namespace

// While a clear is pending this answers as for an empty trace, with the error left untouched.
std::optional<TraceEnd> TraceStore::first(QSqlError* error) const
{
    return clearPending() ? std::nullopt : endOf(database(), Statements::FirstTemp, error);
}

std::optional<TraceEnd> TraceStore::last(QSqlError* error) const
{
    return clearPending() ? std::nullopt : endOf(database(), Statements::LastTemp, error);
}

// Narrows the search in steps: local records with the same last sample, then a full comparison of
// each, and finally the note left by markHeldElsewhere. A pending clear ends it at once, because
// last() then finds no sample.
std::optional<qint64> TraceStore::recordHoldingTrace(QSqlError* error) const
{
    QSqlError e;
    const std::optional<TraceEnd> end = last(&e);
    if (!end) {
        setError(error, e);
        return std::nullopt;
    }
    // Only the records that end like the trace are compared row by row.
    std::vector<qint64> candidates;
    {
        // The candidates are collected first so that this query is finished before the comparisons
        // run their own.
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!Database::run(query, Statements::RecordsEndingLikeTemp,
                           {end->seqNo, end->recTime, end->primary, end->second, end->timeTick}, error))
            return std::nullopt;
        while (query.next())
            candidates.push_back(query.value(0).toLongLong());
        query.finish();
    }
    const std::optional<qint64> samples = count(error);
    if (!samples)
        return std::nullopt;
    for (const qint64 recNo : candidates) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (!Database::run(query, Statements::TempDiffersFromRecord, {recNo, recNo}, error) || !query.next())
            return std::nullopt;
        // Both columns must agree. For a trace of 500 samples a result of 0 and 500 is a match,
        // while 0 and 480 or 3 and 500 are not.
        const bool same = query.value(0).toLongLong() == 0 && query.value(1).toLongLong() == *samples;
        query.finish();
        if (same)
            return recNo;
    }
    // The note is looked up with the trace's present count and last sample. If it was made at 500
    // samples and one more was stored since, the lookup asks for 501 and the note no longer
    // applies.
    const QVariant held = Database::scalar(
        database(), Statements::SelectTempSaved,
        {*samples, end->seqNo, end->recTime, end->primary, end->second, end->timeTick}, error);
    return held.isNull() ? std::nullopt : std::optional<qint64>(held.toLongLong());
}

// Deleting the earlier note in the same transaction leaves a single note, and a failure keeps the
// earlier one.
bool TraceStore::markHeldElsewhere(qint64 recNo, qint64 samples, const TraceEnd& end, QSqlError* error)
{
    return runTogether(database(),
                       {{Statements::DeleteTempSaved, {}},
                        {Statements::InsertTempSaved,
                         {recNo, samples, end.seqNo, end.recTime, end.primary, end.second, end.timeTick}}},
                       error);
}

bool TraceStore::keepMemo(const QString& memo, QSqlError* error)
{
    QSqlError e;
    const std::optional<TraceEnd> start = first(&e);
    if (!start) {
        // No first sample has two causes: the read failed, and then the engine's error is passed
        // on, or there is no current trace to tie the memo to, which needs an error of its own.
        setError(error, e.isValid() ? e
                                    : QSqlError(QString(), QStringLiteral("the working trace is empty"),
                                                QSqlError::StatementError));
        return false;
    }
    return runTogether(database(),
                       {{Statements::DeleteTraceMemo, {}},
                        {Statements::InsertTraceMemo,
                         {memo, start->seqNo, start->recTime, start->primary, start->timeTick}}},
                       error);
}

// Searches with the same four values of the first sample that keepMemo stored. Appending samples
// leaves the first one as it is, so the memo is still found for a trace that has grown.
std::optional<QString> TraceStore::keptMemo(QSqlError* error) const
{
    QSqlError e;
    const std::optional<TraceEnd> start = first(&e);
    if (!start) {
        setError(error, e);
        return std::nullopt;
    }
    const QVariant memo =
        Database::scalar(database(), Statements::SelectTraceMemo,
                         {start->seqNo, start->recTime, start->primary, start->timeTick}, error);
    return memo.isNull() ? std::nullopt : std::optional<QString>(memo.toString());
}

bool TraceStore::visit(const QString& reason, const std::function<void(const TraceRowView&)>& visitor,
                       QSqlError* error) const
{
    // Succeeds without calling the visitor, just as an empty trace would.
    if (clearPending())
        return true;
    return TraceReader::visit(database(), reason, visitor, error);
}

// Writes the header row first, then the samples, and commits last. Each failure on the way returns
// before the commit, and header.recNo is not touched until the commit has succeeded.
bool TraceStore::saveRecord(TraceRecordHeader& header, QSqlError* error, const CopySteps* steps)
{
    QSqlDatabase db = database();
    if (clearPending()) {
        // The rows in the table are an old trace's, not the one being saved.
        setError(error, QSqlError(QString(), QStringLiteral("the old trace is not cleared yet"),
                                  QSqlError::StatementError, QStringLiteral("0")));
        return false;
    }
    // All of the save or none of it: a failure leaves no record without its samples and no record
    // whose samples were deleted. A run storing meanwhile on another connection waits for it.
    Database::Transaction transaction(db, true);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return false;
    }
    const bool update = header.recNo != 0;
    qint64 n = header.recNo;
    QSqlQuery query(db);
    if (!update) {
        QSqlError e;
        const QVariant max = Database::scalar(db, Statements::MaxRecNo, {}, &e);
        if (e.isValid()) {
            setError(error, e);
            return false;
        }
        // The highest number 41 gives 42; with no records the maximum is null and numbering starts
        // at 1.
        n = max.isNull() ? 1 : max.toLongLong() + 1;
        const QVariantList values{n,
                                  header.startTime,
                                  header.endTime,
                                  header.memo,
                                  header.primaryUnit,
                                  header.secondUnit,
                                  header.recStyle};
        if (!Database::run(query, Statements::InsertMain, values, error))
            return false;
    } else {
        // An update changes only the memo in the header row; the times, units and style passed in
        // the header are not written.
        if (!Database::run(query, Statements::UpdateMainComment, {header.memo, n}, error))
            return false;
        // An update that matches no row is not an error to the engine, so a missing record has to
        // be detected by the row count, before samples are stored under its number.
        if (query.numRowsAffected() == 0) {
            setError(error, QSqlError(QString(), QStringLiteral("record %1 does not exist").arg(n),
                                      QSqlError::StatementError, QStringLiteral("0")));
            return false;
        }
        // The record's former samples must go before the copy, or old and new ones would mix under
        // one number.
        if (!Database::run(query, Statements::DeleteDetail, {n}, error))
            return false;
    }
    query.finish();
    if (steps == nullptr) {
        if (!Database::run(query, Statements::InsertTempToDetail, {n}, error))
            return false;
        query.finish();
    } else {
        QSqlError e;
        const QVariant first = Database::scalar(db, Statements::MinSeqNoTemp, {}, &e);
        // Each query runs only if the ones before it succeeded, so e still holds the first failure
        // when it is checked.
        const QVariant last =
            e.isValid() ? QVariant() : Database::scalar(db, Statements::MaxSeqNoTemp, {}, &e);
        const QVariant total = e.isValid() ? QVariant() : Database::scalar(db, Statements::CountTemp, {}, &e);
        if (e.isValid()) {
            setError(error, e);
            return false;
        }
        // A null minimum means the working table has no rows, so there is no range to copy.
        if (!first.isNull() && !copyInChunks(db, Statements::InsertTempToDetailRange, {n}, first.toLongLong(),
                                             last.toLongLong(), total.toLongLong(), steps, error))
            return false;
    }
    // Last chance to stop, covering a request made during the final chunk; after the commit the
    // record stands.
    if (steps && steps->stopped()) {
        setError(error, copyStopped());
        return false;
    }
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return false;
    }
    // Set only now, so a failed save of a new record leaves 0 here and a retry with the same
    // header is again treated as new.
    header.recNo = n;
    return true;
}

// Reads the header before the transaction, so an unknown record number returns while the working
// trace is still untouched. The samples are then replaced in one transaction.
std::optional<TraceRecordHeader> TraceStore::loadRecord(qint64 recNo, QSqlError* error,
                                                        const CopySteps* steps)
{
    QSqlDatabase db = database();
    TraceRecordHeader header;
    {
        QSqlQuery record(db);
        record.setForwardOnly(true);
        if (!Database::run(record, Statements::SelectRecord, {recNo}, error))
            return std::nullopt;
        if (!record.next())
            return std::nullopt;
        header = recordHeaderOf(record);
        record.finish();
    }

    // The working table is replaced whole or not at all.
    Database::Transaction transaction(db, true);
    if (!transaction.begun()) {
        setError(error, transaction.error());
        return std::nullopt;
    }
    QSqlQuery query(db);
    // Deletes directly instead of through clear(), which would change the pending mark at once,
    // although a rollback can still bring these rows back.
    if (!Database::run(query, Statements::DeleteTemp, {}, error))
        return std::nullopt;
    query.finish();
    if (steps == nullptr) {
        if (!Database::run(query, Statements::InsertDetailToTemp, {recNo}, error))
            return std::nullopt;
        query.finish();
    } else {
        QSqlError e;
        const QVariant first = Database::scalar(db, Statements::MinSeqNoDetail, {recNo}, &e);
        const QVariant last =
            e.isValid() ? QVariant() : Database::scalar(db, Statements::MaxSeqNoDetail, {recNo}, &e);
        if (e.isValid()) {
            setError(error, e);
            return std::nullopt;
        }
        // The span of SeqNos as the total: counting a record's samples would read them all once
        // more.
        if (!first.isNull() &&
            !copyInChunks(db, Statements::InsertDetailToTempRange, {recNo}, first.toLongLong(),
                          last.toLongLong(), last.toLongLong() - first.toLongLong() + 1, steps, error))
            return std::nullopt;
        // Same last check as in saveRecord: stopping here still keeps the previous working trace.
        if (steps->stopped()) {
            setError(error, copyStopped());
            return std::nullopt;
        }
    }
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return std::nullopt;
    }
    setClearPending(false); // the old rows went with the load
    return header;
}

bool TraceStore::listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!Database::run(query, Statements::ListRecords, {}, error))
        return false;
    // Emptied only once the statement has run, so a failed query leaves the caller's list as it
    // was.
    records.clear();
    while (query.next()) {
        // The list select is read for four columns only; units, style, station and meter stay
        // empty, and loadRecord returns the fuller header.
        TraceRecordHeader header;
        header.recNo = query.value(0).toLongLong();
        header.startTime = textOf(query.value(1));
        header.endTime = textOf(query.value(2));
        header.memo = textOf(query.value(3));
        records.push_back(std::move(header));
    }
    query.finish();
    return true;
}
