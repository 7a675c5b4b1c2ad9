#pragma once

#include "records/data/RecordsConfig.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"

#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct CoreContext;
class QSqlQuery;

// Where trace records are saved, listed and loaded: the local SQLite file or a shared server. The
// working trace (datatemp) always stays in the local file; a save copies it to the store and a load
// copies a record back into it. Nothing here shows a message.
class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Saves the working trace in one transaction: a new record with the next number when
    // header.recNo is 0 (the number and station are written into header), else an update of that
    // record's memo and samples. False, with nothing changed on either side, on any failure.
    virtual bool saveRecord(TraceRecordHeader& header, QSqlError* error = nullptr) = 0;
    // Replaces the working trace by a record's samples and returns its header; the working trace is
    // untouched on failure. nullopt with no error set when there is no such record.
    virtual std::optional<TraceRecordHeader> loadRecord(qint64 recNo, QSqlError* error = nullptr) = 0;
    // Every record's number, start and end time, memo and station, highest number first.
    virtual bool listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error = nullptr) = 0;
    // A record's header, its samples visited in SeqNo order, the working trace untouched (an
    // export). nullopt with no error set when there is no such record.
    virtual std::optional<TraceRecordHeader>
    visitRecord(qint64 recNo, const std::function<void(const TraceRowView&)>& visitor,
                QSqlError* error = nullptr) = 0;

    // The text a message shows for an error of this store (naming the server when there is one).
    virtual QString failureText(const QSqlError& error) const = 0;
    virtual bool isServer() const = 0;

    // Called during a long save with the samples copied so far and the total.
    void setProgress(std::function<void(qint64 done, qint64 total)> progress)
    {
        progress_ = std::move(progress);
    }

    // Asked between chunks of a save or a load: true stops it, rolled back, failing with
    // copyStopped().
    void setStop(std::function<bool()> stop) { stop_ = std::move(stop); }

protected:
    CopySteps steps() const { return {progress_, stop_}; }

    std::function<void(qint64, qint64)> progress_;
    std::function<bool()> stop_;
};

// The records in the local file beside the working trace (TraceStore's records).
class LocalRecordStore : public RecordStore {
public:
    explicit LocalRecordStore(QString localConnection);
    bool saveRecord(TraceRecordHeader& header, QSqlError* error = nullptr) override;
    std::optional<TraceRecordHeader> loadRecord(qint64 recNo, QSqlError* error = nullptr) override;
    bool listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error = nullptr) override;
    std::optional<TraceRecordHeader> visitRecord(qint64 recNo,
                                                 const std::function<void(const TraceRowView&)>& visitor,
                                                 QSqlError* error = nullptr) override;
    QString failureText(const QSqlError& error) const override;
    bool isServer() const override { return false; }

private:
    TraceStore store_;
};

// The store that [Records] of the context's QTV-5170.ini chooses, beside the context's open local
// database. Needs no window: the window program and the logger both use it.
std::unique_ptr<RecordStore> makeRecordStore(const CoreContext& ctx);
// serverConnection names the records server's connection (empty: the program's one); a thread
// other than the one that made a connection needs its own.
std::unique_ptr<RecordStore> makeRecordStore(const RecordsConfig& config, const QString& localConnection,
                                             const QString& serverConnection = {});

// Visits the rows of a select of SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime.
// keepGoing, when given, is asked with the count of rows visited before each further row; false
// stops the visit, which then returns false.
bool visitRows(QSqlQuery& query, const std::function<void(const TraceRowView&)>& visitor,
               const std::function<bool(qint64 visited)>& keepGoing = {});
