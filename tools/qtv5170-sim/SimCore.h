#pragma once

#include "SimOptions.h"
#include "instrument/virtual/VirtualMeter.h"

#include <QByteArray>
#include <QFile>

#include <optional>
#include <random>

class ReplyQueue;

// What every link of the program shares: the meter, the command log, and the fault plan that
// decides what becomes of each reply.
class SimCore {
public:
    explicit SimCore(const SimOptions& options);

    // Opens the log file when one was asked for.
    bool openLog(QString* error);
    // Appends one received line (meter or ++ command) to the log, at once.
    void logLine(const QByteArray& line);

    // Runs one meter command and posts its reply, if it has one and the faults let it through.
    void handleMeterCommand(const QByteArray& command, ReplyQueue& replies);

    bool toggleSilent();
    // Switches the meter off (true) or back on in its power-on state (false returned).
    bool togglePower();
    const SimOptions& options() const { return options_; }
    VirtualMeter& meter() { return meter_; }

private:
    bool draw(double p);
    QByteArray garble(QByteArray reply);

    SimOptions options_;
    VirtualMeter meter_;
    QFile log_;
    std::mt19937 random_;
    std::mt19937 garbleRandom_;
    long long meterCommands_ = 0;
    bool silent_ = false;
    bool poweredOff_ = false;
};
