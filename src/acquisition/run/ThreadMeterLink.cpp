#include "acquisition/run/ThreadMeterLink.h"

#include "acquisition/run/MeterThread.h"
#include "core/CoreContext.h"

ThreadMeterLink::ThreadMeterLink(MeterThread& meter)
    : MeterLink(meter.context().Meter)
    , meter_(meter)
{
    // What the driver holds now; the meter thread may already have connected it.
    if (const auto copy =
            meter_.call([](MeterSession& session) { return std::optional{copyOf(session.ctx.Meter)}; }))
        *shown_ = *copy;
}

void ThreadMeterLink::runWaiting(const std::function<void(clsQTV5710&)>& job)
{
    const auto copy = meter_.call([&job](MeterSession& session) {
        job(session.ctx.Meter);
        return std::optional{copyOf(session.ctx.Meter)};
    });
    // Nothing ran once the meter thread ended: the copy stays as it was.
    if (copy)
        *shown_ = *copy;
}

void ThreadMeterLink::runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                               std::function<void()> answer)
{
    // The answer goes through the meter thread's home object, which outlives this link's users;
    // the receiver is looked at only there.
    meter_.ask(
        [job = std::move(job)](MeterSession& session) mutable {
            job(session.ctx.Meter);
            return copyOf(session.ctx.Meter);
        },
        &meter_,
        [shown = shown_, receiver, answer = std::move(answer)](MeterShown copy) {
            *shown = std::move(copy);
            if (receiver)
                answer();
        });
}
