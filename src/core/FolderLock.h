#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One program at a time on an application folder: the window program and the command-line
// logger take this lock before they open the folder's database, and keep it until they end. Two
// programs on one folder would clear and mix each other's working traces.
//
// The lock is a file (QLockFile) in the folder that names the process holding it. A lock that
// names no live process is taken over: one left by a process that is gone (killed, crashed), an
// empty one (a power cut), an unreadable or damaged one. A folder in its place, or a stale lock
// this user may not remove, is refused with what to do about it. The file records the program's
// QCoreApplication::applicationName(), and Qt takes a lock held by a running process of another
// executable name for a stale one: a program using this lock keeps its application name equal
// to its executable's file name.
class FolderLock {
public:
    explicit FolderLock(QString folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock. False when another running process holds it or the lock file cannot be
    // made; *whyNot (when given) then says so, naming the folder and the holder (its program,
    // process number and host).
    bool acquire(QString* whyNot = nullptr);
    // Gives the lock back (also done on destruction).
    void release();
    bool held() const;

    QString lockFile() const;
    static QString fileName() { return QStringLiteral("QTV5170.lock"); }

private:
    bool tryOnce();
    QString takeLock(); // empty when taken, else why not

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
};
