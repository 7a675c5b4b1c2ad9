#pragma once

#include "records/data/SampleStoring.h"

#include <QDateTime>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CoreContext;
class QTimer;

// A reading's time and units, as the run took it.
struct ReadingFacts {
    double readTime = 0.0; // monotonic seconds just after the reading
    QDateTime when;        // the wall clock then
    QString unitPrimary;
    QString unitSecond;
};

// The run's own flags. A run that shares its thread with every reader of the context keeps them
// in it (ctx.bRunning, ctx.bInTick, ctx.LastReadTime, ctx.LastOneShotTime); a run on the meter
// thread keeps them here, beside it, and the windows keep copies of what they show.
struct RunFlags {
    bool bRunning = false;
    bool bInTick = false;
    double LastReadTime = 0.0;
    double LastOneShotTime = 0.0;
};

// Where a sampling run's results go. The window program's (windowReceivers in app/wiring) writes
// the loaded windows and skips the ones that are not loaded; the logger writes the trace and its
// outputs; tests hand in their own to see each call in order.
class RunReceivers {
public:
    virtual ~RunReceivers() = default;

    // The Start key: "Stop" while a continuous run is on, "Start" when it is off.
    virtual void startKey(bool /*running*/) {}
    // A Start press is being handled (true) or done (false); each true is followed by one false.
    virtual void busy(bool /*on*/) {}

    // Status bar txtConn: "LIVE" on blue, or "DEAD" on red.
    virtual void connection(bool live) = 0;
    // Why the link is down and what to do, told just before connection(false) and
    // communicationError(); taken on the meter's side, where the driver is.
    virtual void linkAdvice(const QString& /*text*/) {}
    // The "Communication Error!" message box, titled "Warning".
    virtual void communicationError() = 0;
    // The front panel's time display (and so its title).
    virtual void timeDisplay(const QDateTime& now) = 0;
    // The front panel's ChangeBase with the new peak magnitude.
    virtual void changeBase(double peakMagnitude) = 0;
    // DigVM's value.
    virtual void primaryDisplay(double value) = 0;
    // DigSecondM's value (a text that is no number leaves it unchanged).
    virtual void secondaryDisplay(const QString& text) = 0;
    // What is known of the reading about to be stored, just before storeSample: when it was taken
    // (monotonic seconds and the wall clock) and the units it was taken in. A receiver on another
    // thread than the meter's takes these instead of asking the driver later.
    virtual void readingTaken(const ReadingFacts& /*facts*/) {}
    // The sample table: ReadValue, ReadValueSecond (none when the reading has no second number),
    // then AppendData.
    virtual void storeSample(double primary, std::optional<double> second) = 0;
    // In place of storeSample where the reading is stored as it is taken (the window program's
    // meter thread): the reading and what became of it.
    virtual void recorded(const Reading& reading, const SampleStoring::Recorded& /*recorded*/)
    {
        storeSample(reading.primary, reading.second);
    }
    // frmANALOGMETER's Value box.
    virtual void analogMeter(const QString& valueText) = 0;
    // frmGraphicRecord's Value box, then ShowGraph.
    virtual void graph(const QString& valueText) = 0;
    // The graph's interval panel pnlIncrementTime after a trigger press.
    virtual void triggerInterval(const QString& text) = 0;
    // A continuous run starts: the sample table's txtTimerSample, and txtStartTime when empty.
    virtual void runStarted(const QString& timerSample, const QString& startTime) = 0;
    // A continuous run stops: the sample table's txtEndTime, then the graph's ReDraw.
    virtual void runStopped(const QString& endTime) = 0;
};

// The front panel's controls a run reads; any of them may be empty (a test, the logger, or a
// panel still being built): no "Simulate" box means the meter is read, no style option means
// "Continuous", no timer means the run's own.
struct SamplingRunControls {
    std::function<bool()> Check1;        // "Simulate" is checked
    std::function<bool()> optContinuous; // optSampleStyle(0), "Continuous", is chosen
    QTimer* Timer2 = nullptr;
    double* dPeakMagnitude = nullptr; // the front panel's; the run's own when null
    RunFlags* flags = nullptr;        // the context's fields when null
    // The sampling interval and the run time of the operation settings; ctx's when empty.
    std::function<QString()> interval;
    std::function<QString()> runTime;
};

// The sampling run of the front panel: the Start key's toggle, the timer tick with its re-arm,
// one meter reading and its fan-out, and the made-up readings of "Simulate". Intervals come from
// ctx.clock's monotonic seconds.
class SamplingRun : public QObject {
    Q_OBJECT

public:
    SamplingRun(CoreContext& ctx, std::unique_ptr<RunReceivers> receivers, QObject* parent = nullptr);
    ~SamplingRun() override;

    void bind(const SamplingRunControls& controls);
    void setReceivers(std::unique_ptr<RunReceivers> receivers);
    void seed(quint32 value) { rng_.seed(value); }

    // The timer the run drives: the bound Timer2, or its own (precise, 1000 ms when armed). The
    // run connects only its own timer; a bound Timer2 is connected by its owner, whose handler
    // calls Timer2_Timer.
    QTimer* timer() const { return timer_; }

    // Click of cmdStart. A press that comes while another still waits on its message box (a
    // tick's stop press) is ignored.
    void cmdStart_Click();
    // Timer event of Timer2; tests call it directly with a ManualClock.
    void Timer2_Timer();
    // One reading of the meter and its fan-out. Returns false when the reading failed (nothing
    // was handed on).
    bool ReadMeter();
    // One made-up reading: a whole number from -299 to 299. Returns it.
    double SimulateReading();

    bool bLinkOK = false;
    double dRunStart = 0.0; // monotonic seconds

    double peakMagnitude() const { return *peak_; }
    // Whether the last reading failed and the link counts as dead until one succeeds.
    bool linkDown() const { return linkDown_; }

    // The interval for the next tick, in ms, for a tick that started at t0 and ends at `now`
    // (monotonic seconds): the next tick falls on the whole second of the run after t0 plus the
    // whole seconds the tick took. A tick that started on its second and took 0.3 s gives 700,
    // one that took 1.25 s gives 750 (next tick 2 s after t0). A tick that fired late is pulled
    // back onto the run's seconds, so the timer's lateness does not add up.
    static int nextInterval(double runStart, double t0, double now);

private:
    bool simulating() const;
    bool continuousStyle() const;
    void takeOneReading();
    void stopRun();
    void meterBack();
    void tellLinkDown();
    ReadingFacts facts() const;
    QString intervalSetting() const;
    QString runTimeSetting() const;
    void bindFlags(RunFlags* flags);

    CoreContext& ctx_;
    std::unique_ptr<RunReceivers> receivers_;
    SamplingRunControls controls_;
    QTimer* ownTimer_ = nullptr;
    QTimer* timer_ = nullptr;
    double ownPeak_ = 0.0;
    double* peak_ = &ownPeak_;
    bool* running_;
    bool* inTick_;
    double* lastReadTime_;
    double* lastOneShotTime_;
    bool linkDown_ = false;
    double downSince_ = 0.0; // monotonic seconds of the first failed reading
    bool pressing_ = false;  // a Start press is in progress
    QRandomGenerator rng_{20260102u};
};
