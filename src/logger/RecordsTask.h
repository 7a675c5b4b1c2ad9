#pragma once

#include "logger/LoggerOptions.h"

// qtv5170-log's work on saved trace records instead of a run: --list-records and
// --export-record. They read the store that QTV-5170.ini chooses (the local file or the records
// server) and never touch the working trace, so they need no hold on the application folder and
// may run beside the window program.
namespace RecordsTask {

// Does the task of the options; messages go to standard error. Returns the exit code.
int run(const LoggerOptions& options);

} // namespace RecordsTask
