#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The window thread's longest stall: the largest gap between two handled ticks of a 5 ms timer
// while the event loop runs.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = double(since_.nsecsElapsed()) / 1e6;
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        longest_ = 0.0;
        since_.start();
        last_ = 0.0;
        timer_.start();
    }
    // The longest stall so far, the probe still running.
    double longest() const { return longest_; }
    double stop()
    {
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double last_ = 0.0;
    double longest_ = 0.0;
};
