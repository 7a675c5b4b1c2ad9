/*
 * Cuts the byte stream of a serial port or socket into reply lines. Arriving bytes collect in
 * buffer_, from which takeLine removes one line at a time, so bytes after a terminator wait for
 * the next readLine. Waiting is bounded by deadlines, and a wait that brings nothing asks broken_
 * whether the device failed. The discard and drain methods empty the same buffer along with what
 * the device holds.
 */
#include "instrument/transport/LineChannel.h"

#include <QDeadlineTimer>
#include <QIODevice>

LineChannel::LineChannel(QIODevice* device, std::function<QString()> broken)
    : device_(device)
    , broken_(std::move(broken))
{
}

IoResult LineChannel::write(const QByteArray& data, int timeoutMs)
{
    if (!device_->isOpen())
        return IoResult::failed(QStringLiteral("Device is not open"));
    // The device may only queue the data here; the loop below waits until it has really gone out.
    if (device_->write(data) != data.size())
        return IoResult::failed(device_->errorString());
    const QDeadlineTimer deadline(timeoutMs);
    while (device_->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return IoResult::timedOut(QStringLiteral("Time-out: write not done within %1 ms").arg(timeoutMs));
        if (!device_->waitForBytesWritten(int(deadline.remainingTime()))) {
            // An empty reason means the wait merely ran out, so the loop goes on until the
            // deadline decides.
            const QString why = broken_();
            if (!why.isEmpty())
                return IoResult::failed(why);
        }
    }
    return IoResult::success();
}

// Takes the first non-empty line out of the buffer, or returns nothing and leaves an unfinished
// one there. From "\r\n 1.5 \r\n2" it skips the empty line, returns "1.5\n" and keeps "2".
std::optional<QByteArray> LineChannel::takeLine()
{
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < buffer_.size(); ++i) {
            if (buffer_[i] == '\n' || buffer_[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end < 0)
            return std::nullopt;
        // CR LF, LF or CR alone ends a reply. A CR LF split between two reads leaves its LF as an
        // empty line, which is skipped like every empty line: no reply is empty.
        qsizetype next = end + 1;
        if (buffer_[end] == '\r' && next < buffer_.size() && buffer_[next] == '\n')
            ++next;
        QByteArray line = buffer_.left(end).trimmed();
        buffer_.remove(0, next);
        if (!line.isEmpty())
            return line + '\n';
    }
}

IoResult LineChannel::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Reading comes before the checks below, so a line that has already arrived is delivered
        // even with a time-out of 0 or after the device closed.
        if (device_->isOpen())
            buffer_ += device_->readAll();
        if (std::optional<QByteArray> line = takeLine()) {
            // The garbled line has already left the buffer, so the next read starts at the line
            // after it.
            if (!isPlainReply(*line))
                return IoResult::failed(QStringLiteral("Garbled reply (not text)"));
            return IoResult::success(std::move(*line));
        }
        if (!device_->isOpen())
            return IoResult::failed(QStringLiteral("Device is not open"));
        if (deadline.hasExpired()) {
            const QString why = broken_();
            if (!why.isEmpty())
                return IoResult::failed(why);
            // What came without its terminator is no reply; it must not prefix the next one.
            buffer_.clear();
            return IoResult::timedOut(QStringLiteral("Time-out: no reply within %1 ms").arg(timeoutMs));
        }
        if (!device_->waitForReadyRead(int(deadline.remainingTime()))) {
            const QString why = broken_();
            if (!why.isEmpty())
                return IoResult::failed(why);
        }
    }
}

int LineChannel::drainUntilQuiet(int quietMs, int limitMs)
{
    int dropped = int(buffer_.size());
    buffer_.clear();
    const QDeadlineTimer limit(limitMs);
    while (device_->isOpen() && !limit.hasExpired()) {
        const QByteArray late = device_->readAll();
        dropped += int(late.size());
        // Each arrival starts the quiet period anew; only limitMs bounds the total.
        if (!late.isEmpty())
            continue;
        // With quietMs at 100 and 30 ms left of the limit, it waits 30.
        const int wait = int(qMin<qint64>(quietMs, limit.remainingTime()));
        if (!device_->waitForReadyRead(wait) && device_->bytesAvailable() == 0)
            break;
    }
    return dropped;
}

void LineChannel::discard()
{
    buffer_.clear();
    if (device_->isOpen())
        device_->readAll();
}

QByteArrayList LineChannel::discardLines()
{
    if (device_->isOpen())
        buffer_ += device_->readAll();
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= buffer_.size(); ++i) {
        // The extra round at the buffer's end picks up a last part without terminator. CR LF
        // yields an empty piece between its two bytes, which is dropped.
        if (i == buffer_.size() || buffer_[i] == '\n' || buffer_[i] == '\r') {
            const QByteArray line = buffer_.sliced(start, i - start).trimmed();
            if (!line.isEmpty())
                lines << line;
            start = i + 1;
        }
    }
    buffer_.clear();
    return lines;
}

bool isPlainReply(const QByteArray& line)
{
    // Only one final line feed is exempt; a carriage return before it counts as a control byte.
    const qsizetype body = line.endsWith('\n') ? line.size() - 1 : line.size();
    for (qsizetype i = 0; i < body; ++i) {
        // Bytes above ASCII are a meter's units and signs ("µ", "Ω") and stay; control bytes
        // inside a line do not belong in any reply.
        const auto c = static_cast<unsigned char>(line[i]);
        // The unsigned value matters: as a signed char, a byte above 0x7F would be negative and
        // fail the first test.
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    }
    return true;
}
