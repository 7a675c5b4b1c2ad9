#pragma once

#include <QString>

#include <functional>

struct AppContext;

// The quit step, in its order: save the operation settings (not in a --demo run), write the
// execution log when ctx.bTransmitLog is on, release the driver's I/O objects (GPIB back to
// local), end the process. A file that cannot be written never stops the quit: it is printed on
// standard error and, when a user asked for the quit (userPresent), told in one message box
// before the end. A quit by a signal or the end of the desktop session tells no box: nobody may
// be there to answer it. `endProcess` defaults to ending the event loop at once
// (QCoreApplication::exit(0)); tests pass their own.
void cmdQuit_Click(AppContext& ctx, const std::function<void()>& endProcess = {}, bool userPresent = true);

namespace QuitStep {
// Replaces the file with the log text and one carriage return and line feed, in the system's
// 8-bit code page. Returns false when it could not be written.
bool writeExecutionLog(const QString& path, const QString& execLog);
} // namespace QuitStep
