#pragma once

// How a window reaches the meter: it never touches the driver itself but hands a job to run where
// the driver lives (`call`), and reads what it shows of the meter from a copy (`shown`). The link
// made with the context runs jobs at once on the caller's thread, where the driver lives while no
// meter thread holds it; one that hands the jobs to the meter thread takes its place later without
// a change to any window.

#include "core/AskLink.h"

#include <QString>

#include <functional>

class clsQTV5710;
class QObject;

// What the windows show of the meter without asking it.
struct MeterShown {
    QString unitPrimary;
    QString unitSecond;
    bool ready = false;
    QString identity; // the meter's last identification reply
};

class MeterLink : public AskLink<clsQTV5710> {
public:
    explicit MeterLink(clsQTV5710& meter);

    // The units, readiness and identity as the driver had them after its last job or reading.
    virtual MeterShown shown() const;

    // The copy taken on the driver's side.
    static MeterShown copyOf(const clsQTV5710& meter);

protected:
    // This link runs both at once, on the caller's thread.
    void runWaiting(const std::function<void(clsQTV5710&)>& job) override;
    void runLater(std::function<void(clsQTV5710&)> job, QPointer<QObject> receiver,
                  std::function<void()> answer) override;

    clsQTV5710& meter_;
};
