#pragma once

#include "core/OperationSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

struct AppContext;
struct OperationSettings;

// The routines that move the operation settings between the front panel, the record and the
// operation file. Each window they touch is skipped when it is not loaded.

// Ranges of the front panel and the status bar's function name into the record.
void GatherOperation(AppContext& ctx);

// Gathers and writes the record to the operation file. In a --demo run nothing is written.
// Returns the reason when the file could not be written (also printed as a warning), else empty.
QString SaveOperation(AppContext& ctx);

// When the operation file exists: reads it into the record and applies it. Returns whether it
// did (the record was applied).
bool LoadOperation(AppContext& ctx);

// Applies the record to the driver, the front panel's ranges, the sample table and the status bar.
// The first time in a session it also settles the trace left in the database (SettleStartUpTrace);
// later calls leave the trace alone.
// A connection step that repeats the one before it is not taken again: with a meter that does not
// answer it would only wait out the same time-out once more.
void RestoreSetting(AppContext& ctx);

// A working trace that an earlier session left unsaved (a crash, a power cut, a quit without
// Save) is offered for saving as a record; "No" asks "Abandon record?", and "No" again keeps it as
// the current trace, continued by new readings. Otherwise, or once saved, the trace starts empty.
void SettleStartUpTrace(AppContext& ctx);

// File > Load's step for the trace, before the settings are applied: during a run the trace is
// kept; otherwise unsaved samples are cleared only after "Abandon record?" is answered Yes (an
// empty or saved trace is cleared). Whether a trace is a saved record is checked as a record job:
// then (told whether the trace was cleared) runs once it is settled, at once for an empty trace.
void ClearTraceForLoad(AppContext& ctx, std::function<void(bool cleared)> then = {});
