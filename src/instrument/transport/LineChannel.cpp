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
    if (device_->write(data) != data.size())
        return IoResult::failed(device_->errorString());
    const QDeadlineTimer deadline(timeoutMs);
    while (device_->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return IoResult::timedOut(QStringLiteral("Time-out: write not done within %1 ms").arg(timeoutMs));
        if (!device_->waitForBytesWritten(int(deadline.remainingTime()))) {
            const QString why = broken_();
            if (!why.isEmpty())
                return IoResult::failed(why);
        }
    }
    return IoResult::success();
}

IoResult LineChannel::readLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (device_->isOpen())
            buffer_ += device_->readAll();
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            QByteArray line = buffer_.left(end + 1);
            buffer_.remove(0, end + 1);
            if (line.endsWith("\r\n"))
                line.remove(line.size() - 2, 1);
            if (!isPlainReply(line))
                return IoResult::failed(QStringLiteral("Garbled reply (not text)"));
            return IoResult::success(std::move(line));
        }
        if (!device_->isOpen())
            return IoResult::failed(QStringLiteral("Device is not open"));
        if (deadline.hasExpired()) {
            const QString why = broken_();
            if (!why.isEmpty())
                return IoResult::failed(why);
            // What came without its line feed is no reply; it must not prefix the next one.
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

void LineChannel::discard()
{
    buffer_.clear();
    if (device_->isOpen())
        device_->readAll();
}

bool isPlainReply(const QByteArray& line)
{
    const qsizetype body = line.endsWith('\n') ? line.size() - 1 : line.size();
    for (qsizetype i = 0; i < body; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c > 0x7E)
            return false;
    }
    return true;
}
