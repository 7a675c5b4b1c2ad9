/*
 * Runs the long record jobs (save, load, export and redrawing the graph) and checks that the
 * window thread goes on meanwhile, that a cancel changes nothing, and that no samples are lost. A
 * typical test fills the working table by SQL, presses a key of the frame, which only starts the
 * job, and calls waitJobs before it looks at results. Most traces have 400,000 samples, so that a
 * job is still running when the test checks or cancels it. The cancel tests compare the state
 * before and after; two tests save to a PostgreSQL server started for them.
 */
#include "RecordsFixture.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "records/RecordJobStart.h"
#include "records/RecordsLinks.h"
#include "records/TraceRecordFrame.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordJobs.h"
#include "records/data/RecordsConfig.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"
#include "support/PgServer.h"
#include "views/ViewLinks.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

namespace {

// The trace record frame and the sample table on a throw-away database, with a large trace
// written straight into the working table.
struct Jobs : BasicRecordsFixture<AppContext> {
    // These members refer to the context held by the base class, which is built before them and
    // destroyed after them.
    frmDataTable table{*ctx, makeRecordsLinks(*ctx)};
    TraceRecordFrame frame{*ctx, makeRecordsLinks(*ctx)};
    CapturedBoxes boxes{ctx->messageBoxes}; // every question answered Yes

    Jobs()
    {
        ctx->dataTable = &table;
        table.conditionSource = [] { return SampleConditions{}; };
        table.ClearData();
    }

    // samples rows in datatemp from SeqNo first on, then listed as the current trace.
    void fill(qint64 samples, qint64 first = 0)
    {
        // One recursive statement makes all the rows, which is far quicker than storing them one
        // at a time. The two values bound are the first and last SeqNo: fill(3, 7) gives 7, 8 and
        // 9, with readings "7 V" to "9 V". The first row is made in any case, so samples must be
        // at least 1.
        exec(
            QStringLiteral("with recursive n(i) as (select ? union all select i+1 from n where i < ?)"
                           " insert into datatemp select i, '2026/01/02 10:00:00', i||' V', '0 kHz', '0', '',"
                           " i, 1 from n"),
            {first, first + samples - 1});
        table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
        // The rows went in behind the table's back; this makes it take them up as its current
        // trace.
        QVERIFY(table.ContinueTrace());
    }
    RecordJobs& jobs() { return *ctx->recordJobs; }
    // The waiting macro keeps the event loop turning, so reports from the job still reach the
    // window thread. It returns at once when no job is running.
    void waitJobs() { QTRY_VERIFY_WITH_TIMEOUT(!jobs().busy(), 120000); }
    // The whole content of the records and of the working trace, as a fingerprint to compare.
    QStringList everything() const
    {
        // total() gives 0 over no rows where sum() gives null, so an empty table has a fingerprint
        // too. A changed memo shows in group_concat, and samples are counted record by record.
        return rows(QStringLiteral("select count(*), total(RecNo), group_concat(Comment) from datamain")) +
               rows(QStringLiteral(
                   "select recno, count(*), total(SeqNo), max(PVal) from datadetail group by recno"
                   " order by recno")) +
               rows(QStringLiteral("select count(*), total(SeqNo), max(PVal) from datatemp"));
    }
    // Presses the progress dialog's Cancel at the first progress of the job that runs now.
    void cancelAtFirstProgress()
    {
        // Call this before the job is started. The handle is shared on the heap because the slot
        // uses it after this method has returned. With the frame as receiver the slot runs on the
        // window thread, where a button may be clicked.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(&jobs(), &RecordJobs::progress, &frame, [once](qint64 done, qint64 total) {
            // Disconnected first, so that a later report cannot press Cancel a second time.
            QObject::disconnect(*once);
            QVERIFY2(done < total, "the job ended before it could be cancelled");
            QProgressDialog* dialog = nullptr;
            // The test holds no pointer to the dialog, so it is found by its object name among the
            // open windows.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (dialog == nullptr && top->objectName() == QLatin1String(recordJobDialogName))
                    dialog = qobject_cast<QProgressDialog*>(top);
            }
            QVERIFY(dialog != nullptr);
            // A QProgressDialog has a single push button unless another is added, and that is
            // Cancel.
            auto* cancel = dialog->findChild<QPushButton*>();
            QVERIFY(cancel != nullptr);
            cancel->click();
        });
    }
};

// Counts the ticks of a timer on the window thread that came while a record job ran.
struct WindowTicks {
    // The timer fires only while the event loop of its thread runs: a job that blocked the window
    // would leave whileBusy at 0.
    QTimer timer;
    int whileBusy = 0;
    explicit WindowTicks(RecordJobs& jobs)
    {
        timer.setInterval(5);
        // Refers to the jobs object without owning it, so a WindowTicks has to be declared after
        // the Jobs it watches.
        QObject::connect(&timer, &QTimer::timeout, [this, &jobs] { whileBusy += jobs.busy() ? 1 : 0; });
        timer.start();
    }
};

} // namespace

class tst_RecordJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowGoesOnDuringSaveAndLoad_data();
    void windowGoesOnDuringSaveAndLoad();
    void cancelledSaveLeavesTheDatabaseAsBefore_data();
    void cancelledSaveLeavesTheDatabaseAsBefore();
    void cancelledLoadKeepsTheOldTrace();
    void saveDuringARunLosesNoSample();
    void oneJobAtATime();
    void cancelledExportKeepsTheOldFile();
    void longTraceIsRedrawnInTheBackground();
    void cancelledSaveOnTheServerLeavesItAsBefore();
    void lockedServerTablesEndSaveAndLoadWithAMessage();
};

void tst_RecordJobs::windowGoesOnDuringSaveAndLoad_data()
{
    QTest::addColumn<bool>("load");
    QTest::newRow("save") << false;
    QTest::newRow("load") << true;
}

void tst_RecordJobs::windowGoesOnDuringSaveAndLoad()
{
    QFETCH(bool, load);
    Jobs j;
    j.fill(400000);
    // A load needs a record to read, so one is saved first and the working trace emptied; the row
    // count then cannot be left over from the save.
    if (load) {
        j.frame.cmdSaveRecord_Click();
        j.waitJobs();
        j.frame.cmdClear_Click();
        QCOMPARE(j.table.iCurrentRow, 0);
    }
    WindowTicks ticks(j.jobs());
    // Two steps: the first key lists the records, and the click on an entry starts the load that
    // is measured.
    if (load) {
        j.frame.cmdLoadRecord_Click();
        j.waitJobs();
        QCOMPARE(j.frame.List1->count(), 1);
        j.frame.List1_Click(j.frame.List1->item(0));
    } else {
        j.frame.cmdSaveRecord_Click();
    }
    // The click returned before the job ended, with the keys that would race it disabled.
    QVERIFY(j.jobs().busy());
    QVERIFY(!j.frame.cmdSaveRecord->isEnabled());
    QVERIFY(!j.frame.cmdClear->isEnabled());
    j.waitJobs();
    QVERIFY2(ticks.whileBusy > 0, "the window thread handled no timer while the job ran");
    QVERIFY(j.frame.cmdSaveRecord->isEnabled());
    // Both rows of data end in the same state: record 1, the first in a new database, and the
    // working trace hold 400,000 samples each.
    QCOMPARE(j.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(j.rows(QStringLiteral("select count(*) from datadetail where recno=1")), QStringList{"400000"});
    QCOMPARE(j.table.iCurrentRow, 400000);
}

void tst_RecordJobs::cancelledSaveLeavesTheDatabaseAsBefore_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("new record") << false;
    QTest::newRow("update") << true;
}

void tst_RecordJobs::cancelledSaveLeavesTheDatabaseAsBefore()
{
    QFETCH(bool, update);
    Jobs j;
    j.fill(50);
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    QCOMPARE(j.table.txtRecno.text(), QStringLiteral("1"));
    // With the number blank and the trace cleared, the next save makes a second record. Otherwise
    // the number 1 stays, and the save rewrites that record with samples 0 to 400049.
    if (!update) {
        j.table.txtRecno.setText(QString());
        j.frame.cmdClear_Click();
    }
    // Update: the record grows by 400,000 samples and changes its memo; a new record copies them.
    j.fill(400000, 50);
    j.table.txtDataDesc->setText(QStringLiteral("changed"));
    // Taken after the new samples and the memo are in place, so that the comparison shows only
    // what the save did.
    const QStringList before = j.everything();
    j.cancelAtFirstProgress();
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    QCOMPARE(j.everything(), before);
    // A cancelled new record must not leave its number in the field, where the next save would
    // take it for a record to update.
    QCOMPARE(j.table.txtRecno.text(), update ? QStringLiteral("1") : QString());
    QCOMPARE(j.boxes.otherTexts(), QStringList()); // a cancel is no failure to tell
}

void tst_RecordJobs::cancelledLoadKeepsTheOldTrace()
{
    Jobs j;
    j.fill(400000);
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    j.frame.cmdClear_Click();
    // Three samples numbered from 7, easily told from the saved record, whose numbers start at 0.
    j.fill(3, 7);
    const QStringList before = j.everything();
    j.frame.cmdLoadRecord_Click();
    // The listing must be over before the cancel is armed, or the cancel could meet the wrong job.
    j.waitJobs();
    j.cancelAtFirstProgress();
    j.frame.List1_Click(j.frame.List1->item(0));
    j.waitJobs();
    QCOMPARE(j.everything(), before);
    QCOMPARE(j.table.iCurrentRow, 3);
    QCOMPARE(j.table.txtRecno.text(), QString());
    // The trace shown is the old one and goes on taking samples.
    QCOMPARE(j.table.GetValuePrimary(0), QStringLiteral("7 V"));
}

void tst_RecordJobs::saveDuringARunLosesNoSample()
{
    Jobs j;
    j.fill(20000);
    // Matches the step of 1.0 by which each tick below moves the clock, so that a sample is due
    // every time.
    j.table.txtTimerSample->setText(QStringLiteral("1"));
    // A run storing on the window thread's connection while the worker saves on its own.
    int stored = 0;
    // SQLite admits one writer at a time. A save that kept the database locked for too long would
    // show here as a sample that could not be stored.
    int failed = 0;
    QTimer run;
    run.setInterval(2);
    QObject::connect(&run, &QTimer::timeout, [&] {
        j.clock.advance(1.0);
        j.ctx->LastReadTime = j.clock.monotonicSeconds();
        // A different reading for each sample, so that the join on PVal below would notice rows
        // that were mixed up.
        j.table.ReadValue = 1000 + stored + failed;
        j.table.ReadValueSecond = 0.0;
        (j.table.AppendData() ? stored : failed)++;
    });
    run.start();
    // At least five samples go in before the save and, further down, five after it; the bounds on
    // the record's size rest on both.
    QTRY_VERIFY(stored >= 5);
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    const int storedAtEnd = stored;
    QTRY_VERIFY(stored >= storedAtEnd + 5);
    run.stop();

    QCOMPARE(j.boxes.otherTexts(), QStringList());
    QCOMPARE(failed, 0);
    QCOMPARE(j.table.txtRecno.text(), QStringLiteral("1"));
    // With 30 samples stored, 20030|0|20029 is expected: no number missing at the seam between
    // filled and live rows.
    QCOMPARE(j.rows(QStringLiteral("select count(*), min(SeqNo), max(SeqNo) from datatemp")),
             QStringList{QStringLiteral("%1|0|%2").arg(20000 + stored).arg(20000 + stored - 1)});
    // The record is the trace as it stood when the save began: a prefix of the working trace.
    const QStringList saved =
        j.rows(QStringLiteral("select count(*), max(SeqNo) from datadetail where recno=1"));
    const qint64 n = saved.first().section(QLatin1Char('|'), 0, 0).toLongLong();
    // The lower bound is the 20000 filled rows and the five stored before the save; the upper one
    // holds because samples went on after it ended.
    QVERIFY(n >= 20005 && n < 20000 + stored);
    QCOMPARE(saved.first().section(QLatin1Char('|'), 1, 1).toLongLong(), n - 1);
    // Every saved sample must meet its twin in the working trace, with the same number and
    // reading, so the join has to give n rows again.
    QCOMPARE(j.rows(QStringLiteral("select count(*) from datadetail d join datatemp t on t.SeqNo=d.SeqNo"
                                   " and t.PVal=d.PVal where d.recno=1")),
             QStringList{QString::number(n)});
}

void tst_RecordJobs::oneJobAtATime()
{
    Jobs j;
    j.fill(400000);
    j.frame.cmdSaveRecord_Click();
    QVERIFY(j.jobs().busy());
    // A second start while the first runs is refused and told, never run beside it.
    bool ran = false;
    QVERIFY(!startRecordJob(*j.ctx, &j.frame, QStringLiteral("Another"), true,
                            [&ran](RecordJobContext&) {
                                ran = true;
                                return RecordJobResult{};
                            },
                            {}));
    QCOMPARE(j.boxes.otherTexts(), QStringList{"Saving record is still running; try again when it is done."});
    j.waitJobs();
    // Looked at only after the first job has ended, so that a second job put off instead of
    // refused would be noticed too.
    QVERIFY(!ran);
    QCOMPARE(j.rows(QStringLiteral("select count(*) from datamain")), QStringList{"1"});
}

void tst_RecordJobs::cancelledExportKeepsTheOldFile()
{
    Jobs j;
    const QString file = j.dir.filePath(QStringLiteral("trace.csv"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier export\r\n");
    }
    // Takes the place of the file dialog and returns the path at once. It holds a reference, so
    // `file` has to live as long as exports are started.
    j.ctx->fileDialogs.choose = [&file](QWidget*, FileDialogs::Mode, const QString&, const QString&,
                                        const QString&, const QString&) { return file; };
    j.fill(400000);
    j.cancelAtFirstProgress();
    j.frame.cmdExport_Click();
    j.waitJobs();
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an earlier export\r\n"));
    // The star also catches temporary files whose names begin with that of the export.
    QCOMPARE(QDir(j.dir.path()).entryList({QStringLiteral("trace.csv*")}, QDir::Files),
             QStringList{"trace.csv"}); // no temporary file left behind
    QCOMPARE(j.boxes.otherTexts(), QStringList());

    // Not cancelled, the same export replaces it.
    j.frame.cmdExport_Click();
    j.waitJobs();
    QFile replaced(file);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    // One line end for the header and one for each of the 400,000 samples. The count works because
    // fill leaves the comments empty, so no field holds a line break.
    QCOMPARE(QString::fromUtf8(replaced.readAll()).count(QStringLiteral("\r\n")), 400001);
}

void tst_RecordJobs::longTraceIsRedrawnInTheBackground()
{
    Jobs j;
    frmGraphicRecord graph(*j.ctx, makeViewLinks(*j.ctx));
    j.ctx->graph = &graph;
    // Declared after the graph and so run before it is destroyed: the context never points to a
    // graph that is gone.
    auto unset = qScopeGuard([&j] { j.ctx->graph = nullptr; });
    j.fill(400000);
    WindowTicks ticks(j.jobs());
    // True means here that the redraw has begun; the model is complete only after waitJobs.
    QVERIFY(graph.ReDraw());
    QVERIFY(j.jobs().busy());
    // A sample stored while the worker reads is drawn too.
    j.clock.advance(1.0);
    j.ctx->LastReadTime = j.clock.monotonicSeconds();
    j.table.ReadValue = 7;
    j.table.ReadValueSecond = 0.0;
    QVERIFY(j.table.AppendData());
    j.waitJobs();
    QVERIFY2(ticks.whileBusy > 0, "the window thread handled no timer while the graph was read");
    QCOMPARE(graph.model().Values().size(), std::size_t(400001));
    // fill gives sample i the reading i, so the value at an index equals the index. The sample of
    // 7 stored during the read must come after all of them.
    QCOMPARE(graph.model().Values().at(399999), 399999.0);
    QCOMPARE(graph.model().Values().back(), 7.0);

    // Cancelled, the graph stays as it was.
    j.exec(QStringLiteral("delete from datatemp where SeqNo >= 300000"));
    j.cancelAtFirstProgress();
    QVERIFY(graph.ReDraw());
    j.waitJobs();
    QCOMPARE(graph.model().Values().size(), std::size_t(400001));
}

void tst_RecordJobs::cancelledSaveOnTheServerLeavesItAsBefore()
{
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    Jobs j;
    // Has to be in the settings file before the first save, so that the record goes to the server.
    QVERIFY(server.config(QStringLiteral("Bench 7")).save(j.ctx->iniFile()));
    j.fill(10);
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    QCOMPARE(j.table.txtRecno.text(), QStringLiteral("1"));

    // A second session sees only what has been committed, and so shows the server as other users
    // would.
    QSqlDatabase peer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("peer"));
    // Runs on every way out of the test, a failed check included. The handle is let go before the
    // name is removed.
    auto closePeer = qScopeGuard([&peer] {
        peer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    });
    const RecordsConfig config = server.config();
    peer.setHostName(config.host);
    peer.setPort(config.port);
    peer.setDatabaseName(config.database);
    peer.setUserName(config.user);
    QVERIFY2(peer.open(), qPrintable(peer.lastError().text()));
    // The query lives only inside the call, so none is left when the connection is removed. The
    // subselects give one row even for empty tables.
    auto serverRows = [&peer] {
        QSqlQuery q(peer);
        q.exec(QStringLiteral("select (select count(*) from datamain), (select string_agg(Comment, ',') from "
                              "datamain), (select count(*) from datadetail)"));
        return q.next() ? QStringLiteral("%1|%2|%3")
                              .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString())
                        : QStringLiteral("error");
    };

    j.fill(100000, 10);
    j.table.txtDataDesc->setText(QStringLiteral("changed"));
    const QString before = serverRows();
    // One record, an empty memo and ten samples.
    QCOMPARE(before, QStringLiteral("1||10"));
    j.cancelAtFirstProgress();
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    QCOMPARE(serverRows(), before);
    QCOMPARE(j.boxes.otherTexts(), QStringList());
}

void tst_RecordJobs::lockedServerTablesEndSaveAndLoadWithAMessage()
{
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    Jobs j;
    RecordsConfig config = server.config(QStringLiteral("Bench 7"));
    // Keeps the test short: a statement that waits for the lock is given up after one second.
    config.statementTimeoutSec = 1;
    QVERIFY(config.save(j.ctx->iniFile()));
    j.fill(10);
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    // The list is filled while the tables are still free, because the load further down needs an
    // entry to click.
    j.frame.cmdLoadRecord_Click();
    j.waitJobs();
    QCOMPARE(j.frame.List1->count(), 1);

    // Another session holds both tables in a transaction it never ends.
    QSqlDatabase peer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("locker"));
    auto closePeer = qScopeGuard([&peer] {
        peer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    });
    peer.setHostName(config.host);
    peer.setPort(config.port);
    peer.setDatabaseName(config.database);
    peer.setUserName(config.user);
    QVERIFY2(peer.open(), qPrintable(peer.lastError().text()));
    QVERIFY(peer.transaction());
    // Declared after the guard, so it is destroyed before the guard removes the connection.
    QSqlQuery lock(peer);
    // This mode conflicts with every other, plain reading included, so both the save and the load
    // have to wait. The lock lasts until the transaction ends.
    QVERIFY2(lock.exec(QStringLiteral("lock table datamain, datadetail in access exclusive mode")),
             qPrintable(lock.lastError().text()));

    const QString ended = QStringLiteral("did not finish within 1 s");
    // Without a number the save makes a new record; the record saved above stays as it is.
    j.table.txtRecno.setText(QString());
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    QVERIFY2(j.boxes.otherTexts().size() == 1 && j.boxes.otherTexts().last().contains(ended),
             qPrintable(j.boxes.otherTexts().join(u'\n')));
    QVERIFY(j.boxes.otherTexts().last().contains(QStringLiteral("The trace stays in the working table")));
    QCOMPARE(j.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"10"});

    j.frame.List1_Click(j.frame.List1->item(0));
    j.waitJobs();
    QCOMPARE(j.boxes.otherTexts().size(), 2);
    QVERIFY2(j.boxes.otherTexts().last().contains(ended), qPrintable(j.boxes.otherTexts().last()));
    // The failed load must not have cleared the working trace to make room.
    QCOMPARE(j.table.iCurrentRow, 10);

    // Once the other session lets go, the same save goes through.
    QVERIFY(peer.rollback());
    j.frame.cmdSaveRecord_Click();
    j.waitJobs();
    // Number 2 follows record 1 directly, so the save that timed out left no record behind.
    QCOMPARE(j.table.txtRecno.text(), QStringLiteral("2"));
}

// Real widgets are created here, so the tests need a full QApplication.
QTEST_MAIN(tst_RecordJobs)
#include "tst_RecordJobs.moc"
