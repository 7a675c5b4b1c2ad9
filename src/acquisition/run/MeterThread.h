#pragma once

// The meter's own thread. Every exchange with the meter (commands, queries, read-backs,
// reconnects, drains, time-outs) and the run engine's tick happen on it, so a slow or silent meter
// never holds up the thread that asked. Other threads reach the meter only by asking a job of it;
// a job runs on the meter thread with the MeterSession and returns a value, which comes back to
// the asking side as a queued call.

#include "acquisition/run/SamplingRun.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct CoreContext;
class QThread;
class TraceStore;
class MeterIo;
struct SampleStoring;

// What a run on the meter thread reads of the window that drives it, handed over as values before
// each press.
struct RunChoices {
    bool simulate = false;  // "Simulate" is checked
    bool continuous = true; // the Continuous sampling style
    QString interval;       // the operation settings' sampling interval
    QString runTime;        // and run time
};

// What lives on the meter thread, handed to every job. The driver ctx.Meter, the I/O objects, the
// run and its store (or the window program's storing side) belong to this thread while it runs; so
// do the run's flags (in ctx for the logger's run, in flags for a window's) and the database
// connection opened here. The asking side keeps its own copies of what it shows; what the storing
// side classifies by (the limits the windows accepted) is posted to it.
struct MeterSession {
    explicit MeterSession(CoreContext& context);
    ~MeterSession();
    MeterSession(const MeterSession&) = delete;
    MeterSession& operator=(const MeterSession&) = delete;

    // Opens the database file of ctx on this thread under its own connection name (SQLite's
    // write-ahead journal lets it write beside another connection). An empty text when it opened,
    // else the reason.
    QString openDatabase(const QString& connection);
    // Closes the driver's connection (a GPIB meter goes back to local) and lets the I/O objects of
    // this session go, the driver no longer pointing at them.
    void closeIo();

    CoreContext& ctx;
    std::unique_ptr<MeterIo> serial;
    std::unique_ptr<MeterIo> gpib;
    QString dbConnection; // opened by openDatabase, closed when the session ends
    std::unique_ptr<TraceStore> store;
    // The window program's working trace, stored here as each reading is taken.
    std::unique_ptr<SampleStoring> storing;
    std::unique_ptr<SamplingRun> run;
    // A window's run keeps its flags here and reads the window's choices from here.
    RunFlags flags;
    RunChoices choices;
};

class MeterThread : public QObject {
    Q_OBJECT

public:
    // Starts the thread and moves ctx.Meter onto it; the thread that makes it is the home thread,
    // where answers arrive.
    explicit MeterThread(CoreContext& ctx, QObject* parent = nullptr);
    // Stops the thread as stop() does, with no last job.
    ~MeterThread() override;
    MeterThread(const MeterThread&) = delete;
    MeterThread& operator=(const MeterThread&) = delete;

    using Job = std::function<void(MeterSession&)>;

    // Runs job on the meter thread after every job posted before it (first in, first out).
    // Ignored once stop() began.
    void post(Job job);

    // Runs job on the meter thread, then done(result) on the home thread, unless receiver (an object
    // of the home thread) is gone by then. The job captures values only: what it needs of the meter side it
    // takes from the session.
    template <typename Fn, typename Done> void ask(Fn job, QObject* receiver, Done done)
    {
        using R = std::invoke_result_t<Fn, MeterSession&>;
        // The answer goes through this object, which lives on the home thread and outlives every
        // job; only there is the receiver looked at, so it may go away at any time.
        QPointer<QObject> guard(receiver);
        post([this, job = std::move(job), guard, done = std::move(done)](MeterSession& session) mutable {
            R result = job(session);
            QMetaObject::invokeMethod(
                this,
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }

    // Runs job on the meter thread and waits for its result. Only for a side that has nothing else
    // to do meanwhile (the logger's start and end, the quit step, tests), never for a window; it
    // waits at most for the job in flight and the job itself, which the meter's time-outs bound.
    // Once stop() began nothing runs and the result is a default one.
    template <typename Fn> auto call(Fn job) -> std::invoke_result_t<Fn, MeterSession&>
    {
        using R = std::invoke_result_t<Fn, MeterSession&>;
        if constexpr (std::is_void_v<R>) {
            runAndWait([&](MeterSession& session) { job(session); });
        } else {
            std::optional<R> result;
            runAndWait([&](MeterSession& session) { result.emplace(job(session)); });
            if (!result) {
                // Asked after the end: nothing ran.
                if constexpr (std::is_default_constructible_v<R>)
                    return R{};
                else
                    return std::move(result).value();
            }
            return std::move(*result);
        }
    }

    // From the meter thread: runs fn on the home thread unless guard (made on the home thread) is
    // gone by then. Calls handed home keep the order they were made in.
    void toHome(QPointer<QObject> guard, std::function<void()> fn)
    {
        QMetaObject::invokeMethod(
            this,
            [guard = std::move(guard), fn = std::move(fn)] {
                if (guard)
                    fn();
            },
            Qt::QueuedConnection);
    }

    // Waits until every job posted so far has run.
    void waitIdle();

    // Ends the meter thread: the job in flight and those queued run to their end (each bounded by
    // the meter's time-out), then last (the meter back to local, a record saved), then the session
    // is torn down there: the run, the store, the database connection, the I/O objects (a GPIB
    // meter goes back to local). ctx.Meter comes back to the home thread. Returns whether the
    // thread ended within waitMs; it is never waited on for longer.
    bool stop(Job last = {}, int waitMs = 30000);
    bool running() const { return !stopping_; }

    // The context whose driver this thread holds.
    CoreContext& context() const { return ctx_; }

    // Whether the caller runs on the meter thread.
    bool onMeterThread() const;
    QThread* meterThread() const { return thread_; }

private:
    void runAndWait(const Job& job);

    CoreContext& ctx_;
    QThread* thread_ = nullptr;
    QObject* worker_ = nullptr; // lives on thread_, parent of nothing
    std::unique_ptr<MeterSession> session_;
    bool stopping_ = false;
    bool stopped_ = false;
};
