#pragma once

#include "core/MeterLink.h"

#include <memory>

class MeterThread;

// The link of the windows onto the meter thread: jobs run there, in the order asked, and each
// answer brings back a copy of what the windows show of the meter, so that the home side never
// reads the driver. Made and used on the home thread. The copy is shared with the answers still
// on their way, so the link may go before the meter thread has stopped.
class ThreadMeterLink final : public MeterLink {
public:
    explicit ThreadMeterLink(MeterThread& meter);

    MeterShown shown() const override { return *shown_; }

private:
    void runWaiting(const std::function<void(clsQTV5710&)>& job) override;
    void runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                  std::function<void()> answer) override;

    MeterThread& meter_;
    std::shared_ptr<MeterShown> shown_ = std::make_shared<MeterShown>();
};
