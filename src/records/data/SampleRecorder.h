#pragma once

#include "records/data/SampleClassifier.h"
#include "records/data/TraceStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <optional>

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
class SampleRecorder {
public:
    explicit SampleRecorder(TraceStore& store);

    struct Outcome {
        enum class Status { Skipped, Stored, Failed } status = Status::Skipped;
        StoredSample sample; // what was stored (or would have been)
        bool first = false;  // the first stored sample of the trace
        QSqlError error;     // why storing failed
        // The store failed for the first time since it last worked, or works again: the moment
        // to tell the user (once, not at every reading).
        bool storingChanged = false;
    };

    // intervalText is the sampling interval ("1": every reading).
    Outcome record(const Reading& reading, const SampleConditions& conditions, const QString& intervalText);

    // The state of an empty trace, start time unset. The storing state stays: it is the store's,
    // not the trace's.
    void reset();
    // Goes on with a trace that already holds samples (a loaded record, a trace kept at start-up),
    // last being its last one: the next sample carries its real time, its SeqNo follows last's,
    // and its TimeTick and DiffLastTime count on from last's time and TimeTick.
    void resume(const TraceEnd& last);

    // From a sample that could not be stored until one is stored again: samples are not being
    // stored. Readings go on being classified and tried, so storing resumes by itself once the
    // cause (a full disk, another program's lock) is gone.
    bool storingFails() const { return failing_; }
    // Samples that qualified but were not stored since storing began to fail (kept after it
    // resumed, until the next failure), and the times of the first and the last of them.
    qint64 unstoredCount() const { return unstored_; }
    QDateTime firstUnstored() const { return firstUnstored_; }
    QDateTime lastUnstored() const { return lastUnstored_; }

    SampleClassifier matcher;       // iIntervalCount, iHoldCount, ReadValueHold
    QDateTime startTime;            // start of the trace; the first sample's time when unset
    double elapsedSec = 0.0;        // whole seconds from the first stored sample to the last
    std::optional<double> lastTick; // readTime of the last stored sample; none yet
    qint64 nextSeqNo = 0;           // SeqNo of the next stored sample
    // Time of the last sample of a resumed trace, until the first new sample is stored.
    std::optional<QDateTime> resumedAt;

private:
    TraceStore& store_;
    bool failing_ = false;
    qint64 unstored_ = 0;
    QDateTime firstUnstored_;
    QDateTime lastUnstored_;
};
