#pragma once

// The process-wide state that needs no window: the meter, the settings, the clocks, the open
// database and the run's flags. The window program extends it (AppContext); the logger without a
// window uses it as it is. Made once by main() (or a test) and handed on by reference.
//
// Threads: the folder, the clocks, io, demo and the settings are set before a meter thread starts
// and only read after. While a MeterThread runs on this context, Meter, dbConnection (the
// connection that thread opened) and the run's fields below belong to the meter thread; the other
// side keeps copies of what it shows and asks the meter thread for the rest.

#include "common/Clock.h"
#include "core/MeterLink.h"
#include "core/OperationSettings.h"
#include "instrument/IoConfig.h"
#include "instrument/clsQTV5710.h"

#include <QString>

#include <optional>

struct CoreContext {
    CoreContext() = default;
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;
    virtual ~CoreContext() = default;

    // The application folder: where the operation file, QTV-5170.ini, the database and the
    // execution log live.
    QString appFolder;

    // Clocks; tests replace them with a ManualClock.
    Clock* clock = &systemClock;
    SystemClock systemClock;

    // The port table and GPIB interface of QTV-5170.ini.
    IoConfig io;

    // The instrument driver: the meter thread's while one runs (moved onto it), else the window
    // thread's.
    clsQTV5710 Meter;

    // How the windows reach the meter: every window asks through this link and never uses Meter
    // itself, so that the driver can live on a thread of its own. Until a meter thread's link is
    // set here, the jobs run at once with Meter.
    MeterLink directLink{Meter};
    MeterLink* meterLink = &directLink;

    OperationSettings operationSettings;

    // Name of the open Qt SQL connection to QTV5170.db (QSqlDatabase::database(dbConnection)).
    QString dbConnection;

    // ---- the run's: the meter thread's while one runs ----
    bool bRunning = false;     // a continuous run is on
    bool bTransmitLog = false; // write the execution log at quit
    bool bInTick = false;      // a sampling tick is talking to the meter
    double LastReadTime = 0.0; // monotonic seconds just after the last reading
    double LastOneShotTime = 0.0;
    bool demo = false; // started with --demo: the virtual meter, stored settings untouched

    // The limits last accepted: sent to the meter and drawn on the graph (none = no limit). The
    // samples are classified against these, not against what a limit box happens to hold.
    std::optional<double> acceptedLimHigh;
    std::optional<double> acceptedLimLow;

    // Where the operation file etc. live.
    QString operationFile() const { return appFolder + QStringLiteral("/QTV-5170.Log"); }
    QString iniFile() const { return appFolder + QStringLiteral("/QTV-5170.ini"); }
    QString databaseFile() const { return appFolder + QStringLiteral("/QTV5170.db"); }
    QString executionLogFile() const { return appFolder + QStringLiteral("/QTV_5170_Exection.log"); }
};
