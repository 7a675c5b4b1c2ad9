#include "acquisition/run/StoreReceivers.h"

#include "common/TimeText.h"
#include "core/CoreContext.h"

StoreReceivers::StoreReceivers(CoreContext& ctx, TraceStore& store)
    : recorder(store)
    , ctx_(ctx)
{
}

void StoreReceivers::storeSample(double primary, std::optional<double> second)
{
    // A reading without a second number stores none, not the last one another function gave.
    const Reading reading{
        primary,           second,           ctx_.Meter.sUnitPrimary, ctx_.Meter.sUnitSecond,
        ctx_.LastReadTime, ctx_.clock->now()};
    stored(recorder.record(reading, conditions, intervalText));
}

void StoreReceivers::runStarted(const QString& timerSample, const QString& startTime)
{
    intervalText = timerSample;
    // A trace keeps the start time of its first run, as the sample table's start box does.
    if (!recorder.startTime.isValid())
        recorder.startTime = TimeText::parseDateTime(startTime);
}
