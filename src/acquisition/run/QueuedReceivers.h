#pragma once

#include "acquisition/run/SamplingRun.h"

#include <QPointer>

#include <functional>
#include <optional>

class MeterThread;
struct MeterSession;

// Receivers for a run on the meter thread whose results are shown on the home thread: every call
// is handed to target there as a value, in the order the run made it, so each reading keeps its
// fan-out order (display, table, dial, graph). Nothing is called once guard (the object that owns
// target, made on the home thread) is gone. Where the session holds the working trace's storing
// side, each reading is stored here, on the meter thread, and handed over with its outcome.
class QueuedReceivers final : public RunReceivers {
public:
    QueuedReceivers(MeterThread& meter, QPointer<QObject> guard, RunReceivers* target,
                    MeterSession* session = nullptr);

    void startKey(bool running) override;
    void busy(bool on) override;
    void connection(bool live) override;
    void linkAdvice(const QString& text) override;
    void communicationError() override;
    void timeDisplay(const QDateTime& now) override;
    void changeBase(double peakMagnitude) override;
    void primaryDisplay(double value) override;
    void secondaryDisplay(const QString& text) override;
    void readingTaken(const ReadingFacts& facts) override;
    void storeSample(double primary, std::optional<double> second) override;
    void analogMeter(const QString& valueText) override;
    void graph(const QString& valueText) override;
    void triggerInterval(const QString& text) override;
    void runStarted(const QString& timerSample, const QString& startTime) override;
    void runStopped(const QString& endTime) override;

private:
    void hand(std::function<void(RunReceivers&)> call);

    MeterThread& meter_;
    QPointer<QObject> guard_;
    RunReceivers* target_;
    MeterSession* session_;
    std::optional<ReadingFacts> facts_; // of the reading about to be stored
};
