#pragma once

#include <QDateTime>
#include <QElapsedTimer>

// The two clocks of the program: the wall clock for the times people read, and a monotonic one
// for intervals (it never runs back at midnight or when the system time is set). Tests hand the
// program a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Seconds since an arbitrary fixed start, never decreasing.
    virtual double monotonicSeconds() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { timer_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    double monotonicSeconds() const override { return double(timer_.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer timer_;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0)))
        : start_(std::move(start))
    {
    }
    QDateTime now() const override { return start_.addMSecs(qint64(seconds_ * 1000.0)); }
    double monotonicSeconds() const override { return seconds_; }
    void advance(double seconds) { seconds_ += seconds; }

private:
    QDateTime start_;
    double seconds_ = 0.0;
};
