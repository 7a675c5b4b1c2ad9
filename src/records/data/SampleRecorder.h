#pragma once

#include "records/data/SampleClassifier.h"
#include "records/data/TraceStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One reading as the run hands it to the trace.
struct Reading {
    double primary = 0.0;
    std::optional<double> second; // none: the function has no second reading
    QString primaryUnit;
    QString secondUnit;
    double readTime = 0.0; // monotonic seconds just after the reading
    QDateTime now;         // wall-clock time of the reading
};

// Turns readings into stored samples of the working trace: the match conditions decide whether a
// reading is stored and with which reason code, the times count the whole seconds since the first
// stored sample, and the store writes it durably. The sample table and the logger share it.
//
// A sample the store does not take (another program's lock, a full disk) waits in a bounded queue
// with its own time, SeqNo and reason, and is written, oldest first, before any later one: at the
// next reading, or when the owner calls retry() (its back-off). Only a full queue drops samples,
// the oldest first, and counts them. Nothing here keeps a timer or a thread: whoever stores drives
// it.
class SampleRecorder {
public:
    // At least a day of samples at one a second.
    static constexpr qsizetype defaultWaitingLimit = 90000;

    explicit SampleRecorder(TraceStore& store);

    // A count of samples and the stored times of the first and the last of them.
    struct Span {
        qint64 count = 0;
        QDateTime first;
        QDateTime last;
        void add(const QDateTime& when)
        {
            if (count++ == 0)
                first = when;
            last = when;
        }
    };

    struct Outcome {
        // Waiting: classified and numbered but not written yet (the store failed or older
        // samples still wait); it is written later or dropped and counted.
        enum class Status { Skipped, Stored, Waiting } status = Status::Skipped;
        StoredSample sample; // what was stored (or waits)
        bool first = false;  // the first sample of the trace
        QSqlError error;     // why storing failed
        // The store failed for the first time since it last worked, or works again: the moment
        // to tell the user (once, not at every reading).
        bool storingChanged = false;
        // Waiting samples written by this call, oldest first (before this reading's own).
        std::vector<StoredSample> writtenBack;
        // Samples the full queue dropped in this call.
        qint64 droppedNow = 0;
        // The queue after this call, as values for a reader on another thread.
        qsizetype waiting = 0;
        qsizetype waitingLimit = 0;
        bool failing = false;      // storingFails() after the call
        Span unstored;             // unstored() after the call
        Span droppedLately;        // droppedLately() after the call
        bool clearPending = false; // the store still holds a cleared trace's rows
    };

    // An outcome of no reading: the queue and the store as they are now, for a reader on another
    // thread.
    Outcome queueState() const
    {
        Outcome state;
        snapshot(state);
        return state;
    }

    // intervalText is the sampling interval ("1": every reading).
    Outcome record(const Reading& reading, const SampleConditions& conditions, const QString& intervalText);

    // Writes waiting samples, oldest first, in a few transactions and for at most budgetMs (so a
    // tick is not held up by a long queue); the rest waits for the next call. Returns what was
    // written; storingChanged tells that the queue emptied after a failure.
    struct Retry {
        std::vector<StoredSample> written;
        bool storingChanged = false;
        QSqlError error; // why the store still fails, when it does
        // The queue after the call, as values for a reader on another thread.
        qsizetype waiting = 0;
        Span unstored;
        Span droppedLately;
    };
    Retry retry(int budgetMs = 10);

    // The waiting samples at the end of a trace or a process: a last try of at most lastTryMs,
    // a little apart, then what is still waiting is saved in a CSV file in folder, named with
    // now() (saveWaiting).
    struct Settled {
        std::vector<StoredSample> written; // stored by the last try, oldest first
        bool storedAgain = false;          // the queue emptied: what waited is in unstored()
        Span waited;                       // unstored() when it emptied
        Span droppedLately;
        Span droppedTotal;
        qsizetype waiting = 0; // before the last try
        qsizetype left = 0;    // not stored by it
        QString file;          // where those went; empty with why when they could not
        QString why;
    };
    Settled settle(int lastTryMs, const QString& folder, const std::function<QDateTime()>& now);

    // The state of an empty trace, start time unset. The storing state and the queue stay: the owner settles
    // the waiting samples first (written, or saved beside with saveWaiting()).
    void reset();
    // Goes on with a trace that already holds samples (a loaded record, a trace kept at start-up),
    // last being its last one: the next sample carries its real time, its SeqNo follows last's,
    // and its TimeTick and DiffLastTime count on from last's time and TimeTick.
    void resume(const TraceEnd& last);

    // From a sample that could not be stored until the queue is empty again.
    bool storingFails() const { return failing_; }
    qsizetype waitingCount() const { return qsizetype(waiting_.size()); }
    qsizetype waitingLimit() const { return limit_; }
    void setWaitingLimit(qsizetype limit);
    // The SeqNo after the last waiting one; 0 when none waits.
    qint64 waitingEnd() const { return waiting_.empty() ? 0 : waiting_.back().sample.seqNo + 1; }
    // Reads the bound from [Storing] WaitingLimit of QTV-5170.ini; the default when absent or not
    // a positive number.
    static qsizetype waitingLimitFrom(const QString& iniPath);

    // Samples that qualified but were not stored at once since storing began to fail (kept after
    // it resumed, until the next failure).
    const Span& unstored() const { return unstored_; }
    qint64 unstoredCount() const { return unstored_.count; }
    QDateTime firstUnstored() const { return unstored_.first; }
    QDateTime lastUnstored() const { return unstored_.last; }
    // Samples the full queue dropped since storing began to fail, and over the recorder's life.
    const Span& droppedLately() const { return droppedLately_; }
    const Span& droppedTotal() const { return droppedTotal_; }

    // Writes every waiting sample to a CSV file in folder, named with `now`, and empties the queue
    // when that worked. Returns the file's path, or an empty text with the reason in *error.
    // Nothing is written (and the path is empty, no error) when no sample waits.
    QString saveWaiting(const QString& folder, const QDateTime& now, QString* error = nullptr);
    // Empties the queue without writing it (the trace it belongs to is gone and it could not be
    // saved beside either); returns how many samples were in it.
    qsizetype discardWaiting()
    {
        const qsizetype n = waitingCount();
        waiting_.clear();
        return n;
    }
    // The file name saveWaiting() uses for `now`.
    static QString waitingFileName(const QDateTime& now);

    SampleClassifier matcher;       // iIntervalCount, iHoldCount, ReadValueHold
    QDateTime startTime;            // start of the trace; the first sample's time when unset
    double elapsedSec = 0.0;        // whole seconds from the first stored sample to the last
    std::optional<double> lastTick; // readTime of the last stored sample; none yet
    qint64 nextSeqNo = 0;           // SeqNo of the next stored sample
    // Time of the last sample of a resumed trace, until the first new sample is stored.
    std::optional<QDateTime> resumedAt;

private:
    struct Waiting {
        StoredSample sample;
        QDateTime taken;
    };
    void wait(const StoredSample& sample, const QDateTime& taken, Outcome& outcome);
    void snapshot(Outcome& outcome) const;

    TraceStore& store_;
    std::deque<Waiting> waiting_;
    qsizetype limit_ = defaultWaitingLimit;
    bool failing_ = false;
    Span unstored_;
    Span droppedLately_;
    Span droppedTotal_;
};
