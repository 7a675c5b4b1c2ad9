#pragma once

#include "core/OperationSettings.h"

#include <QString>
#include <QStringList>

struct AppContext;
struct OperationSettings;

// The routines that move the operation settings between the front panel, the record and the
// operation file. Each window they touch is skipped when it is not loaded.

// Ranges of the front panel and the status bar's function name into the record.
void GatherOperation(AppContext& ctx);

// Gathers and writes the record to the operation file. In a --demo run nothing is written.
// Returns the reason when the file could not be written (also printed as a warning), else empty.
QString SaveOperation(AppContext& ctx);

// When the operation file exists: reads it into the record and applies it.
void LoadOperation(AppContext& ctx);

// Applies the record to the driver, the front panel's ranges, the sample table and the status bar.
void RestoreSetting(AppContext& ctx);
