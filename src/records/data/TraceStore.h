#pragma once

#include "records/data/TraceReader.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;

// One stored sample of the working trace (a row of datatemp without its comment, which starts
// empty).
struct StoredSample {
    qint64 seqNo = 0;
    QString recTime;
    QString primary; // "value unit"
    QString second;
    char reason = '0';
    qint64 timeTick = 0;
    qint64 diffLastTime = 0;
};

// The header of a trace record (a row of datamain).
struct TraceRecordHeader {
    qint64 recNo = 0;
    QString startTime;
    QString endTime;
    QString memo;
    QString primaryUnit;
    QString secondUnit;
    QString recStyle; // "0" continuous, "1" trigger
    // Kept by the records server only (empty in the local file): the bench that saved the record
    // and the meter it measured with.
    QString station = {};
    QString meter = {};
};

// The header in the current row of a select of RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle
// (the record statement), with Station,Meter after them where the select has them.
TraceRecordHeader recordHeaderOf(const QSqlQuery& query);

// The first or the last sample of the working trace, as far as a question or a continued trace
// needs it.
struct TraceEnd {
    qint64 seqNo = 0;
    QString recTime;
    QString primary;
    QString second;
    qint64 timeTick = 0;
};

// A long copy's progress, told after each chunk, and its stop, asked before the next. A stop rolls
// the whole copy back; it then fails with copyStopped().
struct CopySteps {
    std::function<void(qint64 done, qint64 total)> progress;
    std::function<bool()> stop;

    // Samples a chunk holds: small enough for a stop to come quickly, large enough to cost
    // nothing against one statement for all.
    static constexpr qint64 chunk = 100000;
    bool stopped() const { return stop && stop(); }
    void tell(qint64 done, qint64 total) const
    {
        if (progress)
            progress(done, total);
    }
};
// The error of a copy that was stopped, and the test for it.
QSqlError copyStopped();
bool isCopyStopped(const QSqlError& error);

// The working trace and the trace records of one database, with every statement the windows and
// the logger need. Each call reports a failure by returning false (or nullopt) and, when asked,
// the engine's error; nothing here shows a message.
class TraceStore {
public:
    explicit TraceStore(QString connection);
    ~TraceStore();
    TraceStore(const TraceStore&) = delete;
    TraceStore& operator=(const TraceStore&) = delete;

    QSqlDatabase database() const;

    // ---- the working trace (datatemp) ----
    // Stores one sample durably (on disk when it returns true). While an old trace waits to be
    // cleared, it is cleared first; the sample is not stored when that fails again.
    bool append(const StoredSample& sample, QSqlError* error = nullptr);
    // Stores the samples in one transaction, in their order: all of them or none.
    bool appendAll(const std::vector<StoredSample>& samples, QSqlError* error = nullptr);
    // Empties the working trace. When that fails (a full disk, a lock) the old rows stay in the
    // table but are no longer the trace: count, first, last and visit see none, a save refuses,
    // and the next append or clear tries again.
    bool clear(QSqlError* error = nullptr);
    // An old trace is still in the table, waiting to be cleared (for every store on this
    // connection).
    bool clearPending() const;
    // The comment of the sample with this SeqNo only.
    bool setComment(qint64 seqNo, const QString& comment, QSqlError* error = nullptr);
    std::optional<qint64> count(QSqlError* error = nullptr) const;
    // nullopt with no error set: the table is empty. It counts the rows of an old trace waiting to
    // be cleared too, so that new SeqNos never meet them.
    std::optional<qint64> maxSeqNo(QSqlError* error = nullptr) const;
    // The first and the last sample; nullopt with no error set when the trace is empty.
    std::optional<TraceEnd> first(QSqlError* error = nullptr) const;
    std::optional<TraceEnd> last(QSqlError* error = nullptr) const;
    // The number of a record that holds exactly the working trace's samples (comments included),
    // or nullopt with no error set when there is none or the trace is empty. A record on the
    // records server counts when markHeldElsewhere noted it and the trace is as it was then.
    std::optional<qint64> recordHoldingTrace(QSqlError* error = nullptr) const;
    // Notes that record recNo of the records server holds the working trace as it stood with
    // these samples and this last sample (taken before a save, so that samples stored during it
    // never count as saved). A change of a comment forgets it.
    bool markHeldElsewhere(qint64 recNo, qint64 samples, const TraceEnd& end, QSqlError* error = nullptr);
    // Keeps the memo a save of the working trace is asked with, so that should the save fail the
    // trace recovered later carries it. Tied to the trace's first sample: a new trace has none.
    bool keepMemo(const QString& memo, QSqlError* error = nullptr);
    // The memo kept with the working trace as it starts now; nullopt with no error set when none.
    std::optional<QString> keptMemo(QSqlError* error = nullptr) const;
    // The rows in SeqNo order: all (reason empty) or those of one reason code.
    bool visit(const QString& reason, const std::function<void(const TraceRowView&)>& visitor,
               QSqlError* error = nullptr) const;

    // ---- trace records (datamain, datadetail) ----
    // Saves the working trace in one transaction: as a new record with the next number when
    // header.recNo is 0 (the number is written into header.recNo), else as an update of that
    // record's memo and samples. False, with nothing changed, on any failure.
    // steps (when given) tells the progress and may stop it.
    bool saveRecord(TraceRecordHeader& header, QSqlError* error = nullptr, const CopySteps* steps = nullptr);
    // Replaces the working trace by a record's samples in one transaction and returns its header;
    // nullopt with no error set when there is no such record.
    std::optional<TraceRecordHeader> loadRecord(qint64 recNo, QSqlError* error = nullptr,
                                                const CopySteps* steps = nullptr);
    // The old rows went with a load made on another connection of this database.
    void replacedElsewhere() { setClearPending(false); }
    // Another connection of this program could not clear the trace yet: this one lists nothing of
    // the old rows either, until replacedElsewhere().
    void markClearPending() { setClearPending(true); }
    // Every record's number, start and end time and memo, highest number first.
    bool listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error = nullptr) const;

private:
    bool settlePendingClear(QSqlError* error);
    bool prepareInsert(QSqlError* error);
    bool insertOne(const StoredSample& sample, QSqlError* error);
    void setClearPending(bool pending);

    QString connection_;
    std::unique_ptr<QSqlQuery> insert_; // the sample insert, prepared once
};
