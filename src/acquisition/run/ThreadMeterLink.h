#pragma once

#include "core/MeterLink.h"

class MeterThread;

// The link of the windows onto the meter thread: jobs run there, in the order asked, and each
// answer brings back a copy of what the windows show of the meter, so that the home side never
// reads the driver. Made and used on the home thread; it goes after the meter thread has stopped,
// whose last answers still write its copy.
class ThreadMeterLink final : public MeterLink {
public:
    explicit ThreadMeterLink(MeterThread& meter);

    MeterShown shown() const override { return shown_; }

private:
    void runWaiting(const std::function<void(clsQTV5710&)>& job) override;
    void runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                  std::function<void()> answer) override;

    MeterThread& meter_;
    MeterShown shown_;
};
