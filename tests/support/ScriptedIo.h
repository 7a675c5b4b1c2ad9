#pragma once

#include "common/Clock.h"
#include "instrument/MeterIo.h"
#include "instrument/virtual/VirtualMeter.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The tests' scripted I/O object, at the hardware edge where a fake belongs. Two ways to use it:
//  - ScriptedIo(): each read takes the next of `replies` (a time-out when none is left), whatever
//    was written.
//  - ScriptedIo(clock): in front of an in-process virtual meter. A write goes to the meter unless
//    the front entry of `script` names the command (its reply is given instead), `lose` names it or
//    `lostReplies` is above 0 for a query (no reply, as one that came too late), or the meter is
//    `silent` (switched off, a pulled cable).
// Either way every call is written down in order, so a test sees exactly what the driver did.
class ScriptedIo : public MeterIo {
public:
    ScriptedIo() = default;
    explicit ScriptedIo(const Clock* meterClock)
        : meter_(std::make_unique<VirtualMeter>(meterClock))
    {
    }

    // ---- what the test prepares ----
    IoResult configureResult = IoResult::success();
    // Without a meter: the results of the coming reads, in turn.
    QList<IoResult> replies;
    void reply(const QByteArray& text) { replies.append(IoResult::success(text)); }
    void timeOut() { replies.append(timedOut()); }
    // With a meter: replies for coming commands (given without terminator), in order.
    std::deque<std::pair<QByteArray, QByteArray>> script;
    void answer(const QByteArray& command, const QByteArray& reply) { script.emplace_back(command, reply); }
    bool silent = false;
    int lostReplies = 0;
    QByteArray lose; // a query whose reply never comes
    // Time that passes during each read, and what happens meanwhile.
    ManualClock* clock = nullptr;
    double secondsPerRead = 0.0;
    std::function<void()> duringRead;

    // ---- what it saw ----
    QByteArrayList writes; // as written, terminator included
    QStringList written;   // each command without its terminator
    QStringList calls;     // "configure", "write", "read", "discard", "clear", "close" in order
    int configures = 0;
    int closes = 0;

    VirtualMeter& meter() { return *meter_; }

    IoResult configure() override
    {
        calls << QStringLiteral("configure");
        ++configures;
        open_ = configureResult.ok();
        return configureResult;
    }
    IoResult write(const QByteArray& text) override
    {
        calls << QStringLiteral("write");
        writes << text;
        QByteArray command = text;
        while (command.endsWith('\r') || command.endsWith('\n'))
            command.chop(1);
        written << QString::fromLatin1(command);
        pending_.reset();
        if (!meter_ || silent || (!lose.isEmpty() && command == lose))
            return IoResult::success();
        if (lostReplies > 0 && command.contains('?')) {
            --lostReplies;
            return IoResult::success();
        }
        if (!script.empty() && script.front().first == command) {
            pending_ = script.front().second + '\n';
            script.pop_front();
        } else {
            pending_ = meter_->execute(command);
        }
        return IoResult::success();
    }
    IoResult read() override
    {
        calls << QStringLiteral("read");
        if (clock)
            clock->advance(secondsPerRead);
        if (duringRead)
            duringRead();
        if (!meter_) {
            if (replies.isEmpty())
                return timedOut();
            return replies.takeFirst();
        }
        if (!pending_)
            return timedOut();
        IoResult r = IoResult::success(*pending_);
        pending_.reset();
        return r;
    }
    void discardPendingInput() override { calls << QStringLiteral("discard"); }
    void clearDevice() override
    {
        calls << QStringLiteral("clear");
        pending_.reset();
    }
    void close() override
    {
        calls << QStringLiteral("close");
        ++closes;
        open_ = false;
    }
    bool isOpen() const override { return open_; }

private:
    static IoResult timedOut()
    {
        return IoResult::timedOut(QStringLiteral("Time-out: no reply within 1000 ms"));
    }

    std::unique_ptr<VirtualMeter> meter_;
    std::optional<QByteArray> pending_;
    bool open_ = false;
};
