#pragma once

// The window program's process-wide state: CoreContext plus the message-box and file-dialog seams
// and the loaded windows. Nothing else in the program is global.

#include "core/CoreContext.h"
#include "coreui/FileDialogs.h"
#include "coreui/MessageBoxes.h"

#include <functional>

class frmDataTable;
class frmGraphicRecord;
class frmANALOGMETER;
class frmDIGITALMETERMaster;
class frmQTV5170;
class frmState;
class frmSetting;
class TraceRecordFrame;
class mdiMain;
class RecordJobs;
class BenchTelemetry;
class MeterThread;

struct AppContext : CoreContext {
    // Every message box and file dialog goes through these; tests set their answers.
    MessageBoxes messageBoxes;
    FileDialogs fileDialogs;

    // Says what a key has done ("Saved as record 12."), without a box to answer: the frame shows
    // it in its status bar. Unset (no frame), nothing is said.
    std::function<void(const QString&)> tell;
    void told(const QString& text) const
    {
        if (tell)
            tell(text);
    }

    // The loaded windows (not owned; mdiMain sets them as it loads them, nullptr until then).
    mdiMain* main = nullptr;
    frmDataTable* dataTable = nullptr;
    frmGraphicRecord* graph = nullptr;
    frmANALOGMETER* analogMeter = nullptr;
    frmDIGITALMETERMaster* digitalMeter = nullptr;
    frmQTV5170* frontPanel = nullptr;
    frmState* state = nullptr;
    frmSetting* setting = nullptr;
    // The front panel's embedded "Trace Record" frame (its widget is the panel's Frame1).
    TraceRecordFrame* traceRecords = nullptr;
    // The record-job worker (save, load, export off the window thread); made by mdiMain, or by the
    // first window that starts a job when there is no frame.
    RecordJobs* recordJobs = nullptr;
    // The bench as others see it (MQTT, alarms); mdiMain owns it, nullptr until loaded.
    BenchTelemetry* telemetry = nullptr;

    // The program's meter thread, where the driver, its I/O objects and the sampling run live
    // (not owned). Null when the driver stays on the window thread (window tests), where
    // ctx.meterLink runs every job at once.
    MeterThread* meterThread = nullptr;
    // Why the link is down and what to do, as the meter's side last told it (the status bar's DEAD
    // tool tip, "Communication Error!"); the windows never ask the driver for it.
    QString linkAdviceShown;
};
