#include "core/MeterLink.h"

#include "instrument/clsQTV5710.h"

MeterLink::MeterLink(clsQTV5710& meter)
    : meter_(meter)
{
}

MeterShown MeterLink::shown() const
{
    // On the driver's own thread the copy is the driver itself, so it is never stale.
    return copyOf(meter_);
}

MeterShown MeterLink::copyOf(const clsQTV5710& meter)
{
    return MeterShown{meter.sUnitPrimary, meter.sUnitSecond, meter.Ready, meter.lastIdentity()};
}

void MeterLink::runWaiting(const std::function<void(clsQTV5710&)>& job)
{
    job(meter_);
}

void MeterLink::runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                         std::function<void()> answer)
{
    job(meter_);
    if (receiver)
        answer();
}
