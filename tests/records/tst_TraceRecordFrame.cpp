/*
 * Drives the trace record frame and the sample table together on a database file, and in three
 * tests with a PostgreSQL server configured, through the same clicks a user makes. A test takes
 * samples into datatemp by way of the table, presses a key of the frame, waits for the record job
 * to end, and then compares the messages shown with the rows of datamain, datadetail and datatemp.
 * Table and frame share one context, whose ini file says which store the records go to. Because
 * the work runs as jobs, a result may be looked at only after the wait.
 */
#include "RecordsFixture.h"
#include "app/wiring/WindowLinks.h"
#include "common/TimeText.h"
#include "coreui/AppContext.h"
#include "coreui/Twips.h"
#include "records/RecordsLinks.h"
#include "records/SampleTableModel.h"
#include "records/TraceRecordFrame.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordJobs.h"
#include "records/data/RecordsConfig.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"
#include "support/PgServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <cmath>
#include <unistd.h>

namespace {

// One bench for one test: a database, a clock, the table, the frame and the captured message
// boxes. The order of the members matters, since members are built from top to bottom: table and
// frame need the context of the base class, and the two references bind to boxes, which must exist
// before them.
struct Records : BasicRecordsFixture<AppContext> {
    frmDataTable table{*ctx, makeRecordsLinks(*ctx)};
    TraceRecordFrame frame{*ctx, makeRecordsLinks(*ctx)};
    CapturedBoxes boxes{ctx->messageBoxes};
    QStringList& asked = boxes.texts;                            // every message text, in order
    QList<QMessageBox::StandardButton>& answers = boxes.answers; // taken in turn; Yes when none is left

    // The frame is handed just the context and its links, so it reaches this table through
    // ctx->dataTable, which is set before anything is clicked. The start time is put in after the
    // clear, as a fixed text, so that the tests can spell out the rows they expect.
    Records()
    {
        ctx->dataTable = &table;
        // Without limits no sample counts as over or under. A test that needs a limit puts its own
        // source here before it takes samples.
        table.conditionSource = [] { return SampleConditions{}; };
        table.ClearData();
        table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
    }

    // Takes one reading `gap` seconds after the last one. The clock moves first and LastReadTime
    // is copied from it, so time is wholly in the test's hands and nothing sleeps. AppendData also
    // returns true for a reading that the sampling interval leaves out, so success here does not
    // mean a new row.
    void sample(double value, double gap = 1.0)
    {
        clock.advance(gap);
        ctx->LastReadTime = clock.monotonicSeconds();
        table.ReadValue = value;
        table.ReadValueSecond = 0.0; // a dual function: the units are V and kHz
        QVERIFY(table.AppendData());
    }
    // A fresh trace of `count` samples with the given memo, saved as a new record.
    void saveTrace(int count, const QString& memo)
    {
        // Once samples are stored this asks "Abandon record?"; with no answer queued the box gives
        // Yes. An answer queued by a test before this call would be used up here instead.
        frame.cmdClear_Click();
        table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
        // The values count up from 0, so row n of a saved trace reads "n V": saveTrace(3, …)
        // leaves "0 V", "1 V" and "2 V", and a test can tell from the rows which record it is
        // looking at.
        for (int i = 0; i < count; ++i)
            sample(i);
        table.txtDataDesc->setText(memo);
        frame.cmdSaveRecord_Click();
        waitJobs();
    }
    // Each row comes back as one text with its columns joined by "|". A sample of 1.5 without a
    // comment is "0|1.5 V|", the last bar standing before the empty comment. An unknown recno
    // gives an empty list.
    QStringList detail(int recno) const
    {
        return rows(
            QStringLiteral("select SeqNo, PVal, Comment from datadetail where recno=? order by SeqNo"),
            {recno});
    }
    // Reads the local file on the fixture's own connection, so records saved on a server do not
    // show up here.
    QStringList main() const
    {
        return rows(
            QStringLiteral("select RecNo, StartTime, EndTime, Comment, PUnit, SUnit, RecStyle from datamain"
                           " order by RecNo"));
    }
    // Save, load, the record list and the export run as record jobs: their effects are there once
    // the job has ended.
    void waitJobs() const
    {
        // A context that has no job queue yet counts as idle. The macro runs the event loop while
        // it waits, so what a job hands back to the window can arrive in the meantime; a plain
        // sleep would hold it up.
        QTRY_VERIFY_WITH_TIMEOUT(ctx->recordJobs == nullptr || !ctx->recordJobs->busy(), 30000);
    }
    // Loads a record as a user does, by opening the list and clicking its item. Two waits are
    // needed: the list is filled by one job, and the load that the click starts is another.
    void choose(const QString& recno)
    {
        frame.cmdLoadRecord_Click();
        waitJobs();
        // Items begin with the record number padded to six characters. Searching for "1" padded
        // the same way finds "1     " but not "10    ", which a bare "1" would match too.
        const QList<QListWidgetItem*> items =
            frame.List1->findItems(recno.leftJustified(6), Qt::MatchStartsWith);
        // Also guards the next line: when the record is not listed the check leaves this helper
        // before first() is called on an empty list.
        QCOMPARE(items.size(), 1);
        frame.List1_Click(items.first());
        waitJobs();
    }
};

} // namespace

// There is no init or cleanup slot: a test builds its own fixture as a local variable, so no
// database, message or setting passes from one test to the next, and they may run in any order or
// alone. A slot ending in _data supplies the rows for the test of the same name.
class tst_TraceRecordFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saveWithoutSamples();
    void firstSaveIsRecordOne();
    void tenthRecordIsListedFirst();
    void saveAgainUpdatesSamplesAndMemoOnly();
    void answeringNoWritesNothing();
    void loadRestoresTheTrace();
    void longMemoIsKeptWhole();
    void readingsAfterALoadFollowItsLastSample();
    void failedSaveLeavesTheDatabaseAsItWas_data();
    void failedSaveLeavesTheDatabaseAsItWas();
    void failedLoadKeepsTheWorkingTrace();
    void serverAwayKeepsTheTrace();
    void savesAndLoadsOnTheServer();
    void saveAfterTheStoreChanged_data();
    void saveAfterTheStoreChanged();
    void clear();
    void listClosesWithoutChoosing();
    void listHoldsItsItemsWhole_data();
    void listHoldsItsItemsWhole();
    void viewBoxes();
    void exportKey();
    void loadAsksBeforeAnUnsavedTrace_data();
    void loadAsksBeforeAnUnsavedTrace();
    void exportRefusesTheFolderFiles_data();
    void exportRefusesTheFolderFiles();
    void controlsStayInsideTheFrame_data();
    void controlsStayInsideTheFrame();
};

// With nothing measured the save stops at its first message: "Are you sure?" is not asked and no
// datamain row appears.
void tst_TraceRecordFrame::saveWithoutSamples()
{
    Records r;
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.asked, QStringList{"You have to measure first"});
    QCOMPARE(r.main(), QStringList());
}

void tst_TraceRecordFrame::firstSaveIsRecordOne()
{
    Records r;
    r.sample(1.5);
    r.sample(2.5);
    r.table.txtEndTime->setText(QStringLiteral("2026/01/02 10:00:01"));
    // The second style button becomes RecStyle 1, the last column of the datamain row below.
    r.frame.optSampleStyle[1]->click();
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.asked, QStringList{"Are you sure?"});
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    // The memo was left empty, hence the two bars side by side between the end time and the unit.
    QCOMPARE(r.main(), QStringList{"1|2026/01/02 10:00:00|2026/01/02 10:00:01||V|kHz|1"});
    QCOMPARE(r.detail(1), (QStringList{"0|1.5 V|", "1|2.5 V|"}));
}

void tst_TraceRecordFrame::tenthRecordIsListedFirst()
{
    Records r;
    // Ten is the smallest count at which order by number and order by text differ: sorted
    // downwards as text, "9" would come before "10".
    for (int n = 1; n <= 10; ++n)
        r.saveTrace(1, QStringLiteral("trace %1 with a memo longer than 25 characters").arg(n));
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("10"));
    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QVERIFY(r.frame.List1->isVisibleTo(r.frame.List1->parentWidget()));
    QCOMPARE(r.frame.List1->count(), 10);
    const QString first = r.frame.List1->item(0)->text();
    // The item is 46 characters long: 6 for the padded number, 15 for "2026/01/02 10: " and 25 for
    // the start of the memo, which therefore ends in the middle of "longer".
    QCOMPARE(first, QStringLiteral("10    2026/01/02 10: trace 10 with a memo long"));
    QCOMPARE(first.size(), 46);
    QVERIFY(r.frame.List1->item(1)->text().startsWith(QStringLiteral("9     ")));
    // Cut in the list, whole in the database.
    QCOMPARE(r.rows(QStringLiteral("select Comment from datamain where RecNo=10")),
             QStringList{"trace 10 with a memo longer than 25 characters"});
}

void tst_TraceRecordFrame::saveAgainUpdatesSamplesAndMemoOnly()
{
    Records r;
    r.sample(1);
    r.table.txtDataDesc->setText(QStringLiteral("first"));
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    // The whole datamain row as first saved. The second save is measured against it, so a column
    // changed by mistake is noticed without being listed here.
    const QStringList before = r.main();

    // Taken before the unit box is changed: the stored value carries its unit as text, so this
    // sample is "2 V" in spite of the "mA" typed next.
    r.sample(2);
    r.table.txtDataDesc->setText(QStringLiteral("second"));
    // Unit, end time and style are all changed on purpose before the second save, to show that an
    // update leaves the three as they were in datamain.
    r.table.txtPUnit->setText(QStringLiteral("mA"));
    r.table.txtEndTime->setText(QStringLiteral("2026/01/02 11:00:00"));
    r.frame.optSampleStyle[1]->click();
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.asked, (QStringList{"Are you sure?", "Do you want to update?"}));
    // The bars are part of the search text, so just the complete memo column is exchanged and
    // everything else must equal the earlier row.
    QCOMPARE(
        r.main(),
        QStringList{QString(before.first()).replace(QStringLiteral("|first|"), QStringLiteral("|second|"))});
    QCOMPARE(r.detail(1), (QStringList{"0|1 V|", "1|2 V|"}));
}

void tst_TraceRecordFrame::answeringNoWritesNothing()
{
    Records r;
    r.sample(1);
    // One No is queued and the first question takes it. The next save finds the queue empty and
    // gets Yes, which is how record 1 comes about further down.
    r.answers = {QMessageBox::No};
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.main(), QStringList());
    // An empty record number marks a trace that has not been saved. It must stay empty after a No,
    // or the next save would ask for an update instead of a new record.
    QCOMPARE(r.table.txtRecno.text(), QString());

    r.frame.cmdSaveRecord_Click(); // record 1
    r.waitJobs();
    r.sample(2);
    r.table.txtDataDesc->setText(QStringLiteral("changed"));
    r.answers = {QMessageBox::No};
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.asked.last(), QStringLiteral("Do you want to update?"));
    // The sample taken since the save and the changed memo are both still missing from the record:
    // a refused update writes neither table.
    QCOMPARE(r.detail(1), QStringList{"0|1 V|"});
    QCOMPARE(r.rows(QStringLiteral("select Comment from datamain")), QStringList{""});
}

void tst_TraceRecordFrame::loadRestoresTheTrace()
{
    Records r;
    const QString memo = QStringLiteral("memo with 'single' and \"double\" quotes");
    // The text must come back exactly as typed. datamain is still read at the end of the test, so
    // no part of it may have run as a statement.
    const QString comment = QStringLiteral("'; drop table datamain; --");
    // The upper limit is 10, with no lower one. Together with the interval of 100 set next, only
    // the first reading and those above 10 are stored: 1, 12 and 15 become SeqNo 0, 1 and 2. The 2
    // in between is dropped and uses up no number.
    r.table.conditionSource = [] { return SampleConditions{10.0, std::nullopt, QString()}; };
    r.table.txtTimerSample->setText(QStringLiteral("100"));
    r.sample(1);
    r.sample(12); // over the limit
    r.sample(2);  // not stored
    r.sample(15); // over the limit
    // Opens the comment for the second row, the value 12. The comment is expected on SeqNo 1 and
    // on no other row after the load.
    r.table.grdHelQuest_Click(1, 5);
    r.table.txtDataComment->setText(comment);
    r.table.cmdProcOK_Click();
    r.table.txtDataDesc->setText(memo);
    r.table.txtEndTime->setText(QStringLiteral("2026/01/02 10:00:04"));
    r.frame.optSampleStyle[1]->click();
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    r.saveTrace(3, QStringLiteral("another")); // record 2 replaces the working trace

    // Moves the style away from what record 1 was saved with, so that finding the second button
    // checked later proves the load set it.
    r.frame.optSampleStyle[0]->click();
    r.table.CmbSample->setCurrentIndex(r.table.CmbSample->findText(QStringLiteral("Over MAX")));
    r.table.CmbSample_Click();
    r.choose(QStringLiteral("1"));
    QVERIFY(r.frame.List1->isHidden());
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(r.table.txtDataDesc->text(), memo);
    QCOMPARE(r.table.txtStartTime->text(), QStringLiteral("2026/01/02 10:00:00"));
    QCOMPARE(r.table.txtEndTime->text(), QStringLiteral("2026/01/02 10:00:04"));
    QCOMPARE(r.table.txtPUnit->text(), QStringLiteral("V"));
    QVERIFY(r.frame.optSampleStyle[1]->isChecked());
    // Listed under the filter that was chosen before the load.
    QCOMPARE(r.table.iCurrentRow, 2);
    // Row numbers here are places in the filtered list, not SeqNo: row 0 is the value 12 with
    // SeqNo 1, because the reading of 1 is not over the limit.
    QCOMPARE(r.table.GetValuePrimary(0), QStringLiteral("12 V"));
    QCOMPARE(r.table.model->text(0, SampleTableModel::ColComment), comment);
    QCOMPARE(r.table.model->text(1, SampleTableModel::ColCondition), QStringLiteral("Over MAX"));
    // The filter hides rows from the list only. In datatemp the loaded trace is complete, with
    // Reason 0 for the reading kept by the interval and 1 for the two over the limit.
    QCOMPARE(r.rows(QStringLiteral("select SeqNo, Reason, Comment from datatemp order by SeqNo")),
             (QStringList{"0|0|", "1|1|" + comment, "2|1|"}));
    QCOMPARE(r.rows(QStringLiteral("select Comment from datamain where RecNo=1")), QStringList{memo});
    // Loading it again changes nothing; saving it is an update of record 1.
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QCOMPARE(r.asked.last(), QStringLiteral("Do you want to update?"));
    // Two traces were saved, and saving the loaded one again adds no third record.
    QCOMPARE(r.rows(QStringLiteral("select count(*) from datamain")), QStringList{"2"});
}

void tst_TraceRecordFrame::longMemoIsKeptWhole()
{
    // Longer than a line edit's default limit of 32,767 characters.
    Records r;
    QString memo;
    // Stops at the first length of 40,000 or more. The numbered pieces differ from one another, so
    // a missing or doubled stretch changes the text and not just its length.
    for (int i = 0; memo.size() < 40000; ++i)
        memo += QStringLiteral("line %1 of the memo; ").arg(i);
    r.saveTrace(1, memo);
    QCOMPARE(r.table.txtDataDesc->text(), memo);
    QCOMPARE(r.rows(QStringLiteral("select length(Comment) from datamain where RecNo=1")),
             QStringList{QString::number(memo.size())});
    // Puts another memo in the box first. Otherwise the last comparison would pass on the text
    // still standing there, without any load.
    r.saveTrace(1, QStringLiteral("another"));
    r.choose(QStringLiteral("1"));
    QCOMPARE(r.table.txtDataDesc->text(), memo);
}

// Readings after a load carry their real time, and their TimeTick and DiffLastTime go on from the
// record's last sample, also when this session's own trace had counted further.
void tst_TraceRecordFrame::readingsAfterALoadFollowItsLastSample()
{
    // Record 1 ends at TimeTick 2, while the five-sample trace saved after it has counted further.
    // A reading that follows the load must be reckoned from the 2.
    Records r;
    r.saveTrace(3, QStringLiteral("three")); // 10:00:00..10:00:02, TimeTick 0..2
    r.saveTrace(5, QStringLiteral("five"));
    r.choose(QStringLiteral("1"));
    r.sample(7, 100);
    r.sample(8, 2.4);
    const QDateTime now = r.clock.now();
    // If the clock began at 0 it now stands at 3 + 5 + 100 + 2.4 = 110.4 s, so t is 110. The
    // reading of 7 came at 108, which is TimeTick t - 2, and its DiffLastTime is 108 - 2 = 106, or
    // t - 4. The reading of 8 has TimeTick 110 and DiffLastTime 110 - 108 = 2.
    const qint64 t = qint64(std::llround(r.clock.monotonicSeconds()));
    auto at = [](const QDateTime& when) { return TimeText::dateTime(when); };
    // RecTime moves in step with the whole seconds of TimeTick. In the same example the last
    // reading belongs to second 110, which lies 400 ms before now, and the one before it to second
    // 108, 2400 ms before now.
    QCOMPARE(r.rows(QStringLiteral(
                 "select SeqNo,RecTime,PVal,TimeTick,DiffLastTime from datatemp order by SeqNo")),
             (QStringList{"0|2026/01/02 10:00:00|0 V|0|0", "1|2026/01/02 10:00:01|1 V|1|1",
                          "2|2026/01/02 10:00:02|2 V|2|1",
                          QStringLiteral("3|%1|7 V|%2|%3").arg(at(now.addMSecs(-2400))).arg(t - 2).arg(t - 4),
                          QStringLiteral("4|%1|8 V|%2|2").arg(at(now.addMSecs(-400))).arg(t)}));
    QCOMPARE(r.table.iCurrentRow, 5);
}

void tst_TraceRecordFrame::failedSaveLeavesTheDatabaseAsItWas_data()
{
    QTest::addColumn<bool>("update");
    QTest::newRow("new record") << false;
    QTest::newRow("update") << true;
}

void tst_TraceRecordFrame::failedSaveLeavesTheDatabaseAsItWas()
{
    QFETCH(bool, update);
    Records r;
    r.sample(1);
    r.sample(2);
    if (update) {
        r.frame.cmdSaveRecord_Click();
        r.waitJobs();
        r.sample(3);
        r.table.txtDataDesc->setText(QStringLiteral("new memo"));
    }
    // Both tables are noted just before the failure. For a new record the two lists are empty, for
    // an update they hold record 1 with its two samples.
    const QStringList mainBefore = r.main();
    const QStringList detailBefore = r.detail(1);
    // The samples cannot be copied: the save fails after its first statements ran. The trigger is
    // in the file, not on this connection: the save runs on the record-job worker's own.
    r.exec(QStringLiteral("create trigger full before insert on datadetail"
                          " begin select raise(abort, 'database or disk is full'); end"));
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    QVERIFY2(r.asked.last().startsWith(QStringLiteral("System Error caused by ")),
             qPrintable(r.asked.last()));
    QVERIFY(r.asked.last().contains(QStringLiteral("disk is full")));
    // raise(abort) takes back just the statement that failed. That datamain is unchanged too shows
    // that the save undid its earlier statements as well, so header and samples are written
    // together or not at all.
    QCOMPARE(r.main(), mainBefore);
    QCOMPARE(r.detail(1), detailBefore);
    // The number on the window must agree with the database: still empty when no record came
    // about, still 1 when an existing one could not be updated.
    QCOMPARE(r.table.txtRecno.text(), update ? QStringLiteral("1") : QString());

    // Once the cause is gone the same save goes through.
    r.exec(QStringLiteral("drop trigger full"));
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();
    // The failed attempt used up no record number: the new record is still number 1.
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(r.detail(1).size(), update ? 3 : 2);
}

void tst_TraceRecordFrame::failedLoadKeepsTheWorkingTrace()
{
    Records r;
    r.saveTrace(2, QStringLiteral("saved"));
    r.frame.cmdClear_Click();
    r.sample(7);
    // Created after the sample of 7, because storing a sample is an insert into datatemp and the
    // trigger would stop that as well.
    r.exec(QStringLiteral("create trigger full before insert on datatemp"
                          " begin select raise(abort, 'database or disk is full'); end"));
    // The unsaved sample brings up "Abandon record?" first, answered Yes by default, so the error
    // is looked for as the last message. Even after that Yes the old trace has to survive a load
    // that fails.
    r.choose(QStringLiteral("1"));
    QVERIFY(r.asked.last().startsWith(QStringLiteral("System Error caused by ")));
    // The database and the list are checked separately: the 7 must still be in datatemp and also
    // still be shown in row 0.
    QCOMPARE(r.rows(QStringLiteral("select PVal from datatemp")), QStringList{"7 V"});
    QCOMPARE(r.table.txtRecno.text(), QString());
    QCOMPARE(r.table.GetValuePrimary(0), QStringLiteral("7 V"));
}

void tst_TraceRecordFrame::serverAwayKeepsTheTrace()
{
    // The records go to a server that does not answer (nothing listens on the port).
    Records r;
    RecordsConfig config;
    config.store = RecordsConfig::Store::PostgreSql;
    config.host = QStringLiteral("127.0.0.1");
    // Listening on port 0 lets the system pick a free port. Once the server is closed a connection
    // to that port is refused at once, where an unreachable host could keep the job waiting.
    QTcpServer free;
    QVERIFY(free.listen(QHostAddress::LocalHost, 0));
    config.port = free.serverPort();
    free.close();
    config.user = QStringLiteral("bench");
    QVERIFY(config.save(r.ctx->iniFile()));

    r.saveTrace(3, QStringLiteral("kept"));
    const QString message = r.asked.last();
    // The driver's reason is in the user's language; it names the port it could not reach.
    const QString reason = message.section(QStringLiteral(" cannot be used: "), 1);
    QVERIFY2(message.contains(config.serverName()) && reason.contains(QString::number(config.port)) &&
                 message.contains(QStringLiteral("working table")),
             qPrintable(message));
    QCOMPARE(r.table.txtRecno.text(), QString());
    // The three samples stay in the working table, and the next line shows that the save did not
    // turn to the local file by itself when the server was away.
    QCOMPARE(r.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"3"});
    QCOMPARE(r.rows(QStringLiteral("select count(*) from datamain")), QStringList{"0"});

    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QVERIFY2(r.asked.last().contains(config.serverName()), qPrintable(r.asked.last()));
    // A list that could not be read is not opened empty. The working trace stays on the table as
    // well, as its third value shows.
    QVERIFY(r.frame.List1->isHidden());
    QCOMPARE(r.table.GetValuePrimary(2), QStringLiteral("2 V"));
}

void tst_TraceRecordFrame::savesAndLoadsOnTheServer()
{
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    // Locals go in reverse order: first the bench with its jobs, then this guard closes the
    // store's connection, and the server last. The guard therefore has to stay between the server
    // and the bench.
    auto closeFirst = qScopeGuard([] { PgRecordStore::closeConnection(); });
    Records r;
    // The store is chosen through the ini file after table and frame were built, so the save has
    // to go by the file and not by what was set when the frame was made.
    QVERIFY(server.config(QStringLiteral("Bench 7")).save(r.ctx->iniFile()));
    r.saveTrace(3, QStringLiteral("on the server"));
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(r.main(), QStringList{}); // nothing in the local file's records
    r.saveTrace(2, QStringLiteral("second"));

    // The list names the bench of each record; choosing one brings its samples back.
    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QCOMPARE(r.frame.List1->count(), 2);
    // The newest record comes first, so item 1 is record 1. The station follows the memo at the
    // end of the item, and the tooltip names it too.
    QVERIFY2(r.frame.List1->item(1)->text().endsWith(QStringLiteral(" Bench 7")),
             qPrintable(r.frame.List1->item(1)->text()));
    QVERIFY(r.frame.List1->item(1)->toolTip().contains(QStringLiteral("Station: Bench 7")));
    r.frame.List1_Click(r.frame.List1->item(1));
    r.waitJobs();
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(r.table.txtDataDesc->text(), QStringLiteral("on the server"));
    QCOMPARE(r.rows(QStringLiteral("select PVal from datatemp order by SeqNo")),
             (QStringList{"0 V", "1 V", "2 V"}));
}

// Record 1 exists in both stores. Loaded from one, saved after [Records] chose the other: a new
// record in the chosen store, the other store's record 1 untouched.
void tst_TraceRecordFrame::saveAfterTheStoreChanged_data()
{
    QTest::addColumn<bool>("loadFromServer");
    QTest::newRow("server record, then local") << true;
    QTest::newRow("local record, then server") << false;
}

void tst_TraceRecordFrame::saveAfterTheStoreChanged()
{
    QFETCH(bool, loadFromServer);
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto closeFirst = qScopeGuard([] { PgRecordStore::closeConnection(); });
    Records r;
    const RecordsConfig pg = server.config();
    // A default configuration means the local records file. Saving it to the ini file switches
    // back from the server.
    const RecordsConfig local;
    // The saves run on the record-job worker's own connection: the test asks the server itself.
    QSqlDatabase peer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("peer"));
    // Qt wants no handle left on a connection when it is removed, so the variable is emptied
    // first. The copy and the query inside serverRecords end with each call. Declared after the
    // server, this guard also runs before the server goes.
    auto closePeer = qScopeGuard([&peer] {
        peer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    });
    peer.setHostName(pg.host);
    peer.setPort(pg.port);
    peer.setDatabaseName(pg.database);
    peer.setUserName(pg.user);
    // Reads the records as the server holds them. An error is returned as the one row of the list,
    // so a failed comparison prints the driver's text. The connection is opened on the first call
    // and used again after that.
    auto serverRecords = [&] {
        QSqlDatabase db = peer;
        if (!db.isOpen() && !db.open())
            return QStringList{db.lastError().text()};
        QStringList out;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("select recno, comment from datamain order by recno")))
            return QStringList{q.lastError().text()};
        while (q.next())
            out << q.value(0).toString() + "|" + q.value(1).toString();
        return out;
    };

    // Each store numbers its own records, so after these four steps both have a record 1, told
    // apart by memo and by sample count: two local, three on the server.
    QVERIFY(local.save(r.ctx->iniFile()));
    r.saveTrace(2, QStringLiteral("local one"));
    QVERIFY(pg.save(r.ctx->iniFile()));
    r.saveTrace(3, QStringLiteral("server one"));

    QVERIFY((loadFromServer ? pg : local).save(r.ctx->iniFile()));
    r.choose(QStringLiteral("1"));
    // The store is switched between load and save. The trace still shows record number 1, but in
    // the store now chosen that number belongs to a different trace.
    QVERIFY((loadFromServer ? local : pg).save(r.ctx->iniFile()));
    r.table.txtDataDesc->setText(QStringLiteral("changed"));
    r.asked.clear();
    r.frame.cmdSaveRecord_Click();
    r.waitJobs();

    // One question covers both matters, naming the store the trace came from and the one it will
    // go to; neither "Are you sure?" nor "Do you want to update?" is put besides it.
    QCOMPARE(r.asked.size(), 1);
    const QString question = r.asked.first();
    QVERIFY2(question.contains(QStringLiteral("local records file")) && question.contains(pg.serverName()) &&
                 question.contains(QStringLiteral("new record")),
             qPrintable(question));
    // The chosen store already holds a record 1, so the new one gets 2.
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("2"));
    const QStringList localMain =
        r.rows(QStringLiteral("select RecNo, Comment from datamain order by RecNo"));
    if (loadFromServer) {
        QCOMPARE(localMain, (QStringList{"1|local one", "2|changed"}));
        QCOMPARE(r.detail(1), (QStringList{"0|0 V|", "1|1 V|"}));
        QCOMPARE(serverRecords(), QStringList{"1|server one"});
    } else {
        QCOMPARE(localMain, QStringList{"1|local one"});
        QCOMPARE(serverRecords(), (QStringList{"1|server one", "2|changed"}));
    }

    // Saved again in the same store: an update of the new record.
    r.asked.clear();
    // The question is put before the click returns, so it can be compared without waiting for the
    // job. The trace now belongs to the chosen store, and the plain update question is back.
    r.frame.cmdSaveRecord_Click();
    QCOMPARE(r.asked, QStringList{"Do you want to update?"});
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("2"));
}

void tst_TraceRecordFrame::clear()
{
    Records r;
    r.frame.cmdClear_Click(); // nothing stored: no question
    QCOMPARE(r.asked, QStringList());

    r.sample(1);
    // A value that the clear would not leave behind: it must still be 42 after No, and is set to 0
    // along with the rows after Yes.
    r.ctx->LastReadTime = 42;
    r.answers = {QMessageBox::No};
    r.frame.cmdClear_Click();
    QCOMPARE(r.asked, QStringList{"Abandon record?"});
    QCOMPARE(r.table.iCurrentRow, 1);
    QCOMPARE(r.ctx->LastReadTime, 42.0);

    // The queued No is used up, so this time the answer is Yes.
    r.frame.cmdClear_Click();
    QCOMPARE(r.asked.size(), 2);
    QCOMPARE(r.table.iCurrentRow, 0);
    QCOMPARE(r.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"0"});
    QCOMPARE(r.ctx->LastReadTime, 0.0);
}

void tst_TraceRecordFrame::listClosesWithoutChoosing()
{
    Records r;
    r.saveTrace(1, QStringLiteral("one"));
    QWidget host; // the front panel
    host.resize(400, 300);
    // The list lies on the host in the top 300 by 100 pixels, which leaves room on the panel for
    // the click outside it.
    r.frame.setListHost(&host, QRect(0, 0, 300, 100));
    // A widget counts as visible only while its window is shown, so the checks on the list need
    // the host on screen.
    host.show();
    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QVERIFY(r.frame.List1->isVisible());
    QTest::keyClick(r.frame.List1, Qt::Key_Escape);
    QVERIFY(!r.frame.List1->isVisible());

    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QVERIFY(r.frame.List1->isVisible());
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(350, 200)); // elsewhere on the panel
    QVERIFY(!r.frame.List1->isVisible());
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1")); // nothing loaded

    // From the keyboard: Return chooses the current record.
    r.saveTrace(2, QStringLiteral("two"));
    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    r.frame.List1->setCurrentRow(1); // record 1 (the newest is listed first)
    QTest::keyClick(r.frame.List1, Qt::Key_Return);
    r.waitJobs();
    QVERIFY(!r.frame.List1->isVisible());
    QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
    QCOMPARE(r.table.txtDataDesc->text(), QStringLiteral("one"));
}

// The record list shows its 46-character items (and a station after them) whole: in the main
// window it grows out of the front panel to the left; alone on a narrow panel its face shrinks.
void tst_TraceRecordFrame::listHoldsItsItemsWhole_data()
{
    QTest::addColumn<int>("windowWidth"); // twips; 0: the panel is a window of its own
    QTest::newRow("front panel in the main window") << 12000;
    QTest::newRow("front panel alone") << 0;
}

void tst_TraceRecordFrame::listHoldsItsItemsWhole()
{
    QFETCH(int, windowWidth);
    Records r;
    r.saveTrace(1, QStringLiteral("a memo of twenty-five chs and more"));
    QWidget window;
    // In the main window the panel is a child that the window owns and deletes; alone, the panel
    // and the window are the same widget.
    QWidget* panel = windowWidth > 0 ? new QWidget(&window) : &window;
    if (windowWidth > 0) {
        window.resize(Twips::toPixels(windowWidth), Twips::toPixels(8650));
        // The panel runs from 7850 to 11950 in a window 12000 twips wide, so the list has next to
        // no room to its right and all of the 7850 on its left.
        panel->setGeometry(Twips::rect(7850, 0, 4100, 3420));
    } else {
        window.resize(Twips::toPixels(4100), Twips::toPixels(3420));
    }
    r.frame.setListHost(panel, Twips::rect(60, 45, 3885, 1605));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    r.frame.cmdLoadRecord_Click();
    r.waitJobs();
    QListWidget* list = r.frame.List1;
    QVERIFY(list->isVisible());
    QCOMPARE(list->item(0)->text().size(), 46);
    const QFontMetrics fm(list->font());
    // Measured with the list's own font, after any shrinking, so the check holds whichever way the
    // list made room. The width is that of the viewport, as frame and scroll bar take their part
    // of the list.
    QVERIFY2(fm.horizontalAdvance(list->item(0)->text()) <= list->viewport()->width() - 6,
             qPrintable(QStringLiteral("%1 px in %2")
                            .arg(fm.horizontalAdvance(list->item(0)->text()))
                            .arg(list->viewport()->width())));
    QVERIFY(window.rect().contains(list->geometry()));
    // Shrinking has a lower bound: the text has to fit without going under 6 points.
    QVERIFY(list->font().pointSizeF() >= 6.0);
    QTest::keyClick(list, Qt::Key_Escape); // closed before its window goes
}

void tst_TraceRecordFrame::viewBoxes()
{
    Records r;
    QMdiArea area;
    area.resize(1200, 900);
    QMdiSubWindow* tableWindow = area.addSubWindow(&r.table);
    // The table is a member of the bench, but an MDI area deletes the windows added to it. The
    // table is taken out again before the area goes, also when a check fails and leaves early;
    // otherwise it would be destroyed twice.
    const auto giveBack = qScopeGuard([&] { area.removeSubWindow(&r.table); });
    area.show();
    r.frame.chkShowStyle[0]->click(); // "Graph" off: the table alone, full height
    QVERIFY(!r.frame.chkShowStyle[0]->isChecked());
    QCOMPARE(tableWindow->geometry(), Twips::rect(0, 0, 7850, 7300));
    QVERIFY(tableWindow->isVisible());
    // At least one of the two views stays on. Switching off the last one brings the other back
    // instead of leaving nothing to see.
    r.frame.chkShowStyle[1]->click(); // neither: "Graph" comes back on, the table is hidden
    QVERIFY(r.frame.chkShowStyle[0]->isChecked());
    QVERIFY(!r.frame.chkShowStyle[1]->isChecked());
    QVERIFY(!tableWindow->isVisible());
    r.frame.chkShowStyle[1]->click(); // both: the table takes the lower half
    // The full height of 7300 is shared: the table begins at 3650 and is 3650 high.
    QCOMPARE(tableWindow->geometry(), Twips::rect(0, 3650, 7850, 3650));
    QVERIFY(tableWindow->isVisible());
}

void tst_TraceRecordFrame::exportKey()
{
    Records r;
    r.sample(1.5);
    QString chosen;
    // The dialog is replaced by a function that returns the current value of chosen. It is
    // captured by reference, so the test changes the answer by assigning to it; while it is empty
    // the dialog counts as cancelled.
    r.ctx->fileDialogs.choose = [&](QWidget*, FileDialogs::Mode, const QString&, const QString&,
                                    const QString&, const QString&) { return chosen; };
    r.frame.cmdExport->click(); // cancelled: nothing written, nothing said
    r.waitJobs();
    QCOMPARE(QDir(r.dir.path()).entryList({"*.csv"}, QDir::Files), QStringList());
    QCOMPARE(r.asked, QStringList());

    chosen = r.dir.filePath(QStringLiteral("trace")); // the suffix is added
    r.frame.cmdExport->click();
    r.waitJobs();
    QFile out(chosen + QStringLiteral(".csv"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll().split('\n').value(1),
             QByteArray("0,2026/01/02 10:00:00,1.5,V,0,kHz,0,Time,,0,0\r"));

    chosen = r.dir.filePath(QStringLiteral("no/such/folder/trace.csv"));
    r.frame.cmdExport->click();
    r.waitJobs();
    // Messages are counted from the start of the test, so this one also proves that the successful
    // export before it said nothing.
    QCOMPARE(r.asked.size(), 1);
    QVERIFY(r.asked.first().contains(QStringLiteral("trace.csv")));
}

void tst_TraceRecordFrame::controlsStayInsideTheFrame_data()
{
    QTest::addColumn<double>("panelPoints"); // the front panel's font
    QTest::addColumn<double>("heightTwips"); // the frame's height on the panel
    QTest::newRow("front panel") << 7.0 << 1305.0;
    QTest::newRow("larger panel font") << 12.0 << 1305.0;
    QTest::newRow("shorter frame") << 7.0 << 950.0;
}

void tst_TraceRecordFrame::controlsStayInsideTheFrame()
{
    QFETCH(double, panelPoints);
    QFETCH(double, heightTwips);
    BasicRecordsFixture<AppContext> f;
    QWidget panel;
    QFont font = panel.font();
    font.setPointSizeF(panelPoints);
    panel.setFont(font);
    panel.resize(Twips::toPixels(4100), Twips::toPixels(3420));
    // The frame is a local variable with a parent. Being declared after the panel it is destroyed
    // first and leaves the panel's children; the other way round the panel would try to delete it.
    TraceRecordFrame frame(*f.ctx, makeRecordsLinks(*f.ctx), &panel);
    frame.setGeometry(Twips::rect(60, 1680, 2700, heightTwips));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The last row ("Continuous", "Trigger") must not fall below the frame's edge, and no row may
    // shrink below its text.
    const QRect inside = frame.contentsRect();
    const QList<QWidget*> controls{frame.cmdSaveRecord,     frame.cmdLoadRecord,    frame.cmdClear,
                                   frame.cmdExport,         frame.chkShowStyle[0],  frame.chkShowStyle[1],
                                   frame.optSampleStyle[0], frame.optSampleStyle[1]};
    for (QWidget* control : controls) {
        QVERIFY2(inside.contains(control->geometry()), qPrintable(control->objectName()));
        QVERIFY2(control->height() >= control->fontMetrics().height(), qPrintable(control->objectName()));
        // To make its rows fit the frame may use a smaller font than the panel, but not a larger
        // one.
        QVERIFY(control->font().pointSizeF() <= panelPoints);
    }
}

void tst_TraceRecordFrame::loadAsksBeforeAnUnsavedTrace_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("answer"); // to "Abandon record?"
    QTest::addColumn<bool>("loaded");
    QTest::newRow("answered No") << false << int(QMessageBox::No) << false;
    QTest::newRow("answered Yes") << false << int(QMessageBox::Yes) << true;
    // Yes stands ready here but no question is put: a run refuses the load outright, whatever the
    // user would have answered.
    QTest::newRow("during a run") << true << int(QMessageBox::Yes) << false;
}

void tst_TraceRecordFrame::loadAsksBeforeAnUnsavedTrace()
{
    QFETCH(bool, running);
    QFETCH(int, answer);
    QFETCH(bool, loaded);
    Records r;
    r.saveTrace(2, QStringLiteral("saved one"));
    // Clears the saved record away, so the three samples that follow form a trace without a record
    // number. Asked about here, the boxes are emptied again before the load.
    r.frame.cmdClear_Click();
    for (double v : {7.0, 8.0, 9.0})
        r.sample(v); // just measured, not saved
    const QStringList before = r.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo"));
    QCOMPARE(before.size(), 3);
    r.asked.clear();
    r.answers = {QMessageBox::StandardButton(answer)};
    r.ctx->bRunning = running;
    // The list itself opens without a message, also during a run. Question or refusal comes when a
    // record is clicked.
    r.choose(QStringLiteral("1"));
    r.ctx->bRunning = false;

    QCOMPARE(r.asked.size(), 1);
    QCOMPARE(r.asked[0], running
                             ? QStringLiteral("A record cannot be loaded during a run: stop the run first.")
                             : QStringLiteral("Abandon record?"));
    const QStringList after = r.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo"));
    if (loaded) {
        // The two samples of record 1 have replaced the three measured ones entirely; no 9 is left
        // over at SeqNo 2.
        QCOMPARE(after, (QStringList{"0|0 V", "1|1 V"}));
        QCOMPARE(r.table.txtRecno.text(), QStringLiteral("1"));
        return;
    }
    // Every sample kept, and the trace still the current one: the next reading follows it.
    QCOMPARE(after, before);
    QCOMPARE(r.table.txtRecno.text(), QString());
    QCOMPARE(r.table.iCurrentRow, 3);
    // Numbering goes on at 3, directly after the kept samples, so the refused load has not
    // disturbed the table's count either.
    r.sample(10);
    QCOMPARE(r.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo")).last(),
             QStringLiteral("3|10 V"));
}

void tst_TraceRecordFrame::exportRefusesTheFolderFiles_data()
{
    QTest::addColumn<QString>("name");   // what the user picks, in the application folder
    // The links are made in a subfolder under harmless names, so a comparison of file names would
    // not find them out: the export has to see which file a path leads to.
    QTest::addColumn<QString>("target"); // the folder's file it leads to; empty: name itself
    QTest::addColumn<QString>("link");   // "sym", "hard" or none
    QTest::newRow("the database") << "QTV5170.db"
                                  << ""
                                  << "";
    QTest::newRow("its WAL") << "QTV5170.db-wal"
                             << ""
                             << "";
    QTest::newRow("the lock file") << "QTV5170.lock"
                                   << ""
                                   << "";
    QTest::newRow("the operation file") << "QTV-5170.Log"
                                        << ""
                                        << "";
    QTest::newRow("the ini") << "QTV-5170.ini"
                             << ""
                             << "";
    QTest::newRow("a symlink to the database") << "other/trace.csv"
                                               << "QTV5170.db"
                                               << "sym";
    QTest::newRow("a dangling symlink to the WAL") << "other/wal.csv"
                                                   << "QTV5170.db-wal"
                                                   << "sym";
    QTest::newRow("a hard link to the database") << "other/hard.csv"
                                                 << "QTV5170.db"
                                                 << "hard";
}

void tst_TraceRecordFrame::exportRefusesTheFolderFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QFETCH(QString, link);
    Records r;
    r.saveTrace(2, QStringLiteral("kept"));
    // Leaves an unsaved sample beside the saved record, so both the records and the working trace
    // have something to lose.
    r.sample(5);
    const QString folder = r.dir.path();
    QVERIFY(QDir(folder).mkpath(QStringLiteral("other")));
    const QString chosen = folder + u'/' + name;
    // The file that must come through untouched: the link's target, or the chosen file itself when
    // there is no link.
    const QString kept = folder + u'/' + (target.isEmpty() ? name : target);
    if (link == QLatin1String("sym"))
        QVERIFY(QFile::link(kept, chosen));
    else if (link == QLatin1String("hard"))
        QVERIFY(::link(QFile::encodeName(kept).constData(), QFile::encodeName(chosen).constData()) == 0);
    // A file that does not exist has size 0, so for such a target the later comparison also shows
    // that the export has put nothing into it.
    const qint64 size = QFileInfo(kept).size();
    const QStringList records = r.main();
    const QStringList trace = r.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo"));
    r.asked.clear();
    r.ctx->fileDialogs.choose = [&](QWidget*, FileDialogs::Mode, const QString&, const QString&,
                                    const QString&, const QString&) { return chosen; };
    // The refusal comes within the click, before any job is started, so nothing is waited for.
    r.frame.cmdExport->click();

    QCOMPARE(r.asked.size(), 1);
    // The message names the folder's own file and not the link the user picked, so the user learns
    // why a name like trace.csv was turned down.
    QVERIFY2(r.asked[0].contains(QDir::toNativeSeparators(kept)) &&
                 r.asked[0].contains(QLatin1String("Nothing was exported")),
             qPrintable(r.asked[0]));
    QCOMPARE(QFileInfo(kept).size(), size);
    QCOMPARE(r.main(), records);
    QCOMPARE(r.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo")), trace);
    QCOMPARE(r.detail(1).size(), 2);
}

QTEST_MAIN(tst_TraceRecordFrame)
#include "tst_TraceRecordFrame.moc"
