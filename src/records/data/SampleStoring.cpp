#include "records/data/SampleStoring.h"

#include <algorithm>

SampleStoring::SampleStoring(const QString& connection)
    : store(connection)
{
}

bool SampleStoring::readEnd()
{
    QSqlError error;
    const std::optional<TraceEnd> last = store.last(&error);
    if (last)
        recorder.resume(*last);
    traceUnread = error.isValid();
    return !traceUnread;
}

SampleStoring::Recorded SampleStoring::record(const Reading& reading)
{
    Recorded recorded;
    // Samples that wait are the trace's continuation already.
    if (traceUnread && recorder.waitingCount() == 0) {
        recorder.reset();
        if (!readEnd()) {
            recorded.outcome = recorder.queueState();
            recorded.traceUnread = true;
            return recorded;
        }
        recorded.traceTakenUp = true;
    }
    recorded.outcome = recorder.record(reading, conditions, intervalText);
    return recorded;
}

void SampleStoring::followListing(bool listed)
{
    QSqlError error;
    const std::optional<qint64> max = listed ? store.maxSeqNo(&error) : std::nullopt;
    recorder.nextSeqNo = std::max(max ? *max + 1 : 0, recorder.waitingEnd());
    // Unread rows may be there: a SeqNo counted from 0 would meet them once they can be read.
    traceUnread = !listed || error.isValid();
}

SampleStoring::Ended SampleStoring::settle(int lastTryMs, const QString& folder,
                                           const std::function<QDateTime()>& now)
{
    Ended ended;
    ended.settled = recorder.settle(lastTryMs, folder, now);
    if (lastTryMs <= 0 && ended.settled.left > 0 && ended.settled.file.isEmpty())
        ended.discarded = recorder.discardWaiting();
    ended.state = recorder.queueState();
    return ended;
}

SampleStoring::Cleared SampleStoring::clear(const QString& folder, const std::function<QDateTime()>& now)
{
    Cleared cleared;
    static_cast<Ended&>(cleared) = settle(0, folder, now);
    recorder.matcher.iIntervalCount = 0;
    cleared.ok = store.clear(&cleared.error);
    recorder.reset();
    // After a failed clearing the SeqNo counter goes on after the largest stored one, so no later
    // insert meets an old row.
    followListing(true);
    cleared.state = recorder.queueState();
    return cleared;
}

SampleStoring::Ended SampleStoring::takeUp(const QString& folder, const std::function<QDateTime()>& now)
{
    Ended ended = settle(0, folder, now);
    recorder.reset();
    readEnd();
    ended.state = recorder.queueState();
    return ended;
}
