/*
 * Tries FolderLock on temporary folders: against a living holder, against a lock file naming an
 * ended process, and against leftovers that are empty, garbage, unreadable or not a file at all.
 * The leftover cases come from a data table; each builds its lock file, then calls acquireAs,
 * which takes the lock in this process or in a forked child running as nobody. The child sends its
 * outcome back through a pipe, so the checks stay in the parent. Rows that need another user are
 * skipped unless the test runs as root.
 */
#include "core/FolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// The lock of an application folder, without a window (the logger takes it too).
class tst_FolderLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondHolderIsRefusedWithTheHolderNamed();
    void lockOfADeadProcessIsTakenOver();
    void leftOverLockFiles_data();
    void leftOverLockFiles();
};

void tst_FolderLock::secondHolderIsRefusedWithTheHolderNamed()
{
    QTemporaryDir dir;
    FolderLock first(dir.path());
    QVERIFY(first.acquire());
    QVERIFY(first.held());
    QCOMPARE(first.lockFile(), QDir(dir.path()).filePath(QStringLiteral("QTV5170.lock")));

    // Both objects live in one process, so the refusal has to work even when the holder's process
    // id is the caller's own.
    FolderLock second(dir.path());
    QString why;
    QVERIFY(!second.acquire(&why));
    QVERIFY(!second.held());
    QVERIFY2(why.contains(QDir::toNativeSeparators(dir.path())), qPrintable(why));
    // Gives a text such as "tst_FolderLock (process 1234 on myhost)", which the refusal must
    // contain.
    const QString holder = QStringLiteral("%1 (process %2 on %3)")
                               .arg(QCoreApplication::applicationName())
                               .arg(QCoreApplication::applicationPid())
                               .arg(QSysInfo::machineHostName());
    QVERIFY2(why.contains(holder), qPrintable(why));

    // Releasing deletes the lock file, and the object refused before can then acquire without
    // being made anew.
    first.release();
    QVERIFY(!QFile::exists(first.lockFile()));
    QVERIFY(second.acquire(&why));
}

void tst_FolderLock::lockOfADeadProcessIsTakenOver()
{
    QTemporaryDir dir;
    // A process that has ended, as one killed while it held the folder.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForFinished(10000));
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 0;
    {
        // The inner block closes the file, and so flushes it, before the lock is tried.
        QFile stale(QDir(dir.path()).filePath(FolderLock::fileName()));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Three lines: process id, program name, host. The host is this machine's, since a process
        // id can only be looked up on the machine that gave it.
        stale.write(QByteArray::number(deadPid > 0 ? deadPid : 999999) + "\nqtv5170\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
    }
    FolderLock lock(dir.path());
    QString why;
    QVERIFY2(lock.acquire(&why), qPrintable(why));
}

namespace {

// Takes the folder's lock, as this user or (forked) as nobody; whether it was taken and why not.
std::pair<bool, QString> acquireAs(const QString& folder, bool asNobody)
{
    if (!asNobody) {
        FolderLock lock(folder);
        QString why;
        const bool taken = lock.acquire(&why);
        return {taken, why};
    }
    const passwd* nobody = ::getpwnam("nobody");
    int fds[2];
    if (nobody == nullptr || ::pipe(fds) != 0)
        return {false, QStringLiteral("no user nobody")};
    // Giving up root with setuid cannot be undone, so it happens in a child and the test itself
    // stays root for the rows that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The reply is one digit, 1 for taken or 0 for not, followed by the reason. This value is
        // what gets sent if the change of user fails.
        QByteArray out = "0no setuid";
        // The group goes first: once the user is nobody, the process no longer has the right to
        // change its group.
        if (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) {
            FolderLock lock(folder);
            QString why;
            const bool taken = lock.acquire(&why);
            out = (taken ? "1" : "0") + why.toUtf8();
        }
        // The child leaves through _exit on both paths, so it runs none of the exit handlers or
        // static destructors copied from the test process.
        if (::write(fds[1], out.constData(), std::size_t(out.size())) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[512];
    // Ends when read returns 0, which needs every write end closed; that is why the parent closes
    // its own copy first. Reading before waitpid also keeps a child with a long reply from
    // blocking on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        in.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Even a refusal sends at least its digit, so no bytes means the child ended before it could
    // write. The status is the raw value from waitpid.
    if (in.isEmpty())
        return {false, QStringLiteral("the child ended with status %1").arg(status)};
    // "0no setuid" becomes {false, "no setuid"}, and a bare "1" becomes {true, ""}.
    return {in.startsWith('1'), QString::fromUtf8(in.mid(1))};
}

qint64 deadPid()
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForFinished(10000);
    return gone.processId() > 0 ? gone.processId() : 999999;
}

} // namespace

void tst_FolderLock::leftOverLockFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("asNobody"); // another user than the lock file's owner
    QTest::addColumn<bool>("taken");
    // Part of the expected refusal; it is not looked at in rows where the lock is taken.
    QTest::addColumn<QString>("told");
    QTest::newRow("empty (a power cut)") << "empty" << false << true << "";
    QTest::newRow("300 random bytes") << "garbage" << false << true << "";
    QTest::newRow("unreadable to this user") << "unreadable" << true << true << "";
    QTest::newRow("a directory") << "directory" << false << false
                                 << "is a folder, where the application folder's lock file belongs";
    QTest::newRow("a dead process's, another user's, removable") << "dead" << true << true << "";
    // Differs from the row above only in the folder's sticky bit. In a plain folder open to
    // everyone nobody may delete root's file; with the bit set only the file's owner, the folder's
    // owner or root may.
    QTest::newRow("a dead process's, another user's, in a sticky folder")
        << "dead sticky" << true << false << "has ended, but it cannot be removed: it belongs to user root";
}

void tst_FolderLock::leftOverLockFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, asNobody);
    QFETCH(bool, taken);
    QFETCH(QString, told);
    if (asNobody && ::getuid() != 0)
        QSKIP("another user's lock file needs root to set up");
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString file = QDir(folder).filePath(FolderLock::fileName());
    // QTemporaryDir makes its folder for the owner alone, so without this nobody could not even
    // enter it.
    QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                              QFile::ExeOther;
    QVERIFY(QFile::setPermissions(folder, open));
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir(folder).mkdir(FolderLock::fileName()));
    } else {
        QFile lock(file);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Both kinds get random bytes, new on each run. "empty" matches no branch and stays at
        // zero length.
        if (kind == QLatin1String("garbage") || kind == QLatin1String("unreadable")) {
            QByteArray bytes(300, '\0');
            for (char& c : bytes)
                c = char(QRandomGenerator::global()->bounded(256));
            lock.write(bytes);
        } else if (kind.startsWith(QLatin1String("dead"))) {
            lock.write(QByteArray::number(deadPid()) + "\nqtv5170\n" + QSysInfo::machineHostName().toUtf8() +
                       "\n");
        }
        lock.close();
        // With no permission bits left, root could still read the file, which is why this row runs
        // as nobody.
        if (kind == QLatin1String("unreadable"))
            QVERIFY(QFile::setPermissions(file, {}));
    }
    // 01777 is the sticky bit on top of full access for all, as /tmp has. It is set with chmod
    // because QFile::Permissions has no flag for it.
    if (kind == QLatin1String("dead sticky"))
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);

    const auto [gotIt, why] = acquireAs(folder, asNobody);
    QVERIFY2(gotIt == taken, qPrintable(why));
    if (taken)
        return;
    // A refusal must give the cause and also the full path of the file, so that the user can find
    // what is in the way.
    QVERIFY2(why.contains(told) && why.contains(QDir::toNativeSeparators(file)), qPrintable(why));
    // Not the advice for a folder another program holds.
    QVERIFY2(!why.contains(QLatin1String("End the other one")), qPrintable(why));
}

QTEST_GUILESS_MAIN(tst_FolderLock)
#include "tst_FolderLock.moc"
