#include "core/FolderLock.h"

#include <QDir>
#include <QLockFile>

FolderLock::FolderLock(QString folder)
    : folder_(std::move(folder))
{
}

FolderLock::~FolderLock() = default;

QString FolderLock::lockFile() const
{
    return QDir(folder_).filePath(fileName());
}

bool FolderLock::held() const
{
    return lock_ && lock_->isLocked();
}

void FolderLock::release()
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool FolderLock::acquire(QString* whyNot)
{
    if (held())
        return true;
    lock_ = std::make_unique<QLockFile>(lockFile());
    // Held for the whole session: never taken for stale by its age, only when its process is
    // gone.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;

    const QString folder = QDir::toNativeSeparators(folder_);
    QString reason;
    if (lock_->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        if (lock_->getLockInfo(&pid, &host, &app)) {
            reason = QStringLiteral(
                         "The application folder %1 is in use by another program: %2 (process %3 on %4).")
                         .arg(folder, app.isEmpty() ? QStringLiteral("unknown program") : app)
                         .arg(pid)
                         .arg(host.isEmpty() ? QStringLiteral("an unknown host") : host);
        } else {
            reason = QStringLiteral("The application folder %1 is in use by another program (its lock file "
                                    "%2 names no process).")
                         .arg(folder, QDir::toNativeSeparators(lockFile()));
        }
        reason += QStringLiteral(" Only one program at a time may record into a folder. End the other "
                                 "one, or choose another folder with --app-folder.");
    } else {
        reason = QStringLiteral("The lock file %1 cannot be made, so the application folder %2 cannot be "
                                "kept for this program alone.")
                     .arg(QDir::toNativeSeparators(lockFile()), folder);
    }
    lock_.reset();
    if (whyNot)
        *whyNot = reason;
    return false;
}
