#pragma once

#include "acquisition/run/SamplingRun.h"
#include "instrument/MeterIo.h"
#include "instrument/virtual/VirtualMeter.h"

#include <QDateTime>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

// An I/O object in front of the in-process virtual meter that can go silent (every read times
// out, as a meter that was switched off or a pulled cable) and can be given the replies of the
// next readings.
class ScriptedIo final : public MeterIo {
public:
    explicit ScriptedIo(const Clock* clock)
        : meter_(clock)
    {
    }

    bool silent = false;
    // Queries still to go unanswered, as a reply that came too late; then the meter answers again.
    int lostReplies = 0;
    // Every command written, without its terminator.
    QStringList written;
    // Replies for coming queries, in order: a command that matches the front entry takes its
    // reply (given without terminator); any other command goes to the virtual meter.
    std::deque<std::pair<QByteArray, QByteArray>> script;
    void answer(const QByteArray& command, const QByteArray& reply) { script.emplace_back(command, reply); }
    int configures = 0;
    int closes = 0;
    bool open = false;

    IoResult configure() override
    {
        ++configures;
        open = true;
        return IoResult::success();
    }
    IoResult write(const QByteArray& text) override
    {
        QByteArray command = text;
        while (command.endsWith('\r') || command.endsWith('\n'))
            command.chop(1);
        pending_.reset();
        written << QString::fromLatin1(command);
        if (silent)
            return IoResult::success();
        if (lostReplies > 0 && command.contains('?')) {
            --lostReplies;
            return IoResult::success();
        }
        if (!script.empty() && script.front().first == command) {
            pending_ = script.front().second + '\n';
            script.pop_front();
        } else {
            pending_ = meter_.execute(command);
        }
        return IoResult::success();
    }
    IoResult read() override
    {
        if (!pending_)
            return IoResult::timedOut(QStringLiteral("no reply"));
        IoResult r = IoResult::success(*pending_);
        pending_.reset();
        return r;
    }
    void discardPendingInput() override {}
    void clearDevice() override {}
    void close() override
    {
        ++closes;
        open = false;
    }
    bool isOpen() const override { return open; }

    VirtualMeter& meter() { return meter_; }

private:
    VirtualMeter meter_;
    std::optional<QByteArray> pending_;
};

// Writes down every call of the run, in order, as short texts ("primary 3.21").
class RecordingReceivers final : public RunReceivers {
public:
    explicit RecordingReceivers(QStringList& log)
        : log_(log)
    {
    }
    // Runs inside the next "Communication Error!" box, as a timer tick can.
    std::function<void()> whileBoxShown;
    // Where the Start key's look and the busy pointer go; not written to the log.
    std::function<void(bool)> onStartKey;
    std::function<void(bool)> onBusy;
    void startKey(bool running) override
    {
        if (onStartKey)
            onStartKey(running);
    }
    void busy(bool on) override
    {
        if (onBusy)
            onBusy(on);
    }
    void connection(bool live) override { log_ << (live ? "LIVE" : "DEAD"); }
    void communicationError() override
    {
        log_ << "Communication Error!";
        // What happens while the box waits for the user; runs once.
        if (auto whileShown = std::exchange(whileBoxShown, {}))
            whileShown();
    }
    void timeDisplay(const QDateTime&) override {}
    void changeBase(double m) override { log_ << "changeBase " + QString::number(m); }
    // Runs inside the next tick, once, after its reading was taken.
    std::function<void()> whileTick;
    void primaryDisplay(double v) override
    {
        log_ << "primary " + QString::number(v);
        if (auto inTick = std::exchange(whileTick, {}))
            inTick();
    }
    void secondaryDisplay(const QString& t) override { log_ << "secondary " + t; }
    void storeSample(double p, std::optional<double> s) override
    {
        log_ << "store " + QString::number(p) + (s ? " " + QString::number(*s) : QString());
    }
    void analogMeter(const QString& t) override { log_ << "analog " + t; }
    void graph(const QString& t) override { log_ << "graph " + t; }
    void triggerInterval(const QString& t) override { log_ << "interval " + t; }
    void runStarted(const QString& timerSample, const QString&) override { log_ << "started " + timerSample; }
    void runStopped(const QString&) override { log_ << "stopped"; }

private:
    QStringList& log_;
};

// How many lines of a recorded log begin with the prefix.
inline int countPrefix(const QStringList& log, const QString& prefix)
{
    int n = 0;
    for (const QString& line : log)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
