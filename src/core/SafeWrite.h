#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Files written whole or not at all. QSaveFile alone is not enough: Qt 6.4's commit() reports
// success after a final flush that failed (a full disk gave 0-byte and cut files that way), so
// every write here is flushed, its size on disk compared with what was written and synced before
// the commit. On any failure the temporary file is dropped and the old file stays as it was.
namespace SafeWrite {

// Commits `file`, opened and written by the caller, after the checks above. False with the
// reason (naming the file) in *error otherwise; the file is then cancelled.
bool commit(QSaveFile& file, QString* error = nullptr);

// Replaces the file at path with bytes through a QSaveFile, checked as commit() does.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace SafeWrite
