/*
 * Relays the calls of a sampling run from the meter thread to another RunReceivers on the home
 * thread. Most methods only copy their arguments into a closure and pass it to hand, which posts
 * it through the meter thread object. Two also work on the session's storing side when there is
 * one: runStarted prepares it, and storeSample records into it before the result is handed on.
 * readingTaken must come just before storeSample, because it leaves the time and units that the
 * stored reading takes.
 */
#include "acquisition/run/QueuedReceivers.h"

#include "acquisition/run/MeterThread.h"
#include "common/TimeText.h"
#include "core/CoreContext.h"
#include "instrument/clsQTV5710.h"

#include <QDateTime>

#include <utility>

QueuedReceivers::QueuedReceivers(MeterThread& meter, QPointer<QObject> guard, RunReceivers* target,
                                 MeterSession* session)
    : meter_(meter)
    , guard_(std::move(guard))
    , target_(target)
    , session_(session)
{
}

void QueuedReceivers::hand(std::function<void(RunReceivers&)> call)
{
    // The closure holds a copy of the target pointer and not this, so a call still queued does not
    // depend on this object or its members. For the same reason callers capture by value: a
    // reference argument could be gone by the time the call runs.
    meter_.toHome(guard_, [target = target_, call = std::move(call)] { call(*target); });
}

void QueuedReceivers::startKey(bool running)
{
    hand([running](RunReceivers& r) { r.startKey(running); });
}

void QueuedReceivers::busy(bool on)
{
    hand([on](RunReceivers& r) { r.busy(on); });
}

void QueuedReceivers::connection(bool live)
{
    hand([live](RunReceivers& r) { r.connection(live); });
}

void QueuedReceivers::linkAdvice(const QString& text)
{
    hand([text](RunReceivers& r) { r.linkAdvice(text); });
}

void QueuedReceivers::readingTaken(const ReadingFacts& facts)
{
    // Kept on the meter thread for the storeSample that follows; the target gets its own copy.
    facts_ = facts;
    hand([facts](RunReceivers& r) { r.readingTaken(facts); });
}

void QueuedReceivers::communicationError()
{
    hand([](RunReceivers& r) { r.communicationError(); });
}

void QueuedReceivers::timeDisplay(const QDateTime& now)
{
    hand([now](RunReceivers& r) { r.timeDisplay(now); });
}

void QueuedReceivers::changeBase(double peakMagnitude)
{
    hand([peakMagnitude](RunReceivers& r) { r.changeBase(peakMagnitude); });
}

void QueuedReceivers::primaryDisplay(double value)
{
    hand([value](RunReceivers& r) { r.primaryDisplay(value); });
}

void QueuedReceivers::secondaryDisplay(const QString& text)
{
    hand([text](RunReceivers& r) { r.secondaryDisplay(text); });
}

void QueuedReceivers::storeSample(double primary, std::optional<double> second)
{
    SampleStoring* storing = session_ ? session_->storing.get() : nullptr;
    if (!storing) {
        // Without a storing side the target receives the plain sample, and facts_ stays until the
        // next readingTaken overwrites it.
        hand([primary, second](RunReceivers& r) { r.storeSample(primary, second); });
        return;
    }
    // Stored first, shown after: what the windows list is on disk.
    CoreContext& ctx = session_->ctx;
    // The exchange empties facts_, so one reading's time and units can never be used for the next,
    // even if record throws. The fallback serves a sample that came without readingTaken.
    const ReadingFacts facts = std::exchange(facts_, std::nullopt)
                                   .value_or(ReadingFacts{session_->flags.LastReadTime, ctx.clock->now(),
                                                          ctx.Meter.sUnitPrimary, ctx.Meter.sUnitSecond});
    const Reading reading{primary, second, facts.unitPrimary, facts.unitSecond, facts.readTime, facts.when};
    SampleStoring::Recorded recorded = storing->record(reading);
    // The target gets recorded in place of storeSample; one that does not override it ends up in
    // storeSample through the base class.
    hand([reading, recorded = std::move(recorded)](RunReceivers& r) { r.recorded(reading, recorded); });
}

void QueuedReceivers::analogMeter(const QString& valueText)
{
    hand([valueText](RunReceivers& r) { r.analogMeter(valueText); });
}

void QueuedReceivers::graph(const QString& valueText)
{
    hand([valueText](RunReceivers& r) { r.graph(valueText); });
}

void QueuedReceivers::triggerInterval(const QString& text)
{
    hand([text](RunReceivers& r) { r.triggerInterval(text); });
}

void QueuedReceivers::runStarted(const QString& timerSample, const QString& startTime)
{
    if (SampleStoring* storing = session_ ? session_->storing.get() : nullptr) {
        // The sample table takes the run's interval, and its start time when the trace has
        // none (cleared, not taken up from a record): so does its storing side, before the run's
        // first reading.
        storing->intervalText = timerSample;
        // A second run into the same trace finds a valid start time and changes only the interval.
        if (!storing->recorder.startTime.isValid() && !storing->recorder.resumedAt)
            storing->recorder.startTime = TimeText::parseDateTime(startTime);
    }
    hand([timerSample, startTime](RunReceivers& r) { r.runStarted(timerSample, startTime); });
}

void QueuedReceivers::runStopped(const QString& endTime)
{
    // The storing side is not told of the end; only the target gets the end time.
    hand([endTime](RunReceivers& r) { r.runStopped(endTime); });
}
