#pragma once

#include "core/AskLink.h"
#include "records/data/SampleClassifier.h"
#include "records/data/SampleRecorder.h"
#include "records/data/TraceStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <functional>

// Where the readings of the working trace are stored: the store on a connection of its own, the
// recorder that classifies, numbers and times each reading, and what it classifies them by. It
// lives on one thread, the one that takes the readings (the meter's), and is asked for the rest
// (a clear, a trace taken up again, a retry) through a SampleStoringLink.
struct SampleStoring {
    explicit SampleStoring(const QString& connection);
    SampleStoring(const SampleStoring&) = delete;
    SampleStoring& operator=(const SampleStoring&) = delete;

    TraceStore store;
    SampleRecorder recorder{store};
    SampleConditions conditions;                // the limits accepted and the math mode
    QString intervalText = QStringLiteral("1"); // the sample table's sampling interval
    // The trace could not be read when it was last taken up: it is read again before a sample is
    // stored, and nothing is stored until it can be (the next SeqNo would meet its rows).
    bool traceUnread = false;

    struct Recorded {
        SampleRecorder::Outcome outcome;
        bool traceTakenUp = false; // the unread trace was read first: list it again
        bool traceUnread = false;  // it still cannot be read: nothing was stored
    };
    Recorded record(const Reading& reading);
    // The window listed the trace again (listed false: it could not): the next SeqNo follows the
    // largest stored one and the samples that wait, so no insert meets a row it did not list.
    void followListing(bool listed);

    // The waiting samples get a last try of lastTryMs, then what still waits is saved beside the
    // database in folder. When a trace ends here (a clear, a load: lastTryMs 0) they get no try,
    // and those that cannot be saved beside either are dropped, never put into the next trace.
    struct Ended {
        SampleRecorder::Settled settled;
        qsizetype discarded = 0;
        SampleRecorder::Outcome state; // the queue and the store afterwards
    };
    Ended settle(int lastTryMs, const QString& folder, const std::function<QDateTime()>& now);
    // Empties the trace. ok false (with error) when the store could not clear it: the old rows
    // are kept out of the trace and cleared before the next sample is stored.
    struct Cleared : Ended {
        bool ok = true;
        QSqlError error;
    };
    Cleared clear(const QString& folder, const std::function<QDateTime()>& now);
    // Goes on with the trace the store holds now (a record loaded, the trace kept at start-up):
    // the next sample follows its last one.
    Ended takeUp(const QString& folder, const std::function<QDateTime()>& now);

private:
    bool readEnd();
};

// How a window asks the working trace's storing side for something (SampleStoring): at once on
// its own thread, or on the meter thread where the readings are taken.
class SampleStoringLink : public AskLink<SampleStoring> {};

// The storing side on the caller's thread, on the given connection.
class DirectSampleStoringLink final : public SampleStoringLink {
public:
    explicit DirectSampleStoringLink(const QString& connection)
        : storing_(connection)
    {
    }

private:
    void runWaiting(const std::function<void(SampleStoring&)>& job) override { job(storing_); }
    void runLater(std::function<void(SampleStoring&)> job, QPointer<QObject> receiver,
                  std::function<void()> answer) override
    {
        job(storing_);
        if (receiver && answer)
            answer();
    }

    SampleStoring storing_;
};
