/*
 * Hands work on the sample table's storing side over to the meter thread. open() makes that side
 * in the thread's session, and both run methods look it up there for each job, so no pointer to it
 * is kept on the caller's side. runWaiting holds the caller until the job is done; runLater only
 * queues the job, and its answer comes back later.
 */
#include "acquisition/run/ThreadSampleStoringLink.h"

#include "acquisition/run/MeterThread.h"

ThreadSampleStoringLink::ThreadSampleStoringLink(MeterThread& meter)
    : meter_(meter)
{
}

std::unique_ptr<ThreadSampleStoringLink>
ThreadSampleStoringLink::open(MeterThread& meter, const QString& connection, QString* why)
{
    const QString reason = meter.call([connection](MeterSession& session) {
        QString failed = session.openDatabase(connection);
        if (failed.isEmpty())
            session.storing = std::make_unique<SampleStoring>(connection);
        return failed;
    });
    // An empty reason is also what call() gives when the thread has ended and nothing ran, so
    // running() is asked as well.
    if (!reason.isEmpty() || !meter.running()) {
        if (why)
            *why = reason;
        return nullptr;
    }
    return std::unique_ptr<ThreadSampleStoringLink>(new ThreadSampleStoringLink(meter));
}

void ThreadSampleStoringLink::runWaiting(const std::function<void(SampleStoring&)>& job)
{
    meter_.call([&job](MeterSession& session) {
        if (session.storing)
            job(*session.storing);
    });
}

void ThreadSampleStoringLink::runLater(std::function<void(SampleStoring&)> job, QPointer<QObject> receiver,
                                       std::function<void()> answer)
{
    // Nothing is answered once the storing side is gone (the meter thread ended).
    meter_.ask(
        [job = std::move(job)](MeterSession& session) mutable {
            if (!session.storing)
                return false;
            job(*session.storing);
            return true;
        },
        &meter_,
        [receiver, answer = std::move(answer)](bool ran) {
            if (ran && receiver && answer)
                answer();
        });
}
