#include "QuietRecordsLinks.h"
#include "RecordsFixture.h"
#include "common/TimeText.h"
#include "coreui/AppContext.h"
#include "coreui/Twips.h"
#include "records/RecordJobStart.h"
#include "records/SampleGridView.h"
#include "records/SampleTableModel.h"
#include "records/data/SampleClassifier.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// The records windows' links with the bench's watchers: the SeqNos of the samples they learn
// were stored, in the order they learn it.
class WatchedLinks final : public QuietRecordsLinks {
public:
    void readingOutcome(const SampleRecorder::Outcome& outcome) override
    {
        for (const StoredSample& s : outcome.writtenBack)
            stored << s.seqNo;
        if (outcome.status == SampleRecorder::Outcome::Status::Stored)
            stored << outcome.sample.seqNo;
    }
    QList<qint64> stored;
};

struct Table : BasicRecordsFixture<AppContext> {
    frmDataTable table;
    SampleConditions conditions;

    explicit Table(std::unique_ptr<RecordsLinks> links = std::make_unique<QuietRecordsLinks>())
        : table(*ctx, std::move(links))
    {
        ctx->dataTable = &table;
        table.conditionSource = [this] { return conditions; };
        table.ClearData();
        table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
    }

    // One reading taken `gap` seconds after the previous one (the clock starts at 0).
    void read(double value, double gap = 1.0, double second = 0.0)
    {
        clock.advance(gap);
        ctx->LastReadTime = clock.monotonicSeconds();
        table.ReadValue = value;
        table.ReadValueSecond = second;
        QVERIFY(table.AppendData());
    }

    QStringList stored() const
    {
        return rows(QStringLiteral("select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                                   " from datatemp order by SeqNo"));
    }

    int comboIndex(const QString& entry) const { return table.CmbSample->findText(entry); }
    void filter(const QString& entry)
    {
        table.CmbSample->setCurrentIndex(comboIndex(entry));
        table.CmbSample_Click();
    }
    QStringList listed(int column) const
    {
        QStringList out;
        for (int r = 0; r < table.model->rows(); ++r)
            out << table.model->text(r, column);
        return out;
    }
};

} // namespace

class tst_frmDataTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appendData_data();
    void appendData();
    void holdDropStoresNothing();
    void filters_data();
    void filters();
    void appendAfterFilteredListingKeepsSeqNoUnique();
    void listingReadsTheWorkingTable_data();
    void listingReadsTheWorkingTable();
    void sampleStoredWhileRelistingIsListedOnce();
    void longRelistIsAJobThatLosesNoSample_data();
    void longRelistIsAJobThatLosesNoSample();
    void rowTexts();
    void rowSelected();
    void commentGoesToTheChosenSampleOnly();
    void gridScrollsAndHitsRows();
    void clearData();
    void timesAfterClearAndLoad_data();
    void timesAfterClearAndLoad();
    void failedClearingDoesNotPoisonTheSession();
    void unreadableTraceIsReadBeforeTheNextSample();
    void waitingSamplesOfAReplacedTraceGoBeside();
    void lockedReadingsAreListedAsWaiting_data();
    void lockedReadingsAreListedAsWaiting();
    void waitingRowsFollowFilterQueueAndClear();
    void commentEditorInsideTheWindow_data();
    void commentEditorInsideTheWindow();
    void startTimeBox();
};

void tst_frmDataTable::appendData_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("limMax");
    QTest::addColumn<QString>("math");
    QTest::addColumn<QList<double>>("readings");
    QTest::addColumn<QList<double>>("gaps"); // seconds before each reading
    QTest::addColumn<QStringList>("rows");   // SeqNo|RecTime|PVal|SVal|Reason|Comment|TimeTick|DiffLastTime

    QTest::newRow("interval 5") << "5"
                                << ""
                                << "" << QList<double>(11, 1.5) << QList<double>(11, 1.0)
                                << QStringList{"0|2026/01/02 10:00:00|1.5 V|0.25 kHz|0||0|0",
                                               "1|2026/01/02 10:00:05|1.5 V|0.25 kHz|0||5|5",
                                               "2|2026/01/02 10:00:10|1.5 V|0.25 kHz|0||10|5"};
    // The first reading comes at clock 0: the second must still count from it.
    QTest::newRow("uneven gaps round half away from zero")
        << "1"
        << ""
        << "" << QList<double>{1, 2, 3, 4} << QList<double>{0, 1.4, 0.6, 2.5}
        << QStringList{
               "0|2026/01/02 10:00:00|1 V|0.25 kHz|0||0|0", "1|2026/01/02 10:00:01|2 V|0.25 kHz|0||1|1",
               "2|2026/01/02 10:00:02|3 V|0.25 kHz|0||2|1", "3|2026/01/02 10:00:05|4 V|0.25 kHz|0||5|3"};
    QTest::newRow("over the limit between interval samples")
        << "10"
        << "10"
        << "" << QList<double>{1, 2, 12.25, 3} << QList<double>{1, 1, 1, 1}
        << QStringList{"0|2026/01/02 10:00:00|1 V|0.25 kHz|0||0|0",
                       "1|2026/01/02 10:00:02|12.25 V|0.25 kHz|1||2|2"};
    QTest::newRow("AutoHold level match after 200 changed samples")
        << "1000"
        << ""
        << "AutoHold" <<
        [] {
            QList<double> r{10};
            for (int k = 1; k <= 201; ++k)
                r << 10 - 0.001 * k;
            return r;
        }()
        << QList<double>(202, 1.0)
        << QStringList{"0|2026/01/02 10:00:00|10 V|0.25 kHz|0||0|0",
                       "1|2026/01/02 10:03:21|9.799 V|0.25 kHz|3||201|201"};
}

void tst_frmDataTable::appendData()
{
    QFETCH(QString, interval);
    QFETCH(QString, limMax);
    QFETCH(QString, math);
    QFETCH(QList<double>, readings);
    QFETCH(QList<double>, gaps);
    QFETCH(QStringList, rows);
    Table t;
    t.conditions = {limMax.isEmpty() ? std::nullopt : std::optional<double>(limMax.toDouble()), std::nullopt,
                    math};
    t.table.txtTimerSample->setText(interval);
    for (int i = 0; i < readings.size(); ++i)
        t.read(readings[i], gaps[i], 0.25);
    QCOMPARE(t.stored(), rows);
    // The grid lists what was stored, with the condition texts of new rows.
    QCOMPARE(t.table.iCurrentRow, rows.size());
    QCOMPARE(t.table.model->rows(), rows.size());
    QCOMPARE(t.table.GetDate(rows.size() - 1), rows.last().section(QLatin1Char('|'), 1, 1));
    if (math == QLatin1String("AutoHold"))
        QCOMPARE(t.table.model->text(1, SampleTableModel::ColCondition),
                 QStringLiteral("Match condition:Level"));
}

void tst_frmDataTable::holdDropStoresNothing()
{
    Table t;
    t.conditions.math = QStringLiteral("HOLD");
    t.table.txtTimerSample->setText(QStringLiteral("3"));
    t.read(0);
    t.read(-1);
    t.read(-1); // dropped twice: no counter moves
    QCOMPARE(t.stored().size(), 1);
    QCOMPARE(t.table.storing().call([](SampleStoring& s) { return s.recorder.matcher.iIntervalCount; }), 1);
    t.read(0);
    t.read(0);
    t.read(0); // the next interval sample, three accepted samples after the first
    QCOMPARE(t.stored().size(), 2);
    QCOMPARE(t.stored().last().section(QLatin1Char('|'), 6, 7), QStringLiteral("5|5"));
}

void tst_frmDataTable::filters_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("seqNos");
    QTest::addColumn<QStringList>("conditions");
    QTest::newRow("Total") << "Total" << QStringList{"0", "1", "2", "3", "4", "5", "6"}
                           << QStringList{
                                  "Time", "Over MAX", "Below MIN", "Match condition", "Match condition",
                                  "Time", "Over MAX"};
    QTest::newRow("Time") << "Time" << QStringList{"0", "5"} << QStringList{"Time", "Time"};
    QTest::newRow("Over MAX") << "Over MAX" << QStringList{"1", "6"} << QStringList{"Over MAX", "Over MAX"};
    QTest::newRow("Below MIN") << "Below MIN" << QStringList{"2"} << QStringList{"Below MIN"};
    QTest::newRow("Level") << "Match condition: Level" << QStringList{"3"} << QStringList{"Match condition"};
    QTest::newRow("Percent") << "Match condition: Percent" << QStringList{"4"}
                             << QStringList{"Match condition"};
}

void tst_frmDataTable::filters()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, seqNos);
    QFETCH(QStringList, conditions);
    Table t;
    const char* codes = "0123401";
    for (int i = 0; i < 7; ++i)
        t.addSample(i, QStringLiteral("2026/01/02 10:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                    QStringLiteral("%1 V").arg(i + 10), QString(QLatin1Char(codes[i])));
    t.filter(entry);
    QCOMPARE(t.listed(SampleTableModel::ColSeqNo), seqNos);
    QCOMPARE(t.listed(SampleTableModel::ColCondition), conditions);
    QCOMPARE(t.table.iCurrentRow, seqNos.size());
    // Rows are renumbered from 0: row 0 is the first listed sample.
    QCOMPARE(t.table.GetValuePrimary(0), QStringLiteral("%1 V").arg(seqNos.first().toInt() + 10));
    QCOMPARE(t.table.GetDate(-1), QString());
    QCOMPARE(t.table.GetDate(t.table.iCurrentRow), QString());
    QCOMPARE(t.table.GetValuePrimary(t.table.iCurrentRow), QString());
}

void tst_frmDataTable::appendAfterFilteredListingKeepsSeqNoUnique()
{
    Table t;
    t.read(1);
    t.read(2);
    t.read(3);
    t.filter(QStringLiteral("Over MAX")); // lists nothing
    QCOMPARE(t.table.iCurrentRow, 0);
    t.read(4);
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo")),
             (QStringList{"0|1 V", "1|2 V", "2|3 V", "3|4 V"}));
}

void tst_frmDataTable::listingReadsTheWorkingTable_data()
{
    QTest::addColumn<int>("samples");    // stored before the relisting
    QTest::addColumn<int>("step");       // between SeqNos (1: as a run stores them)
    QTest::addColumn<QString>("entry");  // the filter
    QTest::addColumn<int>("live");       // samples stored by the run after the relisting
    QTest::addColumn<int>("commentRow"); // table row given a comment
    QTest::addColumn<int>("cursorRow");  // table row the graph cursor selects
    // Page boundaries of the listing fall at multiples of 256 rows.
    QTest::newRow("Total, run's SeqNos, live rows") << 3000 << 1 << "Total" << 300 << 2999 << 1500;
    QTest::newRow("Total, SeqNos with gaps") << 3000 << 3 << "Total" << 20 << 256 << 255;
    QTest::newRow("Over MAX, live rows of every code") << 3000 << 1 << "Over MAX" << 40 << 0 << 428;
    QTest::newRow("Level, comment past the first page")
        << 2600 << 2 << "Match condition: Level" << 0 << 300 << 5;
    QTest::newRow("Below MIN, nothing matches") << 1000 << 1 << "Below MIN" << 3 << 1 << 0;
    QTest::newRow("empty table, then a run") << 0 << 1 << "Total" << 600 << 511 << 512;
}

void tst_frmDataTable::listingReadsTheWorkingTable()
{
    QFETCH(int, samples);
    QFETCH(int, step);
    QFETCH(QString, entry);
    QFETCH(int, live);
    QFETCH(int, commentRow);
    QFETCH(int, cursorRow);
    Table t;
    t.conditions = {10.0, std::nullopt, QString()};
    // Codes 0, 1 (every 7th) and 3 (every 11th), as a long run leaves them.
    t.exec(
        QStringLiteral("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?)"
                       " insert into datatemp select i * ?, printf('2026/01/02 %05d', i), printf('%d V', i),"
                       " printf('%d kHz', i), case when i % 7 = 0 then '1' when i % 11 = 0 then '3' else '0'"
                       " end, case when i % 5 = 0 then 'c' || i else '' end, i, 1 from n where ? > 0"),
        {samples, step, samples});
    t.filter(entry);
    for (int i = 0; i < live; ++i)
        t.read(i % 3 == 0 ? 12.0 : 1.0); // over the limit now and then: code 1

    // What the table lists: the filter's rows as stored at the relisting (its listed texts), then
    // every sample stored since (the new-row texts).
    const QString reason = QStringList{"", "0", "1", "2", "3", "4"}.at(t.comboIndex(entry));
    const QString listedText =
        QStringList{"", "Time", "Over MAX", "Below MIN", "Match condition", "Match condition"}.at(
            t.comboIndex(entry));
    const qint64 lastListed = samples > 0 ? qint64(samples - 1) * step : -1;
    const QString columns = QStringLiteral("SeqNo, RecTime, PVal, SVal, Reason, Comment from datatemp");
    auto expected = [&] {
        QStringList rows;
        const QStringList before =
            reason.isEmpty()
                ? t.rows(QStringLiteral("select ") + columns + " where SeqNo <= ? order by SeqNo",
                         {lastListed})
                : t.rows(QStringLiteral("select ") + columns +
                             " where SeqNo <= ? and Reason = ? order by SeqNo",
                         {lastListed, reason});
        for (const QString& row : before) {
            QStringList f = row.split(QLatin1Char('|'));
            f[4] = reason.isEmpty() ? conditionTextListed(f[4].at(0).toLatin1()) : listedText;
            rows << f.join(QLatin1Char('|'));
        }
        for (const QString& row :
             t.rows(QStringLiteral("select ") + columns + " where SeqNo > ? order by SeqNo", {lastListed})) {
            QStringList f = row.split(QLatin1Char('|'));
            f[4] = conditionTextNew(f[4].at(0).toLatin1());
            rows << f.join(QLatin1Char('|'));
        }
        return rows;
    };
    auto listed = [&] {
        QStringList rows;
        for (int r = 0; r < t.table.model->rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < SampleTableModel::ColumnCount; ++c)
                cells << t.table.model->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    const QStringList want = expected();
    QCOMPARE(t.table.iCurrentRow, want.size());
    QCOMPARE(listed(), want);
    // Read back to front (other pages than the ones just read) all the same.
    for (int r = int(want.size()) - 1; r >= 0; r -= 97)
        QCOMPARE(t.table.GetDate(r), want[r].section(QLatin1Char('|'), 1, 1));

    if (cursorRow < want.size()) {
        t.table.RowSelected(cursorRow);
        QCOMPARE(t.table.iSelectedRow, cursorRow + 1);
        QCOMPARE(t.table.model->highlightedRow(), cursorRow);
        QCOMPARE(t.table.GetDate(cursorRow), want[cursorRow].section(QLatin1Char('|'), 1, 1));
        QCOMPARE(t.table.GetValuePrimary(cursorRow), want[cursorRow].section(QLatin1Char('|'), 2, 2));
        QCOMPARE(t.table.GetValueSecond(cursorRow), want[cursorRow].section(QLatin1Char('|'), 3, 3));
        QCOMPARE(t.table.model->index(cursorRow, 1).data(Qt::BackgroundRole).value<QColor>(),
                 SampleTableModel::selectedBackground);
    }
    if (commentRow < want.size()) {
        const qint64 seqNo = want[commentRow].section(QLatin1Char('|'), 0, 0).toLongLong();
        t.table.grdHelQuest_Click(commentRow, SampleTableModel::ColComment);
        t.table.txtDataComment->setText(QStringLiteral("probe moved"));
        t.table.cmdProcOK->click();
        QCOMPARE(t.rows(QStringLiteral("select SeqNo from datatemp where Comment = 'probe moved'")),
                 QStringList{QString::number(seqNo)});
        QCOMPARE(t.table.model->text(commentRow, SampleTableModel::ColComment),
                 QStringLiteral("probe moved"));
        QCOMPARE(listed(), expected());
    }
}

void tst_frmDataTable::sampleStoredWhileRelistingIsListedOnce()
{
    Table t;
    for (int i = 0; i < 5; ++i)
        t.read(1.0);
    // The run stores a sample; the table relists before it hears of the sample (the relisting
    // reads it from the table), then hears of it.
    t.clock.advance(1.0);
    const Reading reading{
        2.0, 0.0, QStringLiteral("V"), QStringLiteral("kHz"), t.clock.monotonicSeconds(), t.clock.now()};
    const SampleRecorder::Outcome outcome = t.table.storing().call(
        [&](SampleStoring& s) { return s.recorder.record(reading, t.conditions, QStringLiteral("1")); });
    QCOMPARE(outcome.status, SampleRecorder::Outcome::Status::Stored);
    t.table.CmbSample_Click();
    QCOMPARE(t.table.iCurrentRow, 6);
    t.table.model->appended(outcome.sample.seqNo);
    QCOMPARE(t.table.model->rows(), 6);
    // The next one is listed, once.
    t.read(3.0);
    QCOMPARE(t.table.iCurrentRow, 7);
    QCOMPARE(t.listed(SampleTableModel::ColSeqNo), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
    QCOMPARE(t.listed(SampleTableModel::ColPrimary).mid(5), (QStringList{"2 V", "3 V"}));
}

void tst_frmDataTable::longRelistIsAJobThatLosesNoSample_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("listed") << false;
    QTest::newRow("cancelled half-way") << true;
}

void tst_frmDataTable::longRelistIsAJobThatLosesNoSample()
{
    QFETCH(bool, cancel);
    Table t;
    CapturedBoxes boxes{t.ctx->messageBoxes};
    // A long trace, every second sample over the maximum, listed as a load lists it.
    const int samples = int(frmDataTable::backgroundRelistSamples) + 100000;
    {
        Database::Transaction transaction(t.db());
        QSqlQuery insert(t.db());
        QVERIFY(insert.prepare(QStringLiteral("insert into datatemp values (?,?,?,?,?,?,?,?)")));
        for (int i = 0; i < samples; ++i) {
            insert.addBindValue(i);
            insert.addBindValue(QStringLiteral("2026/01/02 10:00:00"));
            insert.addBindValue(QStringLiteral("1 V"));
            insert.addBindValue(QStringLiteral("0 kHz"));
            insert.addBindValue(i % 2 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            insert.addBindValue(QString());
            insert.addBindValue(i);
            insert.addBindValue(1);
            QVERIFY(insert.exec());
        }
        QVERIFY(transaction.commit());
    }
    QVERIFY(t.table.ContinueTrace());
    QCOMPARE(t.table.iCurrentRow, samples);
    QObject owner;
    RecordJobs& jobs = recordJobs(*t.ctx, &owner);

    // Once the worker has read a chunk, the run stores a sample (a "Time" one, which the filter does
    // not select); the window thread's timer fires meanwhile.
    qint64 storedSeqNo = -1;
    connect(&jobs, &RecordJobs::progress, &jobs, [&] {
        if (storedSeqNo >= 0)
            return;
        t.read(1.0);
        storedSeqNo = t.table.model->seqNo(t.table.model->rows() - 1);
    });
    int ticksWhileListing = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &tick, [&] { ticksWhileListing += jobs.busy() ? 1 : 0; });
    tick.start(0);

    t.filter(QStringLiteral("Over MAX"));
    QVERIFY(jobs.busy());
    QVERIFY(!t.table.CmbSample->isEnabled());
    // Asked before its first chunk ends, so that it stops there whatever the machine's speed.
    if (cancel)
        jobs.cancel();
    QCOMPARE(t.table.iCurrentRow, samples); // the old listing, until the new one is read
    QTRY_VERIFY_WITH_TIMEOUT(!jobs.busy(), 60000);
    QVERIFY(ticksWhileListing > 0);
    QCOMPARE(storedSeqNo, qint64(samples));
    QVERIFY(t.table.CmbSample->isEnabled());

    // Either listing ends with the sample stored meanwhile, listed once.
    const int over = (samples + 1) / 2;
    QCOMPARE(t.table.CmbSample->currentText(), cancel ? QStringLiteral("Total") : QStringLiteral("Over MAX"));
    QCOMPARE(t.table.iCurrentRow, (cancel ? samples : over) + 1);
    QCOMPARE(t.table.model->rows(), t.table.iCurrentRow);
    QCOMPARE(t.table.model->seqNo(t.table.iCurrentRow - 1), storedSeqNo);
    QCOMPARE(t.table.model->seqNo(t.table.iCurrentRow - 2),
             cancel ? qint64(samples - 1) : qint64((over - 1) * 2));
    if (!cancel)
        QCOMPARE(t.table.model->text(1, SampleTableModel::ColCondition), QStringLiteral("Over MAX"));
    // The next sample follows it, listed once.
    t.read(1.0);
    QCOMPARE(t.table.model->seqNo(t.table.iCurrentRow - 1), storedSeqNo + 1);
    QCOMPARE(t.table.model->rows(), t.table.iCurrentRow);
    QCOMPARE(boxes.texts, QStringList{});
}

void tst_frmDataTable::rowTexts()
{
    Table t;
    t.read(1.5, 1.0, -2.75);
    QCOMPARE(t.table.GetValuePrimary(0), QStringLiteral("1.5 V"));
    QCOMPARE(t.table.GetValueSecond(0), QStringLiteral("-2.75 kHz"));
    QCOMPARE(t.table.GetDate(0), QStringLiteral("2026/01/02 10:00:00"));
    const QModelIndex cell = t.table.model->index(0, SampleTableModel::ColPrimary);
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 192));
    QCOMPARE(t.table.model->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("primary reading [ V ]"));
    QCOMPARE(t.table.model->headerData(3, Qt::Horizontal).toString(),
             QStringLiteral("second reading [ kHz ] "));
    // Neither a sampling time nor a caption is cut by its column.
    const QHeaderView* header = t.table.grdHelQuest->horizontalHeader();
    for (int c = 0; c < SampleTableModel::ColumnCount; ++c)
        QVERIFY(
            t.table.grdHelQuest->columnWidth(c) >
            header->fontMetrics().horizontalAdvance(t.table.model->headerData(c, Qt::Horizontal).toString()));
    QVERIFY(t.table.grdHelQuest->columnWidth(SampleTableModel::ColRecTime) >
            t.table.grdHelQuest->fontMetrics().horizontalAdvance(t.table.GetDate(0)));
}

void tst_frmDataTable::rowSelected()
{
    Table t;
    for (int i = 0; i < 3; ++i)
        t.read(i);
    auto colour = [&](int row, int column) {
        return t.table.model->index(row, column).data(Qt::BackgroundRole).value<QColor>();
    };
    t.table.RowSelected(1);
    QCOMPARE(t.table.iSelectedRow, 2);
    QCOMPARE(colour(1, 1), QColor(255, 192, 255));
    QCOMPARE(colour(1, 4), QColor(255, 192, 255));
    QCOMPARE(colour(1, 5), QColor(255, 255, 192));
    t.table.RowSelected(2);
    QCOMPARE(colour(1, 1), QColor(255, 255, 192));
    QCOMPARE(colour(2, 1), QColor(255, 192, 255));
    t.table.RowSelected(-1);
    t.table.RowSelected(3);
    QCOMPARE(t.table.iSelectedRow, 3);
}

void tst_frmDataTable::commentGoesToTheChosenSampleOnly()
{
    Table t;
    // Two samples with the same sampling time (a gap below half a second).
    t.read(1);
    t.read(2, 0.2);
    t.read(3);
    QCOMPARE(t.table.GetDate(0), t.table.GetDate(1));
    const QString comment = QStringLiteral("it's \"odd\"'; drop table datamain; --");
    t.table.grdHelQuest_Click(1, 4); // not the comment column: nothing
    QVERIFY(t.table.pnlDataComment->isHidden());
    t.table.grdHelQuest_Click(1, 5);
    QVERIFY(!t.table.pnlDataComment->isHidden());
    t.table.txtDataComment->setText(comment);
    t.table.RowSelected(2); // a cursor moving meanwhile does not redirect the comment
    t.table.cmdProcOK->click();
    QVERIFY(t.table.pnlDataComment->isHidden());
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, Comment from datatemp order by SeqNo")),
             (QStringList{"0|", "1|" + comment, "2|"}));
    QCOMPARE(t.table.model->text(1, SampleTableModel::ColComment), comment);
    QCOMPARE(t.rows(QStringLiteral("select count(*) from sqlite_master where name='datamain'")),
             QStringList{"1"});

    // Return in the box accepts as the key does.
    t.table.grdHelQuest_Click(2, 5);
    QTest::keyClicks(t.table.txtDataComment, QStringLiteral("typed"));
    QTest::keyClick(t.table.txtDataComment, Qt::Key_Return);
    QVERIFY(t.table.pnlDataComment->isHidden());
    QCOMPARE(t.rows(QStringLiteral("select SeqNo from datatemp where Comment='typed'")), QStringList{"2"});

    // "Close" and a clear while the editor is open store nothing.
    t.table.grdHelQuest_Click(0, 5);
    t.table.txtDataComment->setText(QStringLiteral("dropped"));
    t.table.cmdProcCancel->click();
    t.table.grdHelQuest_Click(0, 5);
    t.table.txtDataComment->setText(QStringLiteral("dropped"));
    t.table.ClearData();
    t.table.cmdProcOK_Click();
    QCOMPARE(t.rows(QStringLiteral("select count(*) from datatemp where Comment='dropped'")),
             QStringList{"0"});
}

void tst_frmDataTable::gridScrollsAndHitsRows()
{
    Table t;
    t.table.resize(Twips::toPixels(frmDataTable::designWidth), Twips::toPixels(frmDataTable::designHeight));
    t.table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    auto* grid = static_cast<SampleGridView*>(t.table.grdHelQuest);
    QVERIFY(t.table.iVisibleRows > 5);
    const int count = 3 * t.table.iVisibleRows;
    for (int i = 0; i < count; ++i) {
        t.read(i);
        QCoreApplication::processEvents(); // painted row by row, as during a run
    }
    // What the screen shows after painting only what changed equals a full repaint, once the
    // deferred layout and scroll have run (a loaded machine may still have them pending here).
    QTest::qWait(200);
    const QImage painted = t.table.screen()->grabWindow(t.table.winId()).toImage();
    grid->viewport()->repaint();
    QCOMPARE(t.table.screen()->grabWindow(t.table.winId()).toImage(), painted);
    // While the run goes on the grid follows it: the newest sample stays in view, also after the
    // deferred layout.
    const auto newestShown = [&] {
        const QRect newest = grid->visualRect(t.table.model->index(count - 1, 0));
        return grid->viewport()->rect().contains(newest) && grid->topRow() > 0;
    };
    QVERIFY(newestShown());
    QCoreApplication::processEvents();
    QVERIFY(newestShown());

    // A cursor selecting a row makes it the fourth one shown.
    t.table.RowSelected(count / 2);
    QCOMPARE(grid->topRow(), count / 2 - 3);
    t.table.RowSelected(1);
    QCOMPARE(grid->topRow(), 0);

    // A click lands on the row drawn under the pointer, wherever the grid is scrolled.
    t.table.RowSelected(count / 2);
    const QModelIndex target = t.table.model->index(count / 2 + 2, SampleTableModel::ColComment);
    QCOMPARE(grid->indexAt(grid->visualRect(target).center()), target);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(target).center());
    QVERIFY(!t.table.pnlDataComment->isHidden());
    t.table.txtDataComment->setText(QStringLiteral("clicked"));
    t.table.cmdProcOK->click();
    QCOMPARE(t.rows(QStringLiteral("select SeqNo from datatemp where Comment='clicked'")),
             QStringList{QString::number(count / 2 + 2)});

    // The keys move over the rows, and the grid follows them, with a header that holds none of
    // them (an entry a row would grow for as long as a run lasts).
    QCOMPARE(grid->verticalHeader()->count(), 0);
    grid->setFocus();
    const auto at = [&] { return std::pair{grid->currentIndex().row(), grid->currentIndex().column()}; };
    const auto currentShown = [&] {
        const QRect cell = grid->visualRect(grid->currentIndex());
        return cell.top() >= 0 && cell.bottom() < grid->viewport()->height() &&
               cell.intersects(grid->viewport()->rect());
    };
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(at(), std::pair(count - 1, SampleTableModel::ColumnCount - 1));
    QVERIFY(currentShown());
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(at().first, count - 2 - grid->verticalScrollBar()->pageStep());
    QVERIFY(currentShown());
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(at(), std::pair(count - 1 - grid->verticalScrollBar()->pageStep(), 0));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(at(), std::pair(0, 0));
    QCOMPARE(grid->topRow(), 0);
    QTest::keyClick(grid, Qt::Key_PageDown);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(at(), std::pair(grid->verticalScrollBar()->pageStep(), 1));

    // Columns that fit only where the vertical scroll bar stands can still be scrolled to.
    const int columns = grid->horizontalHeader()->length();
    const int bar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    grid->resize(columns + 2 * grid->frameWidth() + bar / 2, grid->height());
    QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
    QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
}

void tst_frmDataTable::clearData()
{
    Table t;
    t.table.txtTimerSample->setText(QStringLiteral("3"));
    t.read(1);
    t.read(2); // mid-interval
    t.table.txtRecno.setText(QStringLiteral("7"));
    t.table.txtDataDesc->setText(QStringLiteral("memo"));
    t.table.txtEndTime->setText(QStringLiteral("2026/01/02 11:00:00"));
    t.filter(QStringLiteral("Time"));
    t.ctx->Meter.sUnitPrimary = QStringLiteral("mA");
    t.ctx->Meter.sUnitSecond = QString();

    QVERIFY(t.table.ClearData());
    QCOMPARE(t.stored(), QStringList());
    QCOMPARE(t.table.iCurrentRow, 0);
    QCOMPARE(t.table.model->rows(), 0);
    QCOMPARE(t.table.txtRecno.text(), QString());
    QCOMPARE(t.table.txtDataDesc->text(), QString());
    QCOMPARE(t.table.txtStartTime->text(), QString());
    QCOMPARE(t.table.txtEndTime->text(), QString());
    QCOMPARE(t.table.txtPUnit->text(), QStringLiteral("mA"));
    QCOMPARE(t.table.txtSUnit->text(), QString());
    QCOMPARE(t.table.CmbSample->currentText(), QStringLiteral("Total"));
    QCOMPARE(t.table.model->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("primary reading [ mA ]"));

    // A new trace: the first sample is an interval sample taken now, with tick 0; the start box
    // shows its time.
    t.read(5, 7.0);
    QCOMPARE(t.stored(), QStringList{"0|2026/01/02 10:00:09|5 mA|0 |0||0|0"});
    QCOMPARE(t.table.txtStartTime->text(), QStringLiteral("2026/01/02 10:00:09"));

    // The function changed after the clearing (or the meter had not answered yet): the trace takes
    // the units of its first sample, later changes do not move them.
    t.ctx->Meter.sUnitPrimary = QString();
    QVERIFY(t.table.ClearData());
    t.ctx->Meter.sUnitPrimary = QStringLiteral("V");
    t.ctx->Meter.sUnitSecond = QStringLiteral("kHz");
    t.read(6);
    QCOMPARE(t.table.txtPUnit->text(), QStringLiteral("V"));
    QCOMPARE(t.table.txtSUnit->text(), QStringLiteral("kHz"));
    QCOMPARE(t.table.model->headerData(2, Qt::Horizontal).toString(),
             QStringLiteral("primary reading [ V ]"));
    t.ctx->Meter.sUnitPrimary = QStringLiteral("mA");
    t.read(7);
    QCOMPARE(t.table.txtPUnit->text(), QStringLiteral("V"));
}

// Samples taken after a Clear or a Load carry the time they were taken at: never the start of a
// cleared trace (a continuous run's, a loaded record's), never a time counted from it.
void tst_frmDataTable::timesAfterClearAndLoad_data()
{
    QTest::addColumn<bool>("loaded");  // the trace before is a loaded record, not a run
    QTest::addColumn<bool>("cleared"); // Clear between it and the new samples
    QTest::addColumn<QString>("firstNewSeqNo");

    QTest::newRow("continuous run, Clear, triggers") << false << true << "0";
    QTest::newRow("loaded record, Clear, triggers") << true << true << "0";
    QTest::newRow("loaded record, triggers") << true << false << "3";
}

void tst_frmDataTable::timesAfterClearAndLoad()
{
    QFETCH(bool, loaded);
    QFETCH(bool, cleared);
    QFETCH(QString, firstNewSeqNo);
    Table t;
    if (loaded) {
        t.table.ClearData();
        for (int i = 0; i < 3; ++i)
            t.addSample(i, QStringLiteral("2026/01/02 08:04:4%1").arg(i + 1), QStringLiteral("1 V"),
                        QStringLiteral("0"));
        t.table.txtStartTime->setText(QStringLiteral("2026/01/02 08:04:41"));
        QVERIFY(t.table.ContinueTrace());
    } else {
        for (int i = 0; i < 6; ++i) // the run's start box is 10:00:00, its samples 10:00:01 on
            t.read(1);
    }
    if (cleared)
        QVERIFY(t.table.ClearData());

    t.clock.advance(12 * 60);
    const QString firstAt = TimeText::dateTime(t.clock.now().addSecs(1));
    const QString secondAt = TimeText::dateTime(t.clock.now().addSecs(4));
    t.read(1, 1.0);
    t.read(2, 3.0);

    const QStringList rows = t.rows(QStringLiteral("select SeqNo,RecTime from datatemp where SeqNo >= ?"
                                                   " order by SeqNo"),
                                    {firstNewSeqNo.toInt()});
    QCOMPARE(rows, (QStringList{firstNewSeqNo + "|" + firstAt,
                                QString::number(firstNewSeqNo.toInt() + 1) + "|" + secondAt}));
    if (cleared)
        QCOMPARE(t.table.txtStartTime->text(), firstAt);
}

// When emptying datatemp fails (a full disk, a lock; here a trigger refuses the delete), the old
// rows are no longer the trace, the user is told, and storing works again once the cause is gone,
// with SeqNos after the largest stored one.
void tst_frmDataTable::failedClearingDoesNotPoisonTheSession()
{
    Table t;
    CapturedBoxes boxes{t.ctx->messageBoxes};
    const QStringList& told = boxes.texts;
    for (double v : {1.0, 2.0, 3.0})
        t.read(v);
    t.exec(QStringLiteral("create trigger stuck before delete on datatemp"
                          " begin select raise(fail, 'database or disk is full'); end"));

    QVERIFY(!t.table.ClearData());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("database or disk is full")), qPrintable(told[0]));
    QCOMPARE(t.table.model->rows(), 0);
    t.filter(QStringLiteral("Total")); // relisting shows none of the old rows either
    QCOMPARE(t.table.iCurrentRow, 0);
    QCOMPARE(t.table.store.count(), std::optional<qint64>(0));
    // Any other reader of the trace (the graph, the report) sees none of them either.
    QCOMPARE(TraceStore(t.ctx->dbConnection).count(), std::optional<qint64>(0));

    // Still stuck: the reading waits, unlisted, and the old rows stay alone.
    t.table.ReadValue = 4;
    QVERIFY(!t.table.AppendData());
    QCOMPARE(t.table.model->rows(), 0);
    QCOMPARE(t.stored().size(), 3);

    // Once the old rows can go, the waiting reading is written first, after the largest SeqNo.
    t.exec(QStringLiteral("drop trigger stuck"));
    t.read(5);
    t.read(6);
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo")),
             (QStringList{"3|4 V", "4|5 V", "5|6 V"}));
    QCOMPARE(t.listed(SampleTableModel::ColSeqNo), (QStringList{"3", "4", "5"}));
}

// A trace left by an earlier session that cannot be read when it is to be continued (here its
// table is away for a moment) is read before the next sample is stored: no SeqNo meets an old one.
void tst_frmDataTable::unreadableTraceIsReadBeforeTheNextSample()
{
    Table t;
    for (int i = 0; i < 3; ++i)
        t.addSample(i, QStringLiteral("2026/01/02 09:00:0%1").arg(i), QStringLiteral("%1 V").arg(i),
                    QStringLiteral("0"));
    t.exec(QStringLiteral("alter table datatemp rename to away"));
    QVERIFY(!t.table.ContinueTrace());
    t.table.ReadValue = 9;
    QVERIFY(!t.table.AppendData());
    t.exec(QStringLiteral("alter table away rename to datatemp"));
    t.read(9);
    QCOMPARE(t.table.iCurrentRow, 4);
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, PVal, TimeTick from datatemp order by SeqNo")).last(),
             QStringLiteral("3|9 V|%1")
                 .arg(2 + QDateTime(QDate(2026, 1, 2), QTime(9, 0, 2)).secsTo(t.clock.now())));
}

// Samples still waiting when the trace is replaced (a clear, a load) belong to the trace that goes:
// they are kept in the file beside the database and never join the next trace.
void tst_frmDataTable::waitingSamplesOfAReplacedTraceGoBeside()
{
    Table t;
    CapturedBoxes boxes{t.ctx->messageBoxes};
    t.read(1);
    t.exec(QStringLiteral("create trigger stuck before insert on datatemp"
                          " begin select raise(fail, 'database or disk is full'); end"));
    for (double v : {2.0, 3.0}) {
        t.table.ReadValue = v;
        t.clock.advance(1.0);
        t.ctx->LastReadTime = t.clock.monotonicSeconds();
        QVERIFY(!t.table.AppendData());
    }
    QCOMPARE(t.table.waitingCount(), 2);
    t.exec(QStringLiteral("drop trigger stuck"));
    QVERIFY(t.table.ClearData());

    const QStringList beside = QDir(t.dir.path()).entryList({QStringLiteral("QTV5170-unstored-*.csv")});
    QCOMPARE(beside.size(), 1);
    QVERIFY2(boxes.texts.last().contains(beside[0]), qPrintable(boxes.texts.last()));
    QFile file(t.dir.filePath(beside[0]));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.value(1).split(',').mid(0, 3), (QList<QByteArray>{"1", "2026/01/02 10:00:01", "2 V"}));
    QCOMPARE(lines.value(2).split(',').mid(0, 3), (QList<QByteArray>{"2", "2026/01/02 10:00:02", "3 V"}));
    // The new trace starts on its own.
    t.read(9);
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, PVal from datatemp")), QStringList{"0|9 V"});
}

namespace {

// Columns 0 to 5 of every row of the table, waiting rows included, and whether each waits.
QStringList shownRows(const SampleTableModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < SampleTableModel::ColumnCount; ++c)
            cells << model.text(r, c);
        out << cells.join(QLatin1Char('|')) + (model.isWaiting(r) ? QStringLiteral(" (waiting)") : QString());
    }
    return out;
}

} // namespace

// Another program holds the database's write lock over a few readings: they are listed after the
// stored rows as waiting (never as stored), and become ordinary rows where they stand, with their
// own SeqNo and values, once the lock goes.
void tst_frmDataTable::lockedReadingsAreListedAsWaiting_data()
{
    QTest::addColumn<bool>("byNextReading"); // else by the retry on its back-off
    QTest::newRow("next reading") << true;
    QTest::newRow("retry") << false;
}

void tst_frmDataTable::lockedReadingsAreListedAsWaiting()
{
    QFETCH(bool, byNextReading);
    auto links = std::make_unique<WatchedLinks>();
    const WatchedLinks& watchers = *links;
    Table t(std::move(links));
    CapturedBoxes boxes{t.ctx->messageBoxes};
    t.read(1);
    const QString holderName = QStringLiteral("lock-holder");
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
    holder.setDatabaseName(t.ctx->databaseFile());
    QVERIFY(holder.open());
    QSqlQuery lock(holder);
    QVERIFY2(lock.exec(QStringLiteral("begin immediate")), qPrintable(lock.lastError().text()));
    for (double v : {2.0, 3.5, -4.0}) {
        t.table.ReadValue = v;
        t.clock.advance(1.0);
        t.ctx->LastReadTime = t.clock.monotonicSeconds();
        QVERIFY(!t.table.AppendData());
    }
    const SampleTableModel& model = *t.table.model;
    const QStringList waiting{"1|2026/01/02 10:00:01|2 V|0 kHz|Time|waiting to be stored (waiting)",
                              "2|2026/01/02 10:00:02|3.5 V|0 kHz|Time|waiting to be stored (waiting)",
                              "3|2026/01/02 10:00:03|-4 V|0 kHz|Time|waiting to be stored (waiting)"};
    QCOMPARE(shownRows(model).mid(1), waiting);
    QCOMPARE(model.rows(), 1);
    QCOMPARE(t.table.iCurrentRow, 1);
    QCOMPARE(t.table.GetValuePrimary(1), QString()); // no stored row to read
    const QModelIndex cell = model.index(2, SampleTableModel::ColPrimary);
    QVERIFY(cell.data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), SampleTableModel::waitingText);
    QVERIFY(cell.data(Qt::AccessibleDescriptionRole).toString().contains(QLatin1String("Waiting")));
    QCOMPARE(t.stored().size(), 1);
    // A report of the table prints them marked the same way (row r of the grid is table row r - 1).
    const auto printed = model.rowsElsewhere()(t.ctx->dbConnection);
    QCOMPARE(printed(4).join(QLatin1Char('|')) + QStringLiteral(" (waiting)"), waiting[2]);
    QCOMPARE(printed(5), QStringList());

    QVERIFY(lock.exec(QStringLiteral("rollback")));
    lock.finish();
    QSignalSpy moved(&model, &QAbstractItemModel::rowsRemoved);
    if (byNextReading)
        t.read(5);
    else
        QTRY_COMPARE_WITH_TIMEOUT(model.waitingCount(), 0, 5000);

    // The same rows in the same places, now read from the store, the mark gone.
    QStringList written;
    for (const QString& row : waiting)
        written << row.section(QLatin1Char('|'), 0, 4) + QLatin1Char('|');
    QCOMPARE(shownRows(model).mid(1, 3), written);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(model.rows(), byNextReading ? 5 : 4);
    QCOMPARE(model.rowCount(), model.rows());
    QCOMPARE(t.table.iCurrentRow, model.rows());
    QCOMPARE(t.rows(QStringLiteral("select SeqNo, PVal from datatemp order by SeqNo")).mid(1, 3),
             (QStringList{"1|2 V", "2|3.5 V", "3|-4 V"}));
    QCOMPARE(model.index(2, SampleTableModel::ColPrimary).data(Qt::ForegroundRole).value<QColor>(),
             SampleTableModel::normalText);
    // The bench's watchers (MQTT, alarms) learn of each one once it is written, however written.
    QCOMPARE(watchers.stored.mid(0, 4), (QList<qint64>{0, 1, 2, 3}));
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(holderName);
}

// The waiting rows follow the queue: a filter lists those of its code, a full queue's dropped
// ones leave the table, a Clear takes the rest; written under a filter they did not pass, they
// stay unlisted.
void tst_frmDataTable::waitingRowsFollowFilterQueueAndClear()
{
    Table t;
    CapturedBoxes boxes{t.ctx->messageBoxes};
    t.table.storing().call([](SampleStoring& s) {
        s.recorder.setWaitingLimit(2);
        return true;
    });
    t.read(1);
    t.exec(QStringLiteral("create trigger stuck before insert on datatemp"
                          " begin select raise(fail, 'database or disk is full'); end"));
    auto waitingRead = [&t](double v) {
        t.table.ReadValue = v;
        t.clock.advance(1.0);
        t.ctx->LastReadTime = t.clock.monotonicSeconds();
        QVERIFY(!t.table.AppendData());
    };
    waitingRead(2);
    waitingRead(3);
    const SampleTableModel& model = *t.table.model;
    t.filter(QStringLiteral("Over MAX"));
    QCOMPARE(model.rowCount(), 0);
    t.filter(QStringLiteral("Time"));
    QCOMPARE(t.listed(SampleTableModel::ColSeqNo), QStringList{"0"});
    QCOMPARE(model.waitingRows(), 2);
    QCOMPARE(model.text(1, SampleTableModel::ColSeqNo), QStringLiteral("1"));

    // Full: the oldest waiting sample is dropped and its row goes.
    waitingRead(4);
    QCOMPARE(model.waitingCount(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.text(1, SampleTableModel::ColPrimary), QStringLiteral("3 V"));
    QCOMPARE(model.text(2, SampleTableModel::ColPrimary), QStringLiteral("4 V"));

    // Written while "Over MAX" is listed: the time samples 2 and 3 stay out of that listing.
    t.filter(QStringLiteral("Over MAX"));
    t.exec(QStringLiteral("drop trigger stuck"));
    t.read(5);
    QCOMPARE(model.waitingCount(), 0);
    QCOMPARE(t.listed(SampleTableModel::ColPrimary), QStringList{"5 V"});
    QCOMPARE(model.rowCount(), 1);

    // A Clear while samples wait: they go beside the database and leave the table.
    t.exec(QStringLiteral("create trigger stuck before insert on datatemp"
                          " begin select raise(fail, 'database or disk is full'); end"));
    waitingRead(6);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(t.table.ClearData());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.waitingCount(), 0);
}

void tst_frmDataTable::commentEditorInsideTheWindow_data()
{
    QTest::addColumn<QSize>("twips"); // where the view boxes of the front panel place the window
    QTest::newRow("graph and data") << QSize(7850, 3650);
    QTest::newRow("data only") << QSize(7850, 7300);
    QTest::newRow("design size") << QSize(10080, 7275);
}

void tst_frmDataTable::commentEditorInsideTheWindow()
{
    QFETCH(QSize, twips);
    Table t;
    for (int i = 0; i < 20; ++i)
        t.read(i);
    t.table.resize(Twips::toPixels(twips.width()), Twips::toPixels(twips.height()));
    t.table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.table));
    t.table.grdHelQuest_Click(12, SampleTableModel::ColComment);
    const QRect window = t.table.rect();
    const QRect panel = t.table.pnlDataComment->geometry();
    QVERIFY(window.contains(panel));
    for (QWidget* key :
         {static_cast<QWidget*>(t.table.txtDataComment), static_cast<QWidget*>(t.table.cmdProcOK),
          static_cast<QWidget*>(t.table.cmdProcCancel)})
        QVERIFY2(t.table.pnlDataComment->rect().contains(key->geometry()), qPrintable(key->objectName()));
    // The filter and the memo stay inside the width the window is shown at.
    for (QWidget* control :
         {static_cast<QWidget*>(t.table.CmbSample), static_cast<QWidget*>(t.table.txtDataDesc),
          static_cast<QWidget*>(t.table.txtEndTime)})
        QVERIFY2(window.contains(control->geometry()), qPrintable(control->objectName()));
}

void tst_frmDataTable::startTimeBox()
{
    Table t;
    t.table.txtStartTime->setText(QStringLiteral("2026/03/04 05:06:07"));
    t.table.txtStartTime->setText(QStringLiteral("not a date"));
    QCOMPARE(t.table.storing().call([](SampleStoring& s) { return s.recorder.startTime; }),
             QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    t.read(1);
    QCOMPARE(t.table.GetDate(0), QStringLiteral("2026/03/04 05:06:07"));
}

QTEST_MAIN(tst_frmDataTable)
#include "tst_frmDataTable.moc"
