#pragma once

#include <QString>
#include <QStringList>

struct CoreContext;

// The application folder's own files are never an output: an export, a --csv or --jsonl file, a
// PDF or a snapshot written over the database (or its -wal/-shm, the lock file, the operation file
// or QTV-5170.ini) would destroy what the program keeps there. Paths are compared as files: through
// symbolic links, and by device and inode where both exist (a hard link).
namespace OutputGuard {

// The files of the folder that no output may be.
QStringList keptFiles(const CoreContext& ctx);

// Empty when path may be written; else the message naming the file path is.
QString refusal(const CoreContext& ctx, const QString& path);

} // namespace OutputGuard
