#include "FakeLinks.h"
#include "app/wiring/WindowLinks.h"
#include "common/TraceTimeText.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "coreui/Twips.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "support/WholeText.h"
#include "views/CaptionPanel.h"
#include "views/MeterDial.h"
#include "views/ViewLinks.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QAccessible>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

// The trend graph window with stand-ins for the status bar, the front panel and the sample table,
// and a datatemp table in a temporary SQLite file.
class tst_frmGraphicRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clearGraphAxes_data();
    void clearGraphAxes();
    void showGraphLive();
    void liveReferenceLines();
    void reDrawRebuildsFromRows();
    void reDrawEmptyTable();
    void waitingReadingsPlottedApart();
    void axisFollowsTheTrace_data();
    void axisFollowsTheTrace();
    void activationRestoresTheScale();
    void changeBaseKeepsAxis_data();
    void changeBaseKeepsAxis();

    void modeChangesShowAndPlaceCursors();
    void cursorMovesAndReadouts();
    void periodAcrossCrossing();
    void amplitudeAtTheReadingsResolution_data();
    void amplitudeAtTheReadingsResolution();
    void extremeJumps_data();
    void extremeJumps();
    void extremeJumpsBeforeAnySample();
    void extremeJumpsByKeyboard_data();
    void extremeJumpsByKeyboard();
    void zoomOutAlternates();
    void unloadTurnsGraphBoxOff();
    void cursorEchoesThroughContext();
    void everyControlNamed();
    void longestTextsWhole_data();
    void longestTextsWhole();

private:
    void feed(const QStringList& values);
    void fillTable(const QStringList& pvals);

    QTemporaryDir dir_;
    std::unique_ptr<AppContext> ctx_;
    FakeLinksState links_;
    std::unique_ptr<frmGraphicRecord> g_;
};

static const QString connectionName = QStringLiteral("tst_frmGraphicRecord");

void tst_frmGraphicRecord::init()
{
    QVERIFY(dir_.isValid());
    const QString file = dir_.filePath(QStringLiteral("QTV5170.db"));
    QFile::remove(file);
    const QString failure = Database::open(file, connectionName);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    ctx_ = std::make_unique<AppContext>();
    ctx_->dbConnection = connectionName;
    ctx_->Meter.sUnitPrimary = QStringLiteral("V");
    links_ = FakeLinksState();
    links_.unit = QStringLiteral("V");
    links_.range = QStringLiteral("5");
    g_ = std::make_unique<frmGraphicRecord>(*ctx_, std::make_unique<FakeLinks>(links_));
    g_->ClearGraph();
}

void tst_frmGraphicRecord::cleanup()
{
    g_.reset();
    ctx_.reset();
    Database::close(connectionName);
}

void tst_frmGraphicRecord::feed(const QStringList& values)
{
    for (const QString& v : values) {
        g_->Value.setText(v);
        g_->ShowGraph();
    }
}

void tst_frmGraphicRecord::fillTable(const QStringList& pvals)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName);
    QSqlQuery q(db);
    QVERIFY(q.prepare(QString::fromLatin1(Statements::InsertTemp)));
    for (int i = 0; i < pvals.size(); ++i) {
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("2026/12/31 05:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
        q.addBindValue(pvals[i]);
        q.addBindValue(QStringLiteral(""));
        q.addBindValue(QStringLiteral("0"));
        q.addBindValue(i);
        q.addBindValue(i ? 1 : 0);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

static QList<QPair<double, double>> points(QCPGraph* graph)
{
    QList<QPair<double, double>> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
        out.append({it->key, it->value});
    return out;
}

void tst_frmGraphicRecord::clearGraphAxes_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<double>("halfSpan");
    QTest::addColumn<QString>("interval");
    QTest::newRow("range 20, continuous") << "20" << true << 20.0 << "interval: 1sec";
    QTest::newRow("range 0 means auto") << "0" << false << 0.5 << "interval:";
    QTest::newRow("no range text") << "" << true << 0.5 << "interval: 1sec";
}

void tst_frmGraphicRecord::clearGraphAxes()
{
    QFETCH(QString, range);
    QFETCH(bool, continuous);
    QFETCH(double, halfSpan);
    QFETCH(QString, interval);
    feed({"1", "2"});
    g_->XPosition->setText(QStringLiteral("x"));
    links_.range = range;
    links_.continuous = continuous;
    links_.unit = QStringLiteral("mA");
    g_->ClearGraph();

    QCOMPARE(g_->CWGraph1->yAxis->range().lower, -halfSpan);
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, halfSpan);
    QCOMPARE(g_->CWGraph1->yAxis->label(), QStringLiteral("mA"));
    QCOMPARE(g_->CWGraph1->xAxis->range().lower, 0.0);
    QCOMPARE(g_->CWGraph1->xAxis->range().upper, 100.0);
    QCOMPARE(g_->CWGraph1->xAxis->label(), QStringLiteral("Elapsed Time [Sec]"));
    // The tick labels read h:m:ss, as the print preview's do ("0:1:30", not "0:01:30").
    g_->CWGraph1->replot();
    const QList<QString> ticks = g_->CWGraph1->xAxis->tickVectorLabels();
    QVERIFY(!ticks.isEmpty());
    QCOMPARE(ticks.first(), QStringLiteral("0:0:00"));
    for (const QString& tick : ticks)
        QVERIFY2(!QRegularExpression(QStringLiteral("^\\d+:0\\d:")).match(tick).hasMatch(), qPrintable(tick));
    QCOMPARE(g_->pnlTotTimes->text(), QStringLiteral("Total Time:0:0:0"));
    QCOMPARE(g_->pnlMax->text(), QStringLiteral("MAX:"));
    QCOMPARE(g_->pnlAvg->text(), QStringLiteral("AVG:"));
    QCOMPARE(g_->pnlSd->text(), QStringLiteral("SD:"));
    QVERIFY(g_->XPosition->text().isEmpty());
    QCOMPARE(g_->model().SampleCount(), 0);
    QVERIFY(g_->plot(frmGraphicRecord::PlotValues)->data()->isEmpty());
}

void tst_frmGraphicRecord::showGraphLive()
{
    g_->LimLow.setText(QStringLiteral("0"));
    g_->LimHigh.setText(QStringLiteral("3"));
    feed({"1.50", "2.5", "2.5", "3", "-0.25"});

    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotValues)),
             (QList<QPair<double, double>>{{0, 1.5}, {1, 2.5}, {2, 2.5}, {3, 3}, {4, -0.25}}));
    QCOMPARE(g_->pnlTotCount->text(), QStringLiteral("Total Sampling:5"));
    QCOMPARE(g_->pnlStdCount->text(), QStringLiteral("Match Condition:3")); // 3 equals the limit
    QCOMPARE(g_->pnlIncrementTime->text(), QStringLiteral("interval:1sec"));
    QCOMPARE(g_->pnlTotTimes->text(), QStringLiteral("Total Time:0:0:5"));
    QCOMPARE(g_->pnlMax->text(), QStringLiteral("MAX:3"));
    QCOMPARE(g_->pnlMin->text(), QStringLiteral("MIN:-0.25"));
    QCOMPARE(g_->model().MaxIndex(), 3);
    QCOMPARE(g_->pnlAvg->text(), QStringLiteral("AVG:1.85"));
    QCOMPARE(g_->pnlSd->text(), QStringLiteral("SD:") + QString::number(std::sqrt(6.7 / 4), 'g', 6));
    // The largest magnitude 3 rescaled the value axis to ±5.
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 5.0);
    QCOMPARE(g_->model().ValueHalfSpan(), 5.0);

    // The text as received goes into the caption.
    feed({"7.000"});
    QCOMPARE(g_->pnlMax->text(), QStringLiteral("MAX:7.000"));
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 50.0);
}

void tst_frmGraphicRecord::liveReferenceLines()
{
    g_->LimHigh.setText(QStringLiteral("3"));
    g_->txtRel.setText(QStringLiteral("abc")); // not a number: no line, no entry
    feed({"1", "1", "1", "1"});
    g_->LimHigh.setText(QString());
    feed({"1", "1"});
    g_->LimHigh.setText(QStringLiteral("4"));
    feed({"1"});

    // A flat stretch keeps its two ends; the unset stretch breaks the line; every point stands
    // at its own sample's time.
    const auto high = points(g_->plot(frmGraphicRecord::PlotLimitHigh));
    QCOMPARE(high.size(), 4);
    QCOMPARE(high[0], (QPair<double, double>{0, 3}));
    QCOMPARE(high[1], (QPair<double, double>{3, 3}));
    QVERIFY(std::isnan(high[2].second));
    QCOMPARE(high[3], (QPair<double, double>{6, 4}));
    QVERIFY(g_->plot(frmGraphicRecord::PlotRel)->data()->isEmpty());
    QCOMPARE(g_->model().HighLimits(), (std::vector<double>{3, 3, 3, 3, 0, 0, 4}));
    QCOMPARE(g_->model().RelValues(), (std::vector<double>(7, 0.0)));
}

void tst_frmGraphicRecord::reDrawRebuildsFromRows()
{
    // A live run first: the rebuild restarts the counts from the rows alone.
    g_->LimLow.setText(QStringLiteral("0"));
    g_->LimHigh.setText(QStringLiteral("100"));
    feed({"1", "2", "3", "4", "5", "6"});
    fillTable({"1.5 V", "7 V", "7 V", "-2 V", "x"});
    g_->LimHigh.setText(QStringLiteral("5"));
    g_->txtRel.setText(QStringLiteral("0.5"));

    QVERIFY(g_->ReDraw());
    const GraphModel& m = g_->model();
    QCOMPARE(m.SampleCount(), 5);
    QCOMPARE(m.MatchCount(), 1); // only 1.5 lies strictly between 0 and 5
    QCOMPARE(m.MaxIndex(), 1);   // the first of the two 7s
    QCOMPARE(m.MinIndex(), 3);
    QCOMPARE(g_->pnlMax->text(), QStringLiteral("MAX:7"));
    QCOMPARE(g_->pnlMin->text(), QStringLiteral("MIN:-2"));
    QCOMPARE(g_->pnlTotCount->text(), QStringLiteral("Total Sampling:5"));
    QCOMPARE(g_->pnlTotTimes->text(), QStringLiteral("Total Time:0:0:5"));
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotValues)),
             (QList<QPair<double, double>>{{0, 1.5}, {1, 7}, {2, 7}, {3, -2}, {4, 0}}));
    // Rebuilt lines are flat at the current settings.
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotLimitHigh)),
             (QList<QPair<double, double>>{{0, 5}, {4, 5}}));
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotRel)), (QList<QPair<double, double>>{{0, 0.5}, {4, 0.5}}));
    QCOMPARE(g_->model().HighLimits(), (std::vector<double>(5, 5.0)));
    // Rescaled once, at the end, from the largest magnitude seen (6 from the live run, 7 now).
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 50.0);

    // A limit box that is empty now draws no rebuilt line.
    g_->LimHigh.setText(QString());
    QVERIFY(g_->ReDraw());
    QVERIFY(g_->plot(frmGraphicRecord::PlotLimitHigh)->data()->isEmpty());
    QCOMPARE(g_->model().MatchCount(), 0);
}

void tst_frmGraphicRecord::reDrawEmptyTable()
{
    QVERIFY(g_->ReDraw());
    QCOMPARE(g_->model().SampleCount(), 0);
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotValues)), (QList<QPair<double, double>>{{0, 0}}));
    QCOMPARE(g_->pnlTotTimes->text(), QStringLiteral("Total Time:0:0:0"));
    QCOMPARE(g_->pnlMax->text(), QStringLiteral("MAX:"));
    QCOMPARE(g_->pnlAvg->text(), QStringLiteral("AVG:"));

    // No database at all: the trace stays cleared and the caller is told.
    ctx_->dbConnection = QStringLiteral("no such connection");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*")));
    QVERIFY(!g_->ReDraw());
    QVERIFY(g_->plot(frmGraphicRecord::PlotValues)->data()->isEmpty());
}

// Readings waiting to be stored are drawn after the trace as markers of their own and are in no
// figure but their own count; stored at last they join the trace read again, a Clear drops them.
void tst_frmGraphicRecord::waitingReadingsPlottedApart()
{
    g_->LimLow.setText(QStringLiteral("0"));
    g_->LimHigh.setText(QStringLiteral("10"));
    feed({"1", "2"});
    g_->ShowWaiting(QStringLiteral("3 V"));
    g_->ShowWaiting(QStringLiteral("-40 V"));
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotWaiting)),
             (QList<QPair<double, double>>{{2, 3}, {3, -40}}));
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotValues)), (QList<QPair<double, double>>{{0, 1}, {1, 2}}));
    QCOMPARE(g_->pnlTotCount->text(), QStringLiteral("Total Sampling:2 (2 waiting)"));
    QCOMPARE(g_->pnlStdCount->text(), QStringLiteral("Match Condition:2"));
    QCOMPARE(g_->pnlMin->text(), QStringLiteral("MIN:1"));
    QCOMPARE(g_->pnlAvg->text(), QStringLiteral("AVG:1.5"));
    QCOMPARE(g_->pnlTotTimes->text(), QStringLiteral("Total Time:0:0:2"));
    QVERIFY(g_->CWGraph1->accessibleDescription().contains(QLatin1String("2 waiting")));
    g_->ZoomOut->click(); // the whole run, waiting readings included
    QCOMPARE(g_->CWGraph1->xAxis->range().upper, 4.0);

    // The first is stored: the trace is read again, the other still waits after it.
    fillTable({"1 V", "2 V", "3 V"});
    g_->waitingGone(1);
    QVERIFY(g_->ReDraw());
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotValues)),
             (QList<QPair<double, double>>{{0, 1}, {1, 2}, {2, 3}}));
    QCOMPARE(points(g_->plot(frmGraphicRecord::PlotWaiting)), (QList<QPair<double, double>>{{3, -40}}));
    QCOMPARE(g_->pnlTotCount->text(), QStringLiteral("Total Sampling:3 (1 waiting)"));
    QCOMPARE(g_->pnlMin->text(), QStringLiteral("MIN:1"));

    g_->ClearGraph();
    QVERIFY(g_->plot(frmGraphicRecord::PlotWaiting)->data()->isEmpty());
    QVERIFY(g_->model().Waiting().empty());
    g_->ShowGraph();
    QCOMPARE(g_->pnlTotCount->text(), QStringLiteral("Total Sampling:1"));
}

// The value axis follows the trace drawn: a cleared trace's large readings no longer hold it,
// an auto range (the status bar's 0) never narrows it below the samples, and a rebuilt trace
// takes its own scale. The time axis brings the first live sample after a rebuild into view.
void tst_frmGraphicRecord::axisFollowsTheTrace_data()
{
    QTest::addColumn<QString>("before");  // the trace before: live samples
    QTest::addColumn<QString>("range");   // the status bar's range at the Clear
    QTest::addColumn<QString>("stored");  // the rows of datatemp ReDraw lists; empty: no ReDraw
    QTest::addColumn<QString>("live");    // live samples after the Clear or the ReDraw
    QTest::addColumn<double>("halfSpan"); // the value axis after them
    QTest::addColumn<double>("lastKey");  // a live sample's key that must be in view

    QTest::newRow("Clear in auto range, then 1.5 V") << "600"
                                                     << "0"
                                                     << ""
                                                     << "1.5,1.5" << 5.0 << 1.0;
    QTest::newRow("Clear in range 5, then 3 V") << "600"
                                                << "5"
                                                << ""
                                                << "3,3" << 5.0 << 1.0;
    QTest::newRow("kept trace, auto range") << ""
                                            << "0"
                                            << "1.5 V,1.4 V"
                                            << "" << 5.0 << -1.0;
    QTest::newRow("rebuilt after 600 V") << "600"
                                         << "0"
                                         << "3 V,3 V"
                                         << "" << 5.0 << -1.0;
    QTest::newRow("continued long trace") << ""
                                          << "0"
                                          << "long"
                                          << "2" << 5.0 << 300.0;
}

void tst_frmGraphicRecord::axisFollowsTheTrace()
{
    QFETCH(QString, before);
    QFETCH(QString, range);
    QFETCH(QString, stored);
    QFETCH(QString, live);
    QFETCH(double, halfSpan);
    QFETCH(double, lastKey);
    if (!before.isEmpty())
        feed(before.split(QLatin1Char(',')));
    links_.range = range;
    g_->ClearGraph();
    if (!stored.isEmpty()) {
        QStringList rows = stored.split(QLatin1Char(','));
        if (stored == QLatin1String("long")) {
            rows.clear();
            for (int i = 0; i < 300; ++i)
                rows << QStringLiteral("1 V");
        }
        fillTable(rows);
        QVERIFY(g_->ReDraw());
        // The status bar applies its auto range after the rebuild, as at start-up.
        double d = 0;
        g_->ChangeBase(d);
    }
    if (!live.isEmpty())
        feed(live.split(QLatin1Char(',')));
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, halfSpan);
    QCOMPARE(g_->CWGraph1->yAxis->range().lower, -halfSpan);
    if (lastKey >= 0) {
        const QCPRange shown = g_->CWGraph1->xAxis->range();
        QVERIFY2(shown.contains(lastKey),
                 qPrintable(QStringLiteral("%1..%2").arg(shown.lower).arg(shown.upper)));
    }
    // Zoom Out's first click changes what is shown.
    const QCPRange x = g_->CWGraph1->xAxis->range();
    g_->ZoomOut->click();
    QVERIFY(g_->CWGraph1->xAxis->range() != x);
}

void tst_frmGraphicRecord::activationRestoresTheScale()
{
    feed({"600"});
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 1200.0);
    // The status bar moves the axis; activating the window brings the trace's scale back.
    g_->CWGraph1->yAxis->setRange(-5, 5);
    g_->Form_Activate();
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 1200.0);
    g_->ClearGraph();
    g_->CWGraph1->yAxis->setRange(-5, 5);
    g_->Form_Activate(); // no sample: nothing to restore
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 5.0);
}

void tst_frmGraphicRecord::changeBaseKeepsAxis_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("halfSpan");
    QTest::newRow("kHz") << "kHz" << 5.0;
    QTest::newRow("dBm") << "dBm" << 50.0;
}

void tst_frmGraphicRecord::changeBaseKeepsAxis()
{
    QFETCH(QString, unit);
    QFETCH(double, halfSpan);
    feed({"2"}); // V: ±5
    ctx_->Meter.sUnitPrimary = unit;
    double d = 700;
    g_->ChangeBase(d);
    QCOMPARE(d, 700.0);
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, 5.0);
    QCOMPARE(g_->model().ValueHalfSpan(), halfSpan);
    g_->ZoomOut->click();
    QCOMPARE(g_->CWGraph1->yAxis->range().upper, halfSpan);
}

void tst_frmGraphicRecord::modeChangesShowAndPlaceCursors()
{
    QCOMPARE(g_->GraphMode->value(), int(frmGraphicRecord::ModePan));
    QVERIFY(!g_->cursorVisible(1) && !g_->cursorVisible(2));

    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    QVERIFY(g_->cursorVisible(1));
    QVERIFY(!g_->cursorVisible(2));
    QCOMPARE(g_->cursorX(1), 50.0);
    QCOMPARE(g_->cursorY(1), 0.0);
    QCOMPARE(g_->CWGraph1->selectionRectMode(), QCP::srmNone);

    g_->moveCursor(1, 12, 1);
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorMeasurements);
    QVERIFY(g_->cursorVisible(1) && g_->cursorVisible(2));
    QCOMPARE(g_->cursorX(1), 12.0); // not moved

    g_->GraphMode->setValue(frmGraphicRecord::ModeZoom);
    QVERIFY(!g_->cursorVisible(1) && !g_->cursorVisible(2));
    QCOMPARE(g_->CWGraph1->selectionRectMode(), QCP::srmZoom);

    // Centred in whatever part is visible.
    g_->CWGraph1->xAxis->setRange(200, 300);
    g_->CWGraph1->yAxis->setRange(1, 3);
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    QCOMPARE(g_->cursorX(1), 250.0);
    QCOMPARE(g_->cursorY(1), 2.0);

    g_->GraphMode->setValue(frmGraphicRecord::ModePan);
    QVERIFY(!g_->cursorVisible(1));
    QVERIFY(g_->CWGraph1->interactions().testFlag(QCP::iRangeDrag));
}

void tst_frmGraphicRecord::cursorMovesAndReadouts()
{
    links_.valuesPrimary = {{10, "1.5 V"}, {25, "-2 V"}};
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorMeasurements);
    g_->moveCursor(1, 10.2, 0.125);
    QCOMPARE(g_->XPosition->text(), QStringLiteral("00:00:10"));
    QCOMPARE(g_->YPosition->text(), QStringLiteral("0.125"));
    QCOMPARE(links_.echoed, QStringList{"0.125"});
    QCOMPARE(links_.selectedRows, QList<int>{10});

    g_->moveCursor(2, 25, 9);
    // Only period and amplitude follow cursor 2; the amplitude compares the stored readings.
    QCOMPARE(g_->XPosition->text(), QStringLiteral("00:00:10"));
    QCOMPARE(g_->YPosition->text(), QStringLiteral("0.125"));
    QCOMPARE(links_.echoed.size(), 1);
    QCOMPARE(links_.selectedRows.size(), 1);
    QCOMPARE(g_->AmplitudeVal->text(), QStringLiteral("3.5"));

    // In mode 2 a move of cursor 1 empties period and amplitude.
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    g_->moveCursor(1, 3700, -1);
    QCOMPARE(g_->XPosition->text(), QStringLiteral("01:01:40"));
    QVERIFY(g_->PeriodVal->text().isEmpty());
    QVERIFY(g_->AmplitudeVal->text().isEmpty());
}

void tst_frmGraphicRecord::periodAcrossCrossing()
{
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorMeasurements);
    g_->moveCursor(2, 25, 0);
    g_->moveCursor(1, 10, 0);
    QCOMPARE(g_->PeriodVal->text(), QStringLiteral("00:00:15"));
    g_->moveCursor(1, 40, 0);
    QCOMPARE(g_->PeriodVal->text(), QStringLiteral("00:00:15"));
    QCOMPARE(g_->AmplitudeVal->text(), QStringLiteral("0")); // missing rows read as 0
}

// The difference of two readings carries their decimals, not the binary noise of the subtraction
// that a narrow readout would show as another number's digits.
void tst_frmGraphicRecord::amplitudeAtTheReadingsResolution_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("amplitude");
    QTest::newRow("binary noise") << "1.0100 V"
                                  << "1.0025 V"
                                  << "0.0075";
    QTest::newRow("exponent form") << "1.5E-03 V"
                                   << "2.25E-03 V"
                                   << "0.00075";
    QTest::newRow("whole numbers") << "9 V"
                                   << "2 V"
                                   << "7";
    QTest::newRow("the finer reading decides") << "1.5 V"
                                               << "1.25 V"
                                               << "0.25";
}

void tst_frmGraphicRecord::amplitudeAtTheReadingsResolution()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, amplitude);
    links_.valuesPrimary = {{10, first}, {20, second}};
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorMeasurements);
    g_->moveCursor(2, 20, 0);
    g_->moveCursor(1, 10, 0);
    QCOMPARE(g_->AmplitudeVal->text(), amplitude);
}

void tst_frmGraphicRecord::extremeJumps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("measures");
    QTest::newRow("Zoom") << 0 << false << false;
    QTest::newRow("Pan") << 1 << false << false;
    QTest::newRow("Cursor Coordinates") << 2 << true << false;
    QTest::newRow("Cursor Measurements") << 3 << true << true;
}

void tst_frmGraphicRecord::extremeJumps()
{
    QFETCH(int, mode);
    QFETCH(bool, moves);
    QFETCH(bool, measures);
    feed({"1", "9", "4", "-3"});
    links_.dates = {{1, "2026/12/31 05:00:01"}, {3, "2026/12/31 05:00:03"}, {5, "2026/11/30 04:00:00"}};
    links_.valuesPrimary = {{1, "9 V"}, {3, "-3 V"}, {5, "2 V"}};
    g_->GraphMode->setValue(3);
    g_->moveCursor(2, 5, 0); // cursor 2 on a sample of an earlier month
    g_->PeriodVal->setText(QStringLiteral("before"));
    g_->AmplitudeVal->setText(QStringLiteral("before"));
    g_->GraphMode->setValue(mode);
    const double x1 = g_->cursorX(1);
    links_.selectedRows.clear();

    g_->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_.get()));
    QTest::mouseClick(g_->pnlMax, Qt::LeftButton);
    if (!moves) {
        QCOMPARE(g_->cursorX(1), x1);
        QVERIFY(links_.selectedRows.isEmpty());
        QCOMPARE(g_->PeriodVal->text(), QStringLiteral("before"));
        return;
    }
    QCOMPARE(g_->cursorX(1), 1.0);
    QCOMPARE(g_->cursorY(1), 9.0);
    QCOMPARE(links_.selectedRows, QList<int>{1});
    QCOMPARE(g_->XPosition->text(), QStringLiteral("2026/12/31 05:00:01"));
    QCOMPARE(g_->YPosition->text(), QStringLiteral("9 V"));
    if (!measures) {
        QCOMPARE(g_->PeriodVal->text(), QStringLiteral("before"));
        QCOMPARE(g_->AmplitudeVal->text(), QStringLiteral("before"));
        return;
    }
    // A month apart: the whole days show (31 days, 1 h, 0 min, 1 s).
    QCOMPARE(g_->PeriodVal->text(), QStringLiteral("31D 01:00:01"));
    QCOMPARE(g_->AmplitudeVal->text(), QStringLiteral("7"));

    QTest::mouseClick(g_->pnlMin, Qt::LeftButton);
    QCOMPARE(g_->cursorX(1), 3.0);
    QCOMPARE(g_->YPosition->text(), QStringLiteral("-3 V"));
    QCOMPARE(g_->AmplitudeVal->text(), QStringLiteral("5"));

    // Cursor 2 off the rows: period and amplitude empty.
    g_->moveCursor(2, 400, 0);
    QTest::mouseClick(g_->pnlMax, Qt::LeftButton);
    QVERIFY(g_->PeriodVal->text().isEmpty());
    QVERIFY(g_->AmplitudeVal->text().isEmpty());
}

void tst_frmGraphicRecord::extremeJumpsBeforeAnySample()
{
    feed({"1", "2"});
    g_->ClearGraph();
    links_.dates = {{0, "2026/12/31 05:00:00"}};
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorMeasurements);
    const double x1 = g_->cursorX(1);
    g_->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_.get()));
    QTest::mouseClick(g_->pnlMax, Qt::LeftButton);
    QTest::mouseClick(g_->pnlMin, Qt::LeftButton);
    QCOMPARE(g_->cursorX(1), x1);
    QVERIFY(g_->XPosition->text().isEmpty());
    QVERIFY(links_.selectedRows.isEmpty());
}

void tst_frmGraphicRecord::extremeJumpsByKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("jumps");
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("A") << int(Qt::Key_A) << false;
}

// The MAX and MIN panels are reached with Tab and pressed with a key, like a push key.
void tst_frmGraphicRecord::extremeJumpsByKeyboard()
{
    QFETCH(int, key);
    QFETCH(bool, jumps);
    feed({"1", "9", "4", "-3"});
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    const double x1 = g_->cursorX(1);
    g_->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_.get()));
    for (CaptionPanel* panel : {g_->pnlMax, g_->pnlMin})
        QVERIFY(panel->focusPolicy() & Qt::TabFocus);

    QTest::keyClick(g_->pnlMax, Qt::Key(key));
    QCOMPARE(g_->cursorX(1), jumps ? 1.0 : x1);
    QTest::keyClick(g_->pnlMin, Qt::Key(key));
    QCOMPARE(g_->cursorX(1), jumps ? 3.0 : x1);
}

void tst_frmGraphicRecord::zoomOutAlternates()
{
    g_->ZoomOut->click(); // empty trace: nothing happens
    QCOMPARE(g_->model().ZoomWholeRun(), 0);

    QStringList values;
    for (int i = 0; i < 155; ++i)
        values << QString::number(std::sin(i / 10.0));
    feed(values);
    g_->CWGraph1->yAxis->setRange(0.2, 0.4); // a zoom of the value axis, undone below
    QCOMPARE(g_->model().ValueHalfSpan(), 5.0);

    // The plot is handed the points of the range shown (and one beyond each side).
    const double expected[] = {100, 155, 100};
    const qsizetype handed[] = {102, 155, 102};
    for (int i = 0; i < 3; ++i) {
        const double upper = expected[i];
        g_->ZoomOut->click();
        QCOMPARE(g_->plot(frmGraphicRecord::PlotValues)->data()->size(), handed[i]);
        QCOMPARE(g_->CWGraph1->xAxis->range().lower, 0.0);
        QCOMPARE(g_->CWGraph1->xAxis->range().upper, upper);
        QCOMPARE(g_->CWGraph1->yAxis->range().lower, -5.0);
        QCOMPARE(g_->CWGraph1->yAxis->range().upper, 5.0);
    }
    // After a clear the first 100 seconds are shown already: the first click shows the whole run.
    g_->ClearGraph();
    feed({"1"});
    g_->ZoomOut->click();
    QCOMPARE(g_->CWGraph1->xAxis->range().upper, 1.0);
    g_->ZoomOut->click();
    QCOMPARE(g_->CWGraph1->xAxis->range().upper, 100.0);
}

void tst_frmGraphicRecord::unloadTurnsGraphBoxOff()
{
    g_->show();
    g_->close();
    QCOMPARE(links_.graphClosedCalls, 1);
}

void tst_frmGraphicRecord::cursorEchoesThroughContext()
{
    // The real links: only the analog meter is loaded; the other windows are skipped.
    AppContext ctx;
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    frmANALOGMETER meter(ctx, makeViewLinks(ctx));
    ctx.analogMeter = &meter;
    frmGraphicRecord graph(ctx, makeViewLinks(ctx));
    ctx.graph = &graph;
    graph.GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    graph.moveCursor(1, 3, 4.5);
    QCOMPARE(meter.Value.text(), QStringLiteral("4.5"));
    QCOMPARE(meter.CWKnob1->value(), 4.5);
    graph.close();
}

// A screen reader finds a name on every control of the window, and the readouts by their labels.
void tst_frmGraphicRecord::everyControlNamed()
{
    g_->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_.get()));
    const auto children = g_->findChildren<QWidget*>();
    QVERIFY(children.size() > 20);
    for (QWidget* w : children) {
        if (w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a != nullptr);
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(),
                 qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()),
                                                        w->objectName())));
    }
    QCOMPARE(g_->XPosition->accessibleName(), QStringLiteral("X Position:"));
    QCOMPARE(g_->PeriodVal->accessibleName(), QStringLiteral("Period:"));
    QCOMPARE(g_->ZoomOut->accessibleName(), QStringLiteral("Zoom Out"));

    // A panel's name is its caption, its value what it shows; MAX and MIN can be pressed.
    feed({"1", "9.5", "-3"});
    g_->GraphMode->setValue(frmGraphicRecord::ModeCursorCoordinates);
    QAccessibleInterface* max = QAccessible::queryAccessibleInterface(g_->pnlMax);
    QCOMPARE(max->text(QAccessible::Name), QStringLiteral("MAX:"));
    QCOMPARE(max->text(QAccessible::Value), QStringLiteral("9.5"));
    QCOMPARE(QAccessible::queryAccessibleInterface(g_->pnlTotCount)->text(QAccessible::Value),
             QStringLiteral("3"));
    QAccessibleActionInterface* action = max->actionInterface();
    QVERIFY(action != nullptr);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(g_->cursorX(1), 1.0);
    QVERIFY(
        QAccessible::queryAccessibleInterface(g_->pnlTotCount)->actionInterface()->actionNames().isEmpty());
}

// Each statistics panel and readout holds its longest text whole at the size the main window
// gives the graph beside the sample table: a cut number reads as another number.
void tst_frmGraphicRecord::longestTextsWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    const QString count = QStringLiteral("99999999"); // three years of samples at 1 s
    QTest::newRow("total") << "pnlTotCount"
                           << "Total Sampling:" + count;
    QTest::newRow("match") << "pnlStdCount"
                           << "Match Condition:" + count;
    QTest::newRow("total time") << "pnlTotTimes"
                                << "Total Time:" + TraceTime::ElapsedTimeText(99999999);
    QTest::newRow("trigger interval") << "pnlIncrementTime" << QStringLiteral("間隔Time: 86399.99sec");
    QTest::newRow("max") << "pnlMax"
                         << "MAX:-1.234567E-05";
    QTest::newRow("min") << "pnlMin"
                         << "MIN:-1234.5678";
    QTest::newRow("avg") << "pnlAvg"
                         << "AVG:-1.23457e-05";
    QTest::newRow("sd") << "pnlSd"
                        << "SD:1.23457e-05";
    QTest::newRow("x after a jump") << "XPosition"
                                    << "2027/12/31 23:59:59";
    QTest::newRow("x far on") << "XPosition" << TraceTime::durationText(-99999999);
    QTest::newRow("y") << "YPosition"
                       << "-1.234567E-05";
    QTest::newRow("amplitude") << "AmplitudeVal"
                               << "1234.5678";
    QTest::newRow("period") << "PeriodVal" << TraceTime::durationText(99999999);
}

void tst_frmGraphicRecord::longestTextsWhole()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    // The window of the graph in the main window, less its frame.
    g_->resize(Twips::toPixels(7850) - 8, Twips::toPixels(3650) - 28);
    g_->show();
    QVERIFY(QTest::qWaitForWindowExposed(g_.get()));
    auto* widget = g_->findChild<QWidget*>(field);
    QVERIFY(widget != nullptr);
    const QString problem = wholeTextProblem(widget, text);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

QTEST_MAIN(tst_frmGraphicRecord)
#include "tst_frmGraphicRecord.moc"
