#include "logger/FolderLock.h"

#include <QDir>
#include <QLockFile>

std::unique_ptr<QLockFile> lockAppFolder(const QString& folder, QString* why)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("QTV5170.lock")));
    // Never by age: a run holds the folder for days, and not every file system keeps the native
    // lock that also guards a live holder. A lock whose process is gone is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (why) {
        qint64 pid = 0;
        QString host;
        QString program;
        if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &program))
            *why =
                QStringLiteral("the application folder %1 is in use by %2 (process %3 on %4)")
                    .arg(QDir::toNativeSeparators(folder), program.isEmpty() ? QStringLiteral("?") : program)
                    .arg(pid)
                    .arg(host);
        else if (lock->error() == QLockFile::LockFailedError)
            *why = QStringLiteral("the application folder %1 is in use by another program")
                       .arg(QDir::toNativeSeparators(folder));
        else
            *why = QStringLiteral("cannot make the lock file in the application folder %1")
                       .arg(QDir::toNativeSeparators(folder));
    }
    return nullptr;
}
