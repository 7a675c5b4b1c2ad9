/*
 * Keeps a folder to one process through a lock file and, when that fails, says why in words the
 * user can act on. acquire leaves the work to takeLock, which tries once, then sorts the failure:
 * a folder in the way, a file that cannot be made, a live holder, or a leftover that is removed
 * before a second try. A failed try leaves its QLockFile in lock_ so that its error and holder can
 * be read; acquire drops it once the reason is built.
 */
#include "core/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a process of this number runs on this machine (one of another user counts).
bool processRuns(qint64 pid)
{
    // kill takes 0 and negative numbers as process groups, so such a number could look like a
    // running process.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString ownerOf(const QString& path)
{
    // lstat looks at a symbolic link itself, not its target, since the link is what would have to
    // be removed.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("an unknown user");
    if (const passwd* pw = ::getpwuid(st.st_uid))
        return QStringLiteral("user %1").arg(QString::fromLocal8Bit(pw->pw_name));
    return QStringLiteral("user id %1").arg(st.st_uid);
}

} // namespace

FolderLock::FolderLock(QString folder)
    : folder_(std::move(folder))
{
}

// Defined here because unique_ptr needs the complete QLockFile to delete it, and the header only
// declares that class.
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

bool FolderLock::tryOnce()
{
    lock_ = std::make_unique<QLockFile>(lockFile());
    // Held for the whole session: never taken for stale by its age, only when its process is
    // gone.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

bool FolderLock::acquire(QString* whyNot)
{
    // A second acquire on a held lock succeeds without touching the file.
    if (held())
        return true;
    const QString reason = takeLock();
    if (reason.isEmpty())
        return true;
    lock_.reset();
    if (whyNot)
        *whyNot = reason;
    return false;
}

QString FolderLock::takeLock()
{
    if (tryOnce())
        return QString();
    const QString folder = QDir::toNativeSeparators(folder_);
    const QString file = QDir::toNativeSeparators(lockFile());
    const QFileInfo info(lockFile());
    // A link to a folder passes this test, because the removal further down can delete a link but
    // not a folder.
    if (info.isDir() && !info.isSymLink())
        return QStringLiteral("%1 is a folder, where the application folder's lock file belongs. Remove or "
                              "rename that folder, then start again.")
            .arg(file);

    // LockFailedError means that a lock file is already there; any other error means it could not
    // be made. The steps after this block rely on an existing file.
    if (lock_->error() != QLockFile::LockFailedError) {
        const QStorageInfo disk(folder_);
        const QString cause = disk.isValid() && disk.bytesAvailable() == 0
                                  ? QStringLiteral(": the disk of %1 is full").arg(disk.rootPath())
                              : !QFileInfo(folder_).isWritable()
                                  ? QStringLiteral(": the folder cannot be written")
                                  : QString();
        // Filling all three markers in one call keeps a marker-like piece of a path, such as %3,
        // from being replaced in turn.
        return QStringLiteral(
                   "The lock file %1 cannot be made%2, so the application folder %3 cannot be kept "
                   "for this program alone.")
            .arg(file, cause, folder);
    }

    qint64 pid = 0;
    QString host;
    QString app;
    bool named = lock_->getLockInfo(&pid, &host, &app);
    if (!named) {
        // Being written this very moment by a program that starts: look again once.
        QThread::msleep(100);
        named = lock_->getLockInfo(&pid, &host, &app);
    }
    // A lock without a host name counts as local, so its process number is checked. A process on
    // another host cannot be checked from here and is taken to be running.
    const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
    if (named && (!here || processRuns(pid))) {
        return QStringLiteral(
                   "The application folder %1 is in use by another program: %2 (process %3 on %4). Only one "
                   "program at a time may record into a folder. End the other one, or choose another folder "
                   "with --app-folder.")
            .arg(folder, app.isEmpty() ? QStringLiteral("unknown program") : app)
            .arg(pid)
            .arg(host.isEmpty() ? QStringLiteral("an unknown host") : host);
    }

    // Left by no live process: empty (a power cut), unreadable or garbage, or its process is
    // gone and Qt could not remove it. Taken over when it can be removed.
    const QString left = named ? QStringLiteral("was left by process %1 (%2), which has ended")
                                     .arg(pid)
                                     .arg(app.isEmpty() ? QStringLiteral("unknown program") : app)
                               : QStringLiteral("names no process (empty, unreadable or damaged)");
    lock_.reset();
    // A failed removal matters only while the file is still there; if it vanished in the meantime,
    // the way is free as well.
    if (!QFile::remove(lockFile()) && QFileInfo::exists(lockFile())) {
        return QStringLiteral("The lock file %1 %2, but it cannot be removed: it belongs to %3 and this user "
                              "may not delete it in %4. Remove it as that user (or an administrator), then "
                              "start again.")
            .arg(file, left, ownerOf(lockFile()), folder);
    }
    // Another program may take the lock between the removal and this try; the message then tells
    // that apart from a folder that refuses the file.
    if (tryOnce())
        return QString();
    return QStringLiteral("The lock file %1 %2 and was removed, but a new one cannot be made (%3).")
        .arg(file, left,
             lock_->error() == QLockFile::LockFailedError ? QStringLiteral("another program took it")
                                                          : QStringLiteral("the folder refuses it"));
}
