#include "acquisition/run/QueuedReceivers.h"

#include "acquisition/run/MeterThread.h"

#include <QDateTime>

QueuedReceivers::QueuedReceivers(MeterThread& meter, QPointer<QObject> guard, RunReceivers* target)
    : meter_(meter)
    , guard_(std::move(guard))
    , target_(target)
{
}

void QueuedReceivers::hand(std::function<void(RunReceivers&)> call)
{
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
    hand([primary, second](RunReceivers& r) { r.storeSample(primary, second); });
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
    hand([timerSample, startTime](RunReceivers& r) { r.runStarted(timerSample, startTime); });
}

void QueuedReceivers::runStopped(const QString& endTime)
{
    hand([endTime](RunReceivers& r) { r.runStopped(endTime); });
}
