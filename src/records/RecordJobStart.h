#pragma once

#include "records/data/RecordJobs.h"

#include <QString>

#include <functional>

struct AppContext;
class QWidget;

// How a window starts a record job (save, load, the start-up check, export): it runs on the
// context's record-job worker with its own connections, the window thread goes on; after about
// 300 ms a progress dialog shows "N of M samples", with Cancel when cancellable (only where a stop
// leaves nothing half-written). done runs on the window thread once the job ended.
// False, with the user told, when another record job is still running: one at a time.
bool startRecordJob(AppContext& ctx, QWidget* parent, const QString& label, bool cancellable, RecordJob job,
                    std::function<void(const RecordJobResult&)> done);

// The context's worker; made on first use, owned by owner (mdiMain makes it at start-up).
RecordJobs& recordJobs(AppContext& ctx, QObject* owner);

// The file of the program's open database, which a job opens on its own connection.
QString jobDatabaseFile(const AppContext& ctx);

// The progress dialog's object name (tests find it by this).
inline constexpr const char* recordJobDialogName = "dlgRecordJob";
