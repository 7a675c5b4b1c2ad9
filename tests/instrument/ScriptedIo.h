#pragma once

#include "common/Clock.h"
#include "instrument/MeterIo.h"
#include "instrument/transport/LineChannel.h"

#include <QByteArrayList>
#include <QIODevice>
#include <QList>

#include <functional>

// An I/O object that answers from a script: each read takes the next prepared result (a time-out
// when none is left). It records every call, so a test sees exactly what the driver sent.
class ScriptedIo : public MeterIo {
    Q_OBJECT

public:
    using MeterIo::MeterIo;

    IoResult configureResult = IoResult::success();
    QList<IoResult> replies;
    QByteArrayList writes;
    QStringList calls; // "configure", "write", "read", "discard", "clear", "close" in order
    ManualClock* clock = nullptr;
    double secondsPerRead = 0.0;
    std::function<void()> duringRead;

    void reply(const QByteArray& text) { replies.append(IoResult::success(text)); }
    void timeOut()
    {
        replies.append(IoResult::timedOut(QStringLiteral("Time-out: no reply within 1000 ms")));
    }

    IoResult configure() override
    {
        calls << QStringLiteral("configure");
        open_ = configureResult.ok();
        return configureResult;
    }
    IoResult write(const QByteArray& text) override
    {
        calls << QStringLiteral("write");
        writes << text;
        return IoResult::success();
    }
    IoResult read() override
    {
        calls << QStringLiteral("read");
        if (clock)
            clock->advance(secondsPerRead);
        if (duringRead)
            duringRead();
        if (replies.isEmpty())
            return IoResult::timedOut(QStringLiteral("Time-out: no reply within 1000 ms"));
        return replies.takeFirst();
    }
    void discardPendingInput() override { calls << QStringLiteral("discard"); }
    void clearDevice() override { calls << QStringLiteral("clear"); }
    void close() override
    {
        calls << QStringLiteral("close");
        open_ = false;
    }
    bool isOpen() const override { return open_; }

private:
    bool open_ = false;
};

// The bytes a meter puts on the line, read through the transports' own LineChannel: each write
// releases the next scripted chunk exactly as given (terminators, blanks, any encoding), so a test
// sees how the driver reads every reply form a meter may use.
class RawLineIo : public MeterIo {
    Q_OBJECT

public:
    QByteArrayList chunks; // one per write, in order; none left means the meter stays silent

    RawLineIo()
        : channel_(&line_, [] { return QString(); })
    {
        line_.open(QIODevice::ReadWrite);
    }

    IoResult configure() override { return IoResult::success(); }
    IoResult write(const QByteArray&) override
    {
        if (!chunks.isEmpty())
            line_.pending += chunks.takeFirst();
        return IoResult::success();
    }
    IoResult read() override { return channel_.readLine(50); }
    void discardPendingInput() override { channel_.discard(); }
    void clearDevice() override { channel_.discard(); }
    void close() override {}
    bool isOpen() const override { return true; }

private:
    class Line : public QIODevice {
    public:
        QByteArray pending;
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

    protected:
        qint64 readData(char* data, qint64 max) override
        {
            const qint64 n = qMin<qint64>(max, pending.size());
            std::copy_n(pending.constData(), n, data);
            pending.remove(0, n);
            return n;
        }
        qint64 writeData(const char*, qint64 size) override { return size; }
    };

    Line line_;
    LineChannel channel_;
};
