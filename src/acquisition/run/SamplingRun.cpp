#include "acquisition/run/SamplingRun.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TimeText.h"
#include "core/CoreContext.h"
#include "core/LinkAdvice.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <cmath>
#include <exception>

namespace {

// Errors inside one step of a tick or a reading never stop the run: the step is skipped.
template <typename F> void attempt(F&& step)
{
    try {
        step();
    } catch (const std::exception&) {
    }
}

// Busy for the length of a Start press, however the press ends.
struct BusyPress {
    explicit BusyPress(RunReceivers& receivers)
        : receivers_(receivers)
    {
        receivers_.busy(true);
    }
    ~BusyPress() { receivers_.busy(false); }
    BusyPress(const BusyPress&) = delete;
    BusyPress& operator=(const BusyPress&) = delete;

private:
    RunReceivers& receivers_;
};

// A uniform number in [0, 1) times `scale`, rounded half to even, modulo `scale`.
double roundedDraw(QRandomGenerator& rng, double scale)
{
    return std::fmod(std::nearbyint(rng.generateDouble() * scale), scale);
}

} // namespace

SamplingRun::SamplingRun(CoreContext& ctx, std::unique_ptr<RunReceivers> receivers, QObject* parent)
    : QObject(parent)
    , ctx_(ctx)
    , receivers_(std::move(receivers))
{
    bindFlags(nullptr);
    ownTimer_ = new QTimer(this);
    ownTimer_->setObjectName(QStringLiteral("Timer2"));
    ownTimer_->setTimerType(Qt::PreciseTimer);
    ownTimer_->setInterval(500);
    connect(ownTimer_, &QTimer::timeout, this, &SamplingRun::Timer2_Timer);
    timer_ = ownTimer_;
}

SamplingRun::~SamplingRun() = default;

void SamplingRun::bind(const SamplingRunControls& controls)
{
    controls_ = controls;
    if (controls.Timer2) {
        ownTimer_->stop();
        timer_ = controls.Timer2;
        timer_->setTimerType(Qt::PreciseTimer);
    } else {
        timer_ = ownTimer_;
    }
    peak_ = controls.dPeakMagnitude ? controls.dPeakMagnitude : &ownPeak_;
    bindFlags(controls.flags);
}

void SamplingRun::bindFlags(RunFlags* flags)
{
    running_ = flags ? &flags->bRunning : &ctx_.bRunning;
    inTick_ = flags ? &flags->bInTick : &ctx_.bInTick;
    lastReadTime_ = flags ? &flags->LastReadTime : &ctx_.LastReadTime;
    lastOneShotTime_ = flags ? &flags->LastOneShotTime : &ctx_.LastOneShotTime;
}

ReadingFacts SamplingRun::facts() const
{
    return ReadingFacts{*lastReadTime_, ctx_.clock->now(), ctx_.Meter.sUnitPrimary, ctx_.Meter.sUnitSecond};
}

QString SamplingRun::intervalSetting() const
{
    return controls_.interval ? controls_.interval() : ctx_.operationSettings.sInterval.value();
}

QString SamplingRun::runTimeSetting() const
{
    return controls_.runTime ? controls_.runTime() : ctx_.operationSettings.sRunTime.value();
}

void SamplingRun::tellLinkDown()
{
    attempt([&] { receivers_->linkAdvice(LinkAdvice::explain(ctx_)); });
    receivers_->connection(false);
}

void SamplingRun::setReceivers(std::unique_ptr<RunReceivers> receivers)
{
    receivers_ = std::move(receivers);
}

bool SamplingRun::simulating() const
{
    return controls_.Check1 && controls_.Check1();
}

bool SamplingRun::continuousStyle() const
{
    return !controls_.optContinuous || controls_.optContinuous();
}

void SamplingRun::cmdStart_Click()
{
    // The message box of a dead link runs its own event loop, in which Timer2 goes on ticking; a
    // tick's stop press there would open one more box every second for as long as the meter
    // stays dead. One press at a time.
    if (pressing_)
        return;
    const QScopedValueRollback<bool> pressing(pressing_, true);
    const BusyPress busy(*receivers_);
    // A trigger press takes one reading and starts no run: only a Continuous press flips the
    // flag, so the first Continuous press after any number of triggers starts a run.
    if (continuousStyle())
        *running_ = !*running_;
    bLinkOK = true;
    attempt([&] { ctx_.Meter.setConnectMethod(QStringLiteral("SAME")); });
    // One status reply that came late or got lost is no dead meter: ask once more before the
    // run is refused.
    if (!ctx_.Meter.SESR_PON())
        attempt([&] { ctx_.Meter.setConnectMethod(QStringLiteral("SAME")); });

    if (ctx_.Meter.SESR_PON()) {
        linkDown_ = false;
        receivers_->connection(true);
    } else {
        if (!linkDown_)
            downSince_ = ctx_.clock->monotonicSeconds();
        linkDown_ = true;
        tellLinkDown();
        bLinkOK = false;
        if (!simulating())
            *running_ = false;
        // A press that ends a continuous run ends it even when the meter cannot be reached:
        // otherwise the run could not be stopped, by hand or by its run time, until the meter
        // answered again. It ends before the message box waits for the user.
        if (continuousStyle() && !*running_ && timer_->isActive())
            stopRun();
        // No continuous run started ("Simulate" let the flag flip): the flag says so, or the next
        // press, with the meter back, would take itself for a stop and start nothing.
        if (continuousStyle() && !timer_->isActive())
            *running_ = false;
        if (!simulating())
            receivers_->communicationError();
        return;
    }

    if (!continuousStyle()) {
        const double now = ctx_.clock->monotonicSeconds();
        const double gap = now - *lastOneShotTime_;
        *lastOneShotTime_ = now;
        takeOneReading();
        receivers_->triggerInterval(QStringLiteral("間隔Time: ") + QString::number(gap, 'f', 2) +
                                    QStringLiteral("sec"));
    } else if (*running_) {
        dRunStart = ctx_.clock->monotonicSeconds();
        timer_->setInterval(1000);
        timer_->start();
        const QString interval = intervalSetting();
        const QString timerSample =
            TextRules::numericValue(interval) != 0.0 ? interval.trimmed() : QStringLiteral("1");
        receivers_->startKey(true);
        receivers_->runStarted(timerSample, TimeText::dateTime(ctx_.clock->now()));
    } else {
        stopRun();
    }
}

void SamplingRun::stopRun()
{
    // The run lets the meter go: its front panel works again until the next command.
    attempt([&] { ctx_.Meter.goToLocal(); });
    timer_->stop();
    timer_->setInterval(0);
    receivers_->startKey(false);
    receivers_->runStopped(TimeText::dateTime(ctx_.clock->now()));
}

void SamplingRun::Timer2_Timer()
{
    // A command typed in the console waits while this is set, so it never splits a tick's queries.
    const QScopedValueRollback inTick(*inTick_, true);
    const double t0 = ctx_.clock->monotonicSeconds();
    attempt([&] { receivers_->timeDisplay(ctx_.clock->now()); });
    attempt([&] { takeOneReading(); });
    attempt([&] {
        const double elapsedMinutes = (ctx_.clock->monotonicSeconds() - dRunStart) / 60.0;
        const QString runTime = runTimeSetting().trimmed();
        if (runTime != QLatin1String("Continuous") && elapsedMinutes > TextRules::numericValue(runTime))
            cmdStart_Click();
    });
    // setInterval restarts an active timer from now and leaves a stopped one stopped.
    timer_->setInterval(nextInterval(dRunStart, t0, ctx_.clock->monotonicSeconds()));
}

int SamplingRun::nextInterval(double runStart, double t0, double now)
{
    // The second of the run this tick was meant for, and the whole seconds its work took.
    const double second = std::round(t0 - runStart);
    const double took = std::floor(std::max(0.0, now - t0));
    double next = runStart + second + took + 1.0;
    // A tick that fired late and ran long may already be past that second: take the following one
    // rather than firing at once.
    while (next - now < 0.001)
        next += 1.0;
    return int(std::lround((next - now) * 1000.0));
}

void SamplingRun::takeOneReading()
{
    if (simulating())
        SimulateReading();
    else
        ReadMeter();
}

bool SamplingRun::ReadMeter()
{
    attempt([&] { receivers_->timeDisplay(ctx_.clock->now()); });

    // After a failure the connection is opened again first (a serial adapter pulled and put back
    // comes back under the same name); while it stays unusable the reading is not even tried.
    if (linkDown_) {
        attempt([&] { ctx_.Meter.setConnectMethod(QStringLiteral("SAME")); });
        if (!ctx_.Meter.SESR_PON()) {
            tellLinkDown();
            return false;
        }
        meterBack();
    }

    // A meter switched off and on between two ticks answers as if nothing happened: its power-on
    // bit is asked first, so it is given the panel's settings before this reading is stored.
    // A meter that did not answer that question will not answer the reading either: the tick
    // costs one time-out, not three.
    bool silent = false;
    if (!linkDown_)
        attempt([&] {
            ctx_.Meter.restoreIfLost(false);
            silent = ctx_.Meter.lastTimedOut();
        });
    const QString text = silent ? QString() : ctx_.Meter.ValuePrimary();
    if (silent || ctx_.Meter.lastReadingFailed()) {
        // Nothing is shown, stored or plotted for a reading that never came: no false 0.
        if (!linkDown_)
            downSince_ = ctx_.clock->monotonicSeconds();
        linkDown_ = true;
        tellLinkDown();
        return false;
    }
    if (linkDown_) {
        linkDown_ = false;
        receivers_->connection(true);
    }

    // The driver lets through only replies that read as numbers, some with a unit after them; the
    // leading number is the reading, so a unit does not turn it into a stored 0.
    // An overload ("+9.9E+37", "OL") is handed on as the overload value, which every receiver
    // tells from a reading; it never widens the display's scale.
    const double primary = Overload::readingValue(text);
    *lastReadTime_ = ctx_.clock->monotonicSeconds();
    if (!Overload::isOverload(primary) && std::fabs(primary) > *peak_) {
        *peak_ = std::fabs(primary);
        attempt([&] { receivers_->changeBase(*peak_); });
    }
    const QString general = TextRules::generalNumber(primary);
    attempt([&] { receivers_->primaryDisplay(primary); });
    attempt([&] { receivers_->secondaryDisplay(ctx_.Meter.ValueSecond()); });
    attempt([&] {
        const QString second = ctx_.Meter.ValueSecond();
        std::optional<double> secondValue;
        if (TextRules::isNumber(second) || Overload::isOverload(second))
            secondValue = Overload::readingValue(second);
        receivers_->readingTaken(facts());
        receivers_->storeSample(primary, secondValue);
    });
    attempt([&] { receivers_->analogMeter(general); });
    attempt([&] { receivers_->graph(general); });
    return true;
}

void SamplingRun::meterBack()
{
    // The reconnect asked the meter whether it lost its settings (power-on, a read-back that
    // differs) and put them back only then: after a mere glitch its MAX/MIN/HOLD capture goes on.
    const double away = ctx_.clock->monotonicSeconds() - downSince_;
    const bool resent = ctx_.Meter.lastRestore() == clsQTV5710::Restore::PowerOn ||
                        ctx_.Meter.lastRestore() == clsQTV5710::Restore::ReadBack;
    ctx_.Meter.ExecLog +=
        QStringLiteral("Meter Back: answered again after ") + QString::number(away, 'f', 1) +
        QStringLiteral(" sec away, ") +
        (resent ? QStringLiteral("settings sent again ") : QStringLiteral("nothing resent ")) +
        TimeText::timeOfDay(ctx_.clock->now().time()) + QStringLiteral("\r\n");
}

double SamplingRun::SimulateReading()
{
    const double r = roundedDraw(rng_, 10.0);
    double v = roundedDraw(rng_, 300.0);
    if (r > 5 && v != 0.0)
        v = -v;
    if (std::fabs(v) > *peak_) {
        *peak_ = std::fabs(v);
        attempt([&] { receivers_->changeBase(*peak_); });
    }
    *lastReadTime_ = ctx_.clock->monotonicSeconds();
    const QString general = TextRules::generalNumber(v);
    attempt([&] { receivers_->analogMeter(general); });
    attempt([&] { receivers_->primaryDisplay(v); });
    attempt([&] {
        receivers_->readingTaken(facts());
        receivers_->storeSample(v, std::nullopt);
    });
    attempt([&] { receivers_->graph(general); });
    return v;
}
