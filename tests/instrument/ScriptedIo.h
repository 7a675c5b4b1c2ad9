#pragma once

#include "common/Clock.h"
#include "instrument/MeterIo.h"

#include <QByteArrayList>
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
