#include "RunFixture.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "acquisition/run/SamplingRun.h"
#include "app/wiring/WindowLinks.h"
#include "app/wiring/WindowReceivers.h"
#include "common/Clock.h"
#include "common/TimeText.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "panel/PanelLinks.h"
#include "panel/frmState.h"
#include "records/RecordsLinks.h"
#include "records/SampleTableModel.h"
#include "records/data/CsvExport.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"
#include "support/SmallDisk.h"
#include "views/CaptionPanel.h"
#include "views/MeterDial.h"
#include "views/ViewLinks.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The virtual meter behind a scripted GPIB link, a database, the clock in the test's hand: made
// before the windows, which read them as they are made.
struct Bench {
    QTemporaryDir dir;
    AppContext ctx;
    ManualClock clock;
    ScriptedIo io{&clock};
    bool opened = false;

    // In folder when given, else in a temporary one.
    explicit Bench(const QString& folder = QString())
    {
        ctx.appFolder = folder.isEmpty() ? dir.path() : folder;
        ctx.clock = &clock;
        ctx.Meter.setClock(&clock);
        ctx.Meter.CWGPIB1 = &io;
        ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        ctx.Meter.sUnitPrimary = QStringLiteral("V");
        ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
        opened = Database::open(ctx).isEmpty();
    }
    ~Bench() { ctx.Meter.CWGPIB1 = nullptr; }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
};

// The five windows a run writes into.
struct Windows : Bench {
    frmState state{ctx, makePanelLinks(ctx)};
    frmDIGITALMETERMaster digital{ctx};
    frmANALOGMETER analog{ctx, makeViewLinks(ctx)};
    frmGraphicRecord graph{ctx, makeViewLinks(ctx)};
    frmDataTable table{ctx, makeRecordsLinks(ctx)};

    Windows()
    {
        ctx.state = &state;
        ctx.digitalMeter = &digital;
        ctx.analogMeter = &analog;
        ctx.graph = &graph;
        ctx.dataTable = &table;
    }
};

// The run writing into the real windows: what each one shows and stores, and that a failed
// reading reaches none of them.
class tst_RunIntoWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingsReachEveryWindowAndFailuresNone();
    void overloadThroughTheWholeRun();
    void fullDiskIsToldOnceAndStoringResumes();
    void displaysShowWhenNoReadingIsCurrent_data();
    void displaysShowWhenNoReadingIsCurrent();
};

// Before a first reading and while the link is DEAD, the digital displays and the needle show
// that what they hold is no current reading (dashes in the digits' places, a faint needle) in
// the same layout; the next reading shows again.
void tst_RunIntoWindows::displaysShowWhenNoReadingIsCurrent_data()
{
    QTest::addColumn<QStringList>("steps"); // "start" (meter answers), "dead start", "read", "lose"
    QTest::addColumn<QString>("primary");
    QTest::addColumn<bool>("needle");

    QTest::newRow("before a first reading") << QStringList{} << "-.--- V" << false;
    QTest::newRow("no meter at Start") << QStringList{"dead start"} << "-.--- V" << false;
    QTest::newRow("started, no tick yet") << QStringList{"start"} << "-.--- V" << false;
    QTest::newRow("a reading") << QStringList{"start", "read"} << "3.2100 V" << true;
    QTest::newRow("DEAD after a reading") << QStringList{"start", "read", "lose"} << "-.---- V" << false;
    QTest::newRow("LIVE again") << QStringList{"start", "read", "lose", "read"} << "3.2100 V" << true;
}

void tst_RunIntoWindows::displaysShowWhenNoReadingIsCurrent()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, primary);
    QFETCH(bool, needle);
    Windows w;
    QVERIFY(w.opened);
    CapturedBoxes boxes{w.ctx.messageBoxes};
    const QRect layout = w.digital.DigVM->geometry();
    SamplingRun run(w.ctx, windowReceivers(w.ctx));
    for (const QString& step : steps) {
        if (step == QLatin1String("dead start") || step == QLatin1String("lose"))
            w.io.silent = true;
        if (step == QLatin1String("read"))
            w.io.silent = false;
        w.io.answer(":READ?", "3.21");
        w.io.answer(":VALUE?", "3.21");
        if (step.endsWith(QLatin1String("start"))) {
            run.cmdStart_Click();
        } else {
            w.clock.advance(1.0);
            run.Timer2_Timer();
        }
    }
    QCOMPARE(w.digital.DigVM->text(), primary);
    QCOMPARE(w.digital.DigVM->readingCurrent(), needle);
    QCOMPARE(w.analog.CWKnob1->needleCurrent(), needle);
    QCOMPARE(w.digital.DigVM->geometry(), layout);
}

void tst_RunIntoWindows::readingsReachEveryWindowAndFailuresNone()
{
    Windows w;
    QVERIFY(w.opened);
    AppContext& ctx = w.ctx;
    ManualClock& clock = w.clock;
    ScriptedIo& io = w.io;
    frmState& state = w.state;
    frmDIGITALMETERMaster& digital = w.digital;
    frmANALOGMETER& analog = w.analog;
    frmGraphicRecord& graph = w.graph;
    frmDataTable& table = w.table;

    SamplingRun run(ctx, windowReceivers(ctx));
    run.cmdStart_Click();
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(table.txtTimerSample->text(), QString("1"));
    QVERIFY(!table.txtStartTime->text().isEmpty());

    // ACV + frequency: a dual reading.
    ctx.Meter.sUnitSecond = QStringLiteral("kHz");
    io.answer(":READ?", "60.000,3.21");
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(digital.DigVM->text(), QString("3.2100 V"));
    QCOMPARE(digital.DigSecondM->text(), QString("60.000 V"));
    QCOMPARE(table.ReadValue, 3.21);
    QCOMPARE(table.ReadValueSecond, std::optional<double>(60.0));
    QCOMPARE(analog.Value.text(), QString("3.21"));
    QCOMPARE(graph.Value.text(), QString("3.21"));
    const int rowsAfterGood = table.iCurrentRow;
    QVERIFY(rowsAfterGood >= 1);

    io.silent = true;
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(state.txtConn->text(), QString("DEAD"));
    QCOMPARE(table.iCurrentRow, rowsAfterGood);
    QCOMPARE(digital.DigVM->text(), QString("-.---- V")); // no reading is current
    QCOMPARE(analog.Value.text(), QString("3.21"));
    QCOMPARE(graph.Value.text(), QString("3.21"));

    // DC voltage: a single reading, no second number.
    io.silent = false;
    ctx.Meter.sUnitSecond.clear();
    io.answer(":READ?", "12.5");
    io.answer(":VALUE?", "12.5");
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(digital.DigVM->text(), QString("12.500 V"));
    // The frequency of the function before is not stored as this reading's second value.
    QCOMPARE(table.ReadValueSecond, std::optional<double>());
    QCOMPARE(table.iCurrentRow, rowsAfterGood + 1);
    QCOMPARE(table.GetValueSecond(rowsAfterGood - 1), QString("60 kHz"));
    QCOMPARE(table.GetValueSecond(rowsAfterGood), QString());
    QCOMPARE(
        Database::scalar(Database::connection(ctx), "select SVal from datatemp order by SeqNo desc limit 1")
            .toString(),
        QString());

    run.cmdStart_Click();
    QVERIFY(!table.txtEndTime->text().isEmpty());
}

// Overload replies among readings: shown as OL, the needle parked, a gap in the trace, stored as
// sent but shown as OL in the table and the CSV, and left out of every statistic and scale.
void tst_RunIntoWindows::overloadThroughTheWholeRun()
{
    Windows w;
    QVERIFY(w.opened);
    AppContext& ctx = w.ctx;
    ManualClock& clock = w.clock;
    ScriptedIo& io = w.io;
    frmState& state = w.state;
    frmDIGITALMETERMaster& digital = w.digital;
    frmANALOGMETER& analog = w.analog;
    frmGraphicRecord& graph = w.graph;
    frmDataTable& table = w.table;

    SamplingRun run(ctx, windowReceivers(ctx));
    run.cmdStart_Click();
    auto tick = [&](const QByteArray& reply) {
        io.answer(":READ?", reply);
        io.answer(":VALUE?", reply);
        clock.advance(1.0);
        run.Timer2_Timer();
    };
    tick("1.5");
    tick("2.5");
    const QString format = digital.DigVM->format();
    const QString axis = QString::number(graph.CWGraph1->yAxis->range().upper);
    const QString gridBase = analog.GridBase.text();

    tick("+9.90000000E+37");
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(digital.DigVM->text(), QString("OL V"));
    QCOMPARE(analog.CWKnob1->pointer(1), analog.CWKnob1->scaleTop());
    tick("-OL");
    QCOMPARE(digital.DigVM->text(), QString("-OL V"));
    QCOMPARE(analog.CWKnob1->pointer(1), analog.CWKnob1->scaleBottom());
    tick("3.5");
    QCOMPARE(digital.DigVM->text(), QString("3.5000 V"));

    // Display decimals, the dial's scale and the graph's axis never moved.
    QCOMPARE(digital.DigVM->format(), format);
    QCOMPARE(analog.GridBase.text(), gridBase);
    QCOMPARE(QString::number(graph.CWGraph1->yAxis->range().upper), axis);

    // Five samples; the overloads are gaps in the trace and in no statistic.
    const GraphModel& model = graph.model();
    QCOMPARE(model.SampleCount(), 5);
    QVERIFY(std::isnan(model.Values().at(2)) && std::isnan(model.Values().at(3)));
    QCOMPARE(model.MaxValue(), 3.5);
    QCOMPARE(model.MinValue(), 1.5);
    QCOMPARE(*model.mean(), 2.5);
    QCOMPARE(*model.standardDeviation(), 1.0);
    QCOMPARE(graph.pnlMax->text(), QString("MAX:3.5"));
    QCOMPARE(graph.pnlAvg->text().contains(QStringLiteral("E+37")), false);

    // The table shows OL; the database keeps the number the meter sent.
    QCOMPARE(table.iCurrentRow, 5);
    QCOMPARE(table.GetValuePrimary(2), QString("OL V"));
    QCOMPARE(table.GetValuePrimary(3), QString("-OL V"));
    QCOMPARE(table.GetValuePrimary(4), QString("3.5 V"));

    const QString csv = w.dir.filePath(QStringLiteral("trace.csv"));
    QCOMPARE(CsvExport::writeTrace(QSqlDatabase::database(Database::connectionName(ctx)), csv), QString());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.size() >= 6);
    QCOMPARE(lines.at(3).split(',').at(2), QByteArray("OL"));
    QCOMPARE(lines.at(4).split(',').at(2), QByteArray("-OL"));
    QCOMPARE(lines.at(5).split(',').at(2), QByteArray("3.5"));

    run.cmdStart_Click();
    // Rebuilt from the database, the trace keeps its gaps and its statistics.
    QVERIFY(graph.ReDraw());
    QCOMPARE(graph.model().MaxValue(), 3.5);
    QVERIFY(std::isnan(graph.model().Values().at(2)));
}

void tst_RunIntoWindows::fullDiskIsToldOnceAndStoringResumes()
{
    SmallDisk disk(384);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    Bench bench(disk.path());
    QVERIFY(bench.opened);
    AppContext& ctx = bench.ctx;
    ManualClock& clock = bench.clock;
    CapturedBoxes boxes{ctx.messageBoxes};
    boxes.otherwise = QMessageBox::Ok;
    const QStringList& told = boxes.texts;
    frmState state(ctx, makePanelLinks(ctx));
    ctx.state = &state;
    frmGraphicRecord graph(ctx, makeViewLinks(ctx));
    ctx.graph = &graph;
    frmDataTable table(ctx, makeRecordsLinks(ctx));
    ctx.dataTable = &table;
    table.conditionSource = [] { return SampleConditions{}; };
    QVERIFY(table.ClearData());
    const QSqlDatabase db = Database::connection(ctx);
    auto storedRows = [&] { return Database::scalar(db, "select count(*) from datatemp").toInt(); };
    SamplingRun run(ctx, windowReceivers(ctx));
    auto tick = [&] {
        clock.advance(1.0);
        run.Timer2_Timer();
        QCoreApplication::processEvents();
    };

    run.cmdStart_Click();
    tick();
    QCOMPARE(table.iCurrentRow, 1);
    QCOMPARE(state.txtConn->text(), QString("LIVE"));

    QVERIFY(disk.fill() > 0);
    int ticks = 0;
    while (told.isEmpty() && ticks++ < 200) {
        tick();
        // Nothing is listed or plotted that is not on disk.
        QCOMPARE(table.iCurrentRow, storedRows());
        QCOMPARE(graph.model().SampleCount(), storedRows());
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QLatin1String("the disk is full")), qPrintable(told[0]));
    QVERIFY(state.txtConn->toolTip().contains(QLatin1String("the disk is full")));
    const int rowsWhileFull = table.iCurrentRow;
    const int waitingAtFirst = int(table.waitingCount());
    QCOMPARE(state.txtConn->text(), QString("NOT STORED: %1 waiting").arg(waitingAtFirst));
    for (int i = 0; i < 5; ++i)
        tick();
    QCOMPARE(told.size(), 1); // once, not at every reading
    // Waiting readings are neither listed nor plotted as stored: they are shown apart, in order.
    QCOMPARE(table.iCurrentRow, rowsWhileFull);
    QCOMPARE(storedRows(), rowsWhileFull);
    QCOMPARE(graph.model().SampleCount(), rowsWhileFull);
    QCOMPARE(state.txtConn->text(), QString("NOT STORED: %1 waiting").arg(waitingAtFirst + 5));
    const int waiting = waitingAtFirst + 5;
    QCOMPARE(table.model->waitingRows(), waiting);
    QCOMPARE(table.model->rowCount(), rowsWhileFull + waiting);
    QStringList waitingRows;
    for (int r = rowsWhileFull; r < table.model->rowCount(); ++r) {
        QVERIFY(table.model->isWaiting(r));
        waitingRows << table.model->text(r, SampleTableModel::ColSeqNo) + QLatin1Char('|') +
                           table.model->text(r, SampleTableModel::ColPrimary);
    }
    QCOMPARE(waitingRows.first().section(QLatin1Char('|'), 0, 0), QString::number(rowsWhileFull));
    const std::vector<double> waitingPoints(graph.model().Waiting().begin(), graph.model().Waiting().end());
    QCOMPARE(int(waitingPoints.size()), waiting);
    QCOMPARE(graph.plot(frmGraphicRecord::PlotWaiting)->dataCount(), waiting);
    QVERIFY2(graph.pnlTotCount->text().endsWith(QStringLiteral("(%1 waiting)").arg(waiting)),
             qPrintable(graph.pnlTotCount->text()));

    // Space again: every reading taken meanwhile is written, in order, each with its own second.
    disk.release();
    tick();
    const int all = rowsWhileFull + waitingAtFirst + 5 + 1;
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(storedRows(), all);
    QCOMPARE(table.iCurrentRow, all);
    QCOMPARE(graph.model().SampleCount(), all);
    // Written, they are ordinary rows and points where they were shown, with the same values.
    QCOMPARE(table.model->rowCount(), all);
    QStringList writtenRows;
    for (int r = rowsWhileFull; r < rowsWhileFull + waiting; ++r)
        writtenRows << table.model->text(r, SampleTableModel::ColSeqNo) + QLatin1Char('|') +
                           table.model->text(r, SampleTableModel::ColPrimary);
    QCOMPARE(writtenRows, waitingRows);
    QVERIFY(graph.model().Waiting().empty());
    QCOMPARE(graph.plot(frmGraphicRecord::PlotWaiting)->dataCount(), 0);
    const std::vector<double>& plotted = graph.model().Values();
    QCOMPARE(std::vector<double>(plotted.begin() + rowsWhileFull, plotted.begin() + rowsWhileFull + waiting),
             waitingPoints);
    QCOMPARE(graph.pnlTotCount->text(), QStringLiteral("Total Sampling:%1").arg(all));
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("select SeqNo, RecTime, TimeTick from datatemp order by rowid")));
    QDateTime previous;
    for (int i = 0; q.next(); ++i) {
        QCOMPARE(q.value(0).toInt(), i);
        QCOMPARE(q.value(2).toInt(), i);
        const QDateTime at = TimeText::parseDateTime(q.value(1).toString());
        if (previous.isValid())
            QCOMPARE(previous.secsTo(at), qint64(1));
        previous = at;
    }
    q.finish();
    QVERIFY2(state.txtConn->toolTip().contains(QStringLiteral("%1 sample(s) from").arg(waitingAtFirst + 5)),
             qPrintable(state.txtConn->toolTip()));
    QVERIFY2(state.txtConn->toolTip().startsWith(QLatin1String("Stored again")),
             qPrintable(state.txtConn->toolTip()));
    QCOMPARE(told.size(), 1);

    run.cmdStart_Click();
    ctx.Meter.CWGPIB1 = nullptr;
    Database::close(ctx.dbConnection);
}

QTEST_MAIN(tst_RunIntoWindows)
#include "tst_RunIntoWindows.moc"
