/*
 * Passes a reply straight to the sink when nothing holds it up, else keeps it in a queue that a
 * single-shot timer, set for the front entry, empties.
 */
#include "ReplyQueue.h"

#include <QDateTime>

#include <algorithm>

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

ReplyQueue::ReplyQueue(std::function<void(const QByteArray&)> sink, QObject* parent)
    : QObject(parent)
    , sink_(std::move(sink))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ReplyQueue::deliver);
}

void ReplyQueue::post(QByteArray reply, int delayMs)
{
    if (delayMs <= 0 && pending_.empty()) {
        sink_(reply);
        return;
    }
    qint64 due = nowMs() + std::max(delayMs, 0);
    // With a reply waiting until 500, one posted at 350 without delay also becomes due at 500. Due
    // times thus never fall towards the back, and deliver() need only look at the front.
    if (!pending_.empty())
        due = std::max(due, pending_.back().due);
    pending_.push_back({due, std::move(reply)});
    if (!timer_.isActive())
        timer_.start(int(std::max<qint64>(0, pending_.front().due - nowMs())));
}

void ReplyQueue::clear()
{
    pending_.clear();
    timer_.stop();
}

void ReplyQueue::deliver()
{
    const qint64 now = nowMs();
    while (!pending_.empty() && pending_.front().due <= now) {
        const QByteArray bytes = std::move(pending_.front().bytes);
        // Popped before the sink runs, so a sink that posts or clears meets a consistent queue.
        pending_.pop_front();
        sink_(bytes);
    }
    if (!pending_.empty())
        timer_.start(int(std::max<qint64>(0, pending_.front().due - nowMs())));
}
