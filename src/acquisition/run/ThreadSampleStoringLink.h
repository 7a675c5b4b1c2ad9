#pragma once

#include "records/data/SampleStoring.h"

#include <QString>

#include <memory>

class MeterThread;

// The sample table's link onto its storing side on the meter thread, where the run stores each
// reading as it takes it: jobs run there in turn with the readings, answers come back as values.
class ThreadSampleStoringLink final : public SampleStoringLink {
public:
    // Opens the database on the meter thread under connection and makes the storing side there;
    // null, with the reason in *why, when the database does not open there.
    static std::unique_ptr<ThreadSampleStoringLink> open(MeterThread& meter, const QString& connection,
                                                         QString* why);

private:
    explicit ThreadSampleStoringLink(MeterThread& meter);
    void runWaiting(const std::function<void(SampleStoring&)>& job) override;
    void runLater(std::function<void(SampleStoring&)> job, QPointer<QObject> receiver,
                  std::function<void()> answer) override;

    MeterThread& meter_;
};
