#pragma once

#include "acquisition/run/SamplingRun.h"
#include "records/data/SampleClassifier.h"
#include "records/data/SampleRecorder.h"

#include <QString>

#include <optional>

struct CoreContext;
class TraceStore;

// Receivers that keep a run's readings in the working trace, as the sample table does for the
// window program: each reading goes through a SampleRecorder into the store, with the meter's
// units, the time of the reading and the run's sampling interval. Displays are not there and
// their calls do nothing; a program without windows overrides what it wants to show.
class StoreReceivers : public RunReceivers {
public:
    StoreReceivers(CoreContext& ctx, TraceStore& store);

    void connection(bool) override {}
    void communicationError() override {}
    void timeDisplay(const QDateTime&) override {}
    void changeBase(double) override {}
    void primaryDisplay(double) override {}
    void secondaryDisplay(const QString&) override {}
    void storeSample(double primary, std::optional<double> second) override;
    void analogMeter(const QString&) override {}
    void graph(const QString&) override {}
    void triggerInterval(const QString&) override {}
    void runStarted(const QString& timerSample, const QString& startTime) override;
    void runStopped(const QString&) override {}

    // What happened to each reading handed to storeSample: stored (with its row), skipped by the
    // match conditions, or not written.
    virtual void stored(const SampleRecorder::Outcome&) {}

    SampleRecorder recorder;
    SampleConditions conditions;                // the status bar's limits and math; none by default
    QString intervalText = QStringLiteral("1"); // the run's sampling interval

private:
    CoreContext& ctx_;
};
