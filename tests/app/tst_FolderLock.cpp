#include "core/FolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// The lock of an application folder, without a window (the logger takes it too).
class tst_FolderLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondHolderIsRefusedWithTheHolderNamed();
    void lockOfADeadProcessIsTakenOver();
};

void tst_FolderLock::secondHolderIsRefusedWithTheHolderNamed()
{
    QTemporaryDir dir;
    FolderLock first(dir.path());
    QVERIFY(first.acquire());
    QVERIFY(first.held());
    QCOMPARE(first.lockFile(), QDir(dir.path()).filePath(QStringLiteral("QTV5170.lock")));

    FolderLock second(dir.path());
    QString why;
    QVERIFY(!second.acquire(&why));
    QVERIFY(!second.held());
    QVERIFY2(why.contains(QDir::toNativeSeparators(dir.path())), qPrintable(why));
    const QString holder = QStringLiteral("%1 (process %2 on %3)")
                               .arg(QCoreApplication::applicationName())
                               .arg(QCoreApplication::applicationPid())
                               .arg(QSysInfo::machineHostName());
    QVERIFY2(why.contains(holder), qPrintable(why));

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
        QFile stale(QDir(dir.path()).filePath(FolderLock::fileName()));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray::number(deadPid > 0 ? deadPid : 999999) + "\nqtv5170\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
    }
    FolderLock lock(dir.path());
    QString why;
    QVERIFY2(lock.acquire(&why), qPrintable(why));
}

QTEST_GUILESS_MAIN(tst_FolderLock)
#include "tst_FolderLock.moc"
