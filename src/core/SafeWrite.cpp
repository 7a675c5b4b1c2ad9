/*
 * Writes files through QSaveFile and commits them only after checking that the bytes arrived.
 * writeFile opens and writes, then hands over to commit, which flushes, compares sizes, syncs and
 * only then replaces the old file. Failures before that last step go through fail, which builds
 * the message and cancels the file.
 */
#include "core/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace SafeWrite {

namespace {

// The reason comes in as a finished string because cancelWriting sets an error of its own. The
// false result lets callers end with one return statement.
bool fail(QSaveFile& file, QString* error, const QString& reason)
{
    if (error)
        *error =
            QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(file.fileName()), reason);
    if (file.isOpen())
        file.cancelWriting();
    return false;
}

// Qt reports a short write (a full disk) as "Unknown error": the free space says what it was.
QString causeOf(const QSaveFile& file, qint64 wanted)
{
    if (file.error() != QFileDevice::NoError && file.errorString() != QLatin1String("Unknown error"))
        return file.errorString();
    const QStorageInfo disk(QFileInfo(file.fileName()).absolutePath());
    // Wanting 5000 bytes with 1200 free gives the system's disk-full text and the 1200.
    if (disk.isValid() && disk.bytesAvailable() < wanted)
        return QStringLiteral("%1 (%2 bytes free on %3)")
            .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))
            .arg(disk.bytesAvailable())
            .arg(disk.rootPath());
    return file.errorString();
}

} // namespace

bool commit(QSaveFile& file, QString* error)
{
    if (!file.isOpen())
        return fail(file, error, file.errorString());
    if (file.error() != QFileDevice::NoError || !file.flush())
        return fail(file, error, causeOf(file, file.pos()));
    const qint64 written = file.pos();
    // The position stands for the byte count, so the caller must leave it at the end of what it
    // wrote.
    if (file.size() != written)
        return fail(file, error,
                    QStringLiteral("only %1 of %2 bytes reached the disk").arg(file.size()).arg(written));
#ifdef Q_OS_UNIX
    // Some file systems report a full disk only here.
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0)
        return fail(file, error, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!file.commit()) {
        // commit() has already closed the file, so there is nothing left to cancel.
        if (error)
            *error = QStringLiteral("%1 cannot be written: %2")
                         .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        return false;
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file, error, file.errorString());
    if (file.write(bytes) != bytes.size())
        return fail(file, error, causeOf(file, bytes.size()));
    return commit(file, error);
}

} // namespace SafeWrite
