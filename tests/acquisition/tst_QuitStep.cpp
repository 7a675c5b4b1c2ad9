/*
 * Checks what quitting leaves behind: the settings file, the optional execution log, the closed
 * meter link, and the message shown when files cannot be written. Each test builds a QuitRig,
 * whose constructor sends commands through a scripted GPIB link so that the log has content, then
 * calls quit() and compares counters and file bytes. The end callback only counts, so one rig can
 * quit repeatedly while its in-memory log keeps growing.
 */
#include "RunFixture.h"
#include "app/QuitStep.h"
#include "common/Clock.h"
#include "coreui/AppContext.h"
#include "support/CapturedBoxes.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same
// here; tests that care check QFile::exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A context in a temporary application folder whose driver has sent a few commands.
struct QuitRig {
    // Members are built in this order and destroyed in reverse: the links need the clock's
    // address, and told refers into boxes, so both must follow what they use.
    QTemporaryDir dir;
    AppContext ctx;
    ManualClock clock;
    ScriptedIo gpib{&clock};
    ScriptedIo serial{&clock};
    int ended = 0;
    CapturedBoxes boxes;
    QStringList& told = boxes.texts;

    explicit QuitRig(const QString& folder = QString())
    {
        ctx.appFolder = folder.isEmpty() ? dir.path() : folder;
        boxes.otherwise = QMessageBox::Ok;
        boxes.attach(ctx.messageBoxes);
        ctx.clock = &clock;
        ctx.Meter.setClock(&clock);
        ctx.Meter.CWGPIB1 = &gpib;
        ctx.Meter.CWSerial1 = &serial;
        ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        // These two queries fill ExecLog and put the GPIB link to use, which is why a later quit
        // closes it once and the serial link not at all.
        ctx.Meter.IDN();
        ctx.Meter.ValuePrimary();
    }
    ~QuitRig()
    {
        // ctx is declared before the links and so outlives them; clearing the pointers keeps the
        // meter from holding addresses of destroyed objects.
        ctx.Meter.CWGPIB1 = nullptr;
        ctx.Meter.CWSerial1 = nullptr;
    }
    void quit(bool userPresent = true)
    {
        cmdQuit_Click(
            ctx, [this] { ++ended; }, userPresent);
    }
};

} // namespace

class tst_QuitStep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logFileOnlyWithOption_data();
    void logFileOnlyWithOption();
    void secondQuitReplacesLog();
    void unwritableFilesDoNotStopQuit_data();
    void unwritableFilesDoNotStopQuit();
    void fullDiskKeepsTheOldFiles();
};

void tst_QuitStep::logFileOnlyWithOption_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("existing");
    QTest::newRow("off, no file") << false << false;
    QTest::newRow("off, old file untouched") << false << true;
    QTest::newRow("on, new file") << true << false;
    QTest::newRow("on, old file replaced") << true << true;
}

void tst_QuitStep::logFileOnlyWithOption()
{
    QFETCH(bool, option);
    QFETCH(bool, existing);
    QuitRig rig;
    const QString logFile = rig.ctx.executionLogFile();
    QCOMPARE(QFileInfo(logFile).fileName(), QString("QTV_5170_Exection.log"));
    // Repeated 100 times below, so a log written over it without truncation would leave a visible
    // tail.
    const QByteArray old = "an older log, longer than the new one would be if it were only appended to\r\n";
    if (existing)
        QVERIFY(writeFile(logFile, old.repeated(100)));
    QVERIFY(!rig.ctx.Meter.ExecLog.isEmpty());
    rig.ctx.bTransmitLog = option;

    rig.quit();

    QCOMPARE(rig.ended, 1);
    QVERIFY(QFile::exists(rig.ctx.operationFile()));
    QCOMPARE(rig.gpib.closes, 1);
    QCOMPARE(rig.serial.closes, 0); // never opened
    // The file holds the whole log in Latin-1 plus one closing line break, with nothing of the old
    // content.
    if (option)
        QCOMPARE(readAll(logFile), rig.ctx.Meter.ExecLog.toLatin1() + "\r\n");
    else if (existing)
        QCOMPARE(readAll(logFile), old.repeated(100));
    else
        QVERIFY(!QFile::exists(logFile));
}

void tst_QuitStep::secondQuitReplacesLog()
{
    QuitRig rig;
    rig.ctx.bTransmitLog = true;
    rig.quit();
    const QByteArray first = readAll(rig.ctx.executionLogFile());
    rig.ctx.Meter.IDN();
    rig.quit();
    const QByteArray second = readAll(rig.ctx.executionLogFile());
    QCOMPARE(second, rig.ctx.Meter.ExecLog.toLatin1() + "\r\n");
    QVERIFY(second.size() > first.size());
    // Looks for the seam that appending would leave: the end of the first log, its extra line
    // break, then a new log starting with "Execute".
    QVERIFY(!second.contains("\r\n\r\nExecute"));
}

void tst_QuitStep::unwritableFilesDoNotStopQuit_data()
{
    QTest::addColumn<bool>("userPresent");
    QTest::newRow("Quit pressed: told") << true;
    QTest::newRow("a signal: nobody to answer a box") << false;
}

void tst_QuitStep::unwritableFilesDoNotStopQuit()
{
    QFETCH(bool, userPresent);
    QuitRig rig;
    // Directories in the way of both files: no write can succeed, whoever runs the test.
    QVERIFY(QDir(rig.dir.path()).mkdir(QFileInfo(rig.ctx.executionLogFile()).fileName()));
    QVERIFY(QDir(rig.dir.path()).mkdir(QFileInfo(rig.ctx.operationFile()).fileName()));
    rig.ctx.bTransmitLog = true;
    // Confirms the premise first: with a directory in its place, the log write does report
    // failure.
    QVERIFY(!QuitStep::writeExecutionLog(rig.ctx.executionLogFile(), rig.ctx.Meter.ExecLog));

    rig.quit(userPresent);
    QCOMPARE(rig.ended, 1);
    QCOMPARE(rig.gpib.closes, 1);
    if (!userPresent) {
        QCOMPARE(rig.told, QStringList());
        return;
    }
    QCOMPARE(rig.told.size(), 1); // one box for both
    QVERIFY2(rig.told[0].contains(rig.ctx.operationFile()), qPrintable(rig.told[0]));
    QVERIFY2(rig.told[0].contains(QDir::toNativeSeparators(rig.ctx.executionLogFile())),
             qPrintable(rig.told[0]));
}

void tst_QuitStep::fullDiskKeepsTheOldFiles()
{
    SmallDisk disk(256);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    // Declared after the disk, so the rig is gone before the disk it writes to.
    QuitRig rig(disk.path());
    rig.ctx.bTransmitLog = true;
    rig.ctx.operationSettings.sReportHeader = QStringLiteral("the settings of yesterday");
    rig.quit();
    QCOMPARE(rig.told, QStringList());
    const QByteArray operation = readAll(rig.ctx.operationFile());
    const QByteArray log = readAll(rig.ctx.executionLogFile());
    // Pins the exact size of the settings file, so a change to its format must be matched here.
    QCOMPARE(operation.size(), 1704);

    rig.ctx.operationSettings.sReportHeader = QStringLiteral("the settings of today");
    // The 200 extra queries make the new log need more space than the old one occupies.
    for (int i = 0; i < 200; ++i)
        rig.ctx.Meter.IDN(); // a longer log than the last one
    disk.fill();
    rig.quit();
    // Both quits reach the end callback, the failed one included, while only the second adds a
    // box.
    QCOMPARE(rig.ended, 2);
    QCOMPARE(rig.told.size(), 1);
    QVERIFY2(rig.told[0].contains(rig.ctx.operationFile()), qPrintable(rig.told[0]));
    // Yesterday's bytes must survive whole: a failed write may neither truncate nor partly replace
    // either file.
    QCOMPARE(readAll(rig.ctx.operationFile()), operation);
    QCOMPARE(readAll(rig.ctx.executionLogFile()), log);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files).size(), 2); // no leftover
}

QTEST_MAIN(tst_QuitStep)
#include "tst_QuitStep.moc"
