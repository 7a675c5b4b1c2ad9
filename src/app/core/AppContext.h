#pragma once

// The process-wide state: made once by main() (or by a test) and handed to every window by
// reference. Nothing else in the program is global.

#include "app/core/FileDialogs.h"
#include "app/core/MessageBoxes.h"
#include "app/core/OperationSettings.h"
#include "common/Clock.h"
#include "instrument/IoConfig.h"
#include "instrument/clsQTV5710.h"

#include <QString>

#include <memory>

class frmDataTable;
class frmGraphicRecord;
class frmANALOGMETER;
class frmDIGITALMETERMaster;
class frmQTV5170;
class frmState;
class frmSetting;
class mdiMain;

struct AppContext {
    // The application folder: where the operation file, QTV-5170.ini, the database and the
    // execution log live.
    QString appFolder;

    // Clocks; tests replace them with a ManualClock.
    Clock* clock = &systemClock;
    SystemClock systemClock;

    // The port table and GPIB interface of QTV-5170.ini.
    IoConfig io;

    // The instrument driver, shared by every window.
    clsQTV5710 Meter;

    OperationSettings operationSettings;

    // Name of the open Qt SQL connection to QTV5170.db (QSqlDatabase::database(dbConnection)).
    QString dbConnection;

    bool bRunning = false;     // a continuous run is on
    bool bTransmitLog = false; // write the execution log at quit
    double LastReadTime = 0.0; // monotonic seconds just after the last reading
    double LastOneShotTime = 0.0;
    bool demo = false; // started with --demo: the virtual meter, stored settings untouched

    // Every message box and file dialog goes through these; tests set their answers.
    MessageBoxes messageBoxes;
    FileDialogs fileDialogs;

    // The loaded windows (not owned; mdiMain sets them as it loads them, nullptr until then).
    mdiMain* main = nullptr;
    frmDataTable* dataTable = nullptr;
    frmGraphicRecord* graph = nullptr;
    frmANALOGMETER* analogMeter = nullptr;
    frmDIGITALMETERMaster* digitalMeter = nullptr;
    frmQTV5170* frontPanel = nullptr;
    frmState* state = nullptr;
    frmSetting* setting = nullptr;

    // Where the operation file etc. live.
    QString operationFile() const { return appFolder + QStringLiteral("/QTV-5170.Log"); }
    QString iniFile() const { return appFolder + QStringLiteral("/QTV-5170.ini"); }
    QString databaseFile() const { return appFolder + QStringLiteral("/QTV5170.db"); }
    QString executionLogFile() const { return appFolder + QStringLiteral("/QTV_5170_Exection.log"); }
};
