#pragma once

#include "acquisition/run/SamplingRun.h"
#include "support/ScriptedIo.h"

#include <QDateTime>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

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
