#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line of qtv5170-sim.
struct SimOptions {
    QString ptyLink;          // --pty LINK: empty for none
    int tcpPort = -1;         // --tcp PORT: -1 for none, 0 picks a free port
    int rawTcpPort = -1;      // --raw-tcp PORT: the meter on a plain socket, as --tcp
    int gpibAddress = 4;      // --gpib-address N
    QString logPath;          // --log FILE
    unsigned seed = 1;        // --seed N: readings and fault draws
    bool scpiDialect = false; // --dialect scpi (else native)
    QString identity;         // --idn TEXT: empty for the meter's own

    double silentP = 0;     // --fault-silent P
    int silentAfter = 0;    // --silent-after N (0: off)
    int silentFor = 0;      // --silent-for N (0: for good)
    int lateMs = 0;         // --fault-late MS
    double lateP = 1;       // --fault-late-p P
    double garbleP = 0;     // --fault-garble P
    int hangupAfter = 0;    // --hangup-after N (0: off)
    int hangupDownMs = 500; // --hangup-down MS

    // Parses the arguments (program name first). On an error returns nullopt and sets error;
    // --help and --version print and exit from inside, as QCommandLineParser does.
    static std::optional<SimOptions> parse(const QStringList& arguments, QString* error);
};
