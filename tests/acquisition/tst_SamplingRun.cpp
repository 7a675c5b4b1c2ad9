#include "RunFixture.h"
#include "acquisition/run/SamplingRun.h"
#include "app/wiring/WindowReceivers.h"
#include "common/Clock.h"
#include "coreui/AppContext.h"
#include "instrument/transport/GpibIo.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <map>

namespace {

// A front panel's worth of controls around a run on a ManualClock, reading the in-process
// virtual meter through a ScriptedIo.
struct Rig {
    AppContext ctx;
    ManualClock clock;
    ScriptedIo io{&clock};
    QStringList log;
    QWidget panel;
    QPushButton* start = new QPushButton(QStringLiteral("Start"), &panel);
    QCheckBox* simulate = new QCheckBox(QStringLiteral("Simulate"), &panel);
    QRadioButton* continuous = new QRadioButton(QStringLiteral("Continuous"), &panel);
    QRadioButton* trigger = new QRadioButton(QStringLiteral("Trigger"), &panel);
    std::unique_ptr<SamplingRun> run;
    RecordingReceivers* receivers = nullptr;

    Rig()
    {
        ctx.clock = &clock;
        ctx.Meter.setClock(&clock);
        ctx.Meter.CWGPIB1 = &io;
        ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        ctx.Meter.sUnitPrimary = QStringLiteral("V");
        ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
        continuous->setChecked(true);
        auto recording = std::make_unique<RecordingReceivers>(log);
        receivers = recording.get();
        // The Start key and the pointer as the front panel shows them.
        receivers->onStartKey = [this](bool running) { showStartKey(*start, running); };
        receivers->onBusy = [this](bool on) { showBusy(start, on); };
        run = std::make_unique<SamplingRun>(ctx, std::move(recording));
        SamplingRunControls c;
        c.Check1 = [this] { return simulate->isChecked(); };
        c.optContinuous = [this] { return continuous->isChecked(); };
        run->bind(c);
    }
    ~Rig() { ctx.Meter.CWGPIB1 = nullptr; }

    // Moves the clock to `second` of the run and lets the timer fire.
    void tickAt(double second)
    {
        clock.advance(run->dRunStart + second - clock.monotonicSeconds());
        run->Timer2_Timer();
    }
    // What the run did since the last call, joined so that a failed comparison shows it.
    QString take()
    {
        const QString l = log.join(QStringLiteral(" | "));
        log.clear();
        return l;
    }
};

} // namespace

class tst_SamplingRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rearm_data();
    void rearm();
    void startAndStopContinuous_data();
    void startAndStopContinuous();
    void deadLinkOnStart_data();
    void deadLinkOnStart();
    void runTimeStop_data();
    void runTimeStop();
    void tickFanOutInOrder();
    void failedReadingStoresNothingAndRecovers();
    void stopWhileMeterDead_data();
    void stopWhileMeterDead();
    void triggerStyle_data();
    void triggerStyle();
    void triggerChosenMidRunKeepsTicking();
    void tickUnderMessageBoxOpensNoSecondBox();
    void simulatedReadings();
    void runAgainstVirtualGpib();
    void lateStatusReplyAtStartIsAskedAgain();
    void overloadIsNoValue_data();
    void overloadIsNoValue();
    void meterBackGetsThePanelSettingsFirst();
};

void tst_SamplingRun::rearm_data()
{
    QTest::addColumn<double>("t0");
    QTest::addColumn<double>("now");
    QTest::addColumn<int>("interval");

    // Run started at 100 s; the tick for second 1 fires at 101.
    QTest::newRow("took 0.3 s") << 101.0 << 101.3 << 700;
    QTest::newRow("took 1.25 s: next tick 2 s after t0") << 101.0 << 102.25 << 750;
    QTest::newRow("took nothing") << 101.0 << 101.0 << 1000;
    QTest::newRow("took 4.9 s") << 101.0 << 105.9 << 100;
    QTest::newRow("took 7.5 s: still corrected") << 101.0 << 108.5 << 500;
    QTest::newRow("fired 15 ms late: pulled back") << 101.015 << 101.02 << 980;
    QTest::newRow("fired 3 ms early") << 100.997 << 101.0 << 1000;
    QTest::newRow("late and long: next whole second") << 101.4 << 102.05 << 950;
}

void tst_SamplingRun::rearm()
{
    QFETCH(double, t0);
    QFETCH(double, now);
    QFETCH(int, interval);
    QCOMPARE(SamplingRun::nextInterval(100.0, t0, now), interval);
}

void tst_SamplingRun::startAndStopContinuous_data()
{
    QTest::addColumn<QString>("sInterval");
    QTest::addColumn<QString>("timerSample");
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("number with blanks") << " 5 "
                                        << "5";
    QTest::newRow("zero") << "0"
                          << "1";
    QTest::newRow("no number") << "abc"
                               << "1";
}

void tst_SamplingRun::startAndStopContinuous()
{
    QFETCH(QString, sInterval);
    QFETCH(QString, timerSample);
    Rig rig;
    rig.ctx.operationSettings.sInterval = sInterval;
    rig.clock.advance(12.0);

    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx.bRunning);
    QCOMPARE(rig.take(), QStringList({"LIVE", "started " + timerSample}).join(" | "));
    QCOMPARE(rig.run->dRunStart, 12.0);
    QVERIFY(rig.run->timer()->isActive());
    QCOMPARE(rig.run->timer()->interval(), 1000);
    QCOMPARE(rig.run->timer()->timerType(), Qt::PreciseTimer);
    QCOMPARE(rig.start->text(), QString("Stop"));
    QCOMPARE(rig.start->toolTip(), QString("Stop To Show Trace"));
    QCOMPARE(rig.start->palette().color(QPalette::Button), QColor(0, 255, 0));
    QVERIFY(!QGuiApplication::overrideCursor());

    rig.run->cmdStart_Click();
    QVERIFY(!rig.ctx.bRunning);
    QCOMPARE(rig.take(), QStringList({"LIVE", "stopped"}).join(" | "));
    QVERIFY(!rig.run->timer()->isActive());
    QCOMPARE(rig.start->text(), QString("Start"));
    QCOMPARE(rig.start->toolTip(), QString("Start To Show Trace"));
    QCOMPARE(rig.start->palette().color(QPalette::Button), QColor(255, 0, 0));
}

void tst_SamplingRun::deadLinkOnStart_data()
{
    QTest::addColumn<bool>("simulate");
    QTest::newRow("meter") << false;
    QTest::newRow("simulate") << true;
}

void tst_SamplingRun::deadLinkOnStart()
{
    QFETCH(bool, simulate);
    Rig rig;
    rig.simulate->setChecked(simulate);
    rig.io.silent = true;

    rig.run->cmdStart_Click();
    const QStringList expected = simulate ? QStringList{"DEAD"} : QStringList{"DEAD", "Communication Error!"};
    QCOMPARE(rig.take(), expected.join(" | "));
    // No run starts either way, and the flag says so (also with "Simulate").
    QVERIFY(!rig.ctx.bRunning);
    QVERIFY(!rig.run->bLinkOK);
    QVERIFY(!rig.run->timer()->isActive());
    QCOMPARE(rig.start->text(), QString("Start"));
    QVERIFY(!QGuiApplication::overrideCursor());

    // With the meter back, the next press starts the run.
    rig.io.silent = false;
    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx.bRunning);
    QVERIFY(rig.run->timer()->isActive());
    QCOMPARE(rig.start->text(), QString("Stop"));
}

void tst_SamplingRun::lateStatusReplyAtStartIsAskedAgain()
{
    Rig rig;
    // The status query of the press goes unanswered once: asked again, the run starts.
    rig.io.written.clear();
    rig.io.lostReplies = 1;
    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx.bRunning);
    QCOMPARE(rig.take(), QStringList({"LIVE", "started 1"}).join(" | "));
    QCOMPARE(rig.io.written.count(QStringLiteral("*SRE?")), 2);
    rig.run->cmdStart_Click();

    // Lost twice, the run is refused.
    rig.take();
    rig.io.lostReplies = 2;
    rig.run->cmdStart_Click();
    QVERIFY(!rig.ctx.bRunning);
    QCOMPARE(rig.take(), QStringList({"DEAD", "Communication Error!"}).join(" | "));
}

void tst_SamplingRun::overloadIsNoValue_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("handedOn");
    QTest::newRow("short SCPI form") << QByteArray("+9.9E+37") << "9.9e+37";
    QTest::newRow("long SCPI form") << QByteArray("+9.90000000E+37") << "9.9e+37";
    QTest::newRow("negative") << QByteArray("-9.9E+37") << "-9.9e+37";
    QTest::newRow("display OL") << QByteArray("OL") << "9.9e+37";
    QTest::newRow("display -OL") << QByteArray("-OL") << "-9.9e+37";
}

void tst_SamplingRun::overloadIsNoValue()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, handedOn);
    Rig rig;
    rig.run->cmdStart_Click();
    rig.io.answer(":READ?", "1.25");
    rig.io.answer(":VALUE?", "1.25");
    rig.tickAt(1);
    QCOMPARE(rig.run->peakMagnitude(), 1.25);
    rig.take();

    // An overload is a reading (stored, shown as OL downstream), not a dead link, and it never
    // widens the display's scale.
    rig.io.answer(":READ?", reply);
    rig.io.answer(":VALUE?", reply);
    rig.tickAt(2);
    const QString ticked = rig.take();
    QVERIFY2(!ticked.contains("changeBase") && !ticked.contains("DEAD"), qPrintable(ticked));
    QVERIFY2(ticked.contains("primary " + handedOn + " |") && ticked.contains("store " + handedOn),
             qPrintable(ticked));
    QCOMPARE(rig.run->peakMagnitude(), 1.25);
    QVERIFY(!rig.run->linkDown());
}

void tst_SamplingRun::meterBackGetsThePanelSettingsFirst()
{
    Rig rig;
    rig.ctx.Meter.setVoltageAC(50);
    rig.ctx.Meter.setHold(true);
    rig.run->cmdStart_Click();
    rig.tickAt(1);
    rig.take();

    // Switched off for three ticks, then on again in its power-on state.
    rig.io.silent = true;
    rig.tickAt(2);
    rig.tickAt(3);
    rig.tickAt(4);
    QCOMPARE(rig.take(), QStringList({"DEAD", "DEAD", "DEAD"}).join(" | "));
    rig.io.meter().powerCycle();
    rig.io.silent = false;
    rig.io.written.clear();
    rig.tickAt(5);
    QCOMPARE(rig.log.first(), QString("LIVE"));
    QCOMPARE(countPrefix(rig.log, "store"), 1);

    // The panel's function, range and math went to the meter before the reading was taken.
    const QStringList& sent = rig.io.written;
    const qsizetype function = sent.indexOf(QStringLiteral(":CONF:VOLT:AC 50"));
    const qsizetype hold = sent.indexOf(QStringLiteral(":CALC:HOLD 1"));
    const qsizetype reading = sent.indexOf(QStringLiteral(":READ?"));
    QVERIFY2(function >= 0 && hold > function && reading > hold, qPrintable(sent.join(" | ")));
    QCOMPARE(rig.ctx.Meter.Func(), QStringLiteral("AC Voltage"));
    QCOMPARE(rig.ctx.Meter.Range(), 50.0);
    // The execution log says the meter was away, and for how long (from the first failed tick).
    QVERIFY2(rig.ctx.Meter.ExecLog.contains(QStringLiteral("answered again after 3.0 sec away")),
             qPrintable(rig.ctx.Meter.ExecLog.right(600)));
}

void tst_SamplingRun::runTimeStop_data()
{
    QTest::addColumn<QString>("sRunTime");
    QTest::addColumn<int>("stopsAt"); // second of the tick that ends the run; 0 = never in 120 s

    QTest::newRow("half a minute") << "0.5" << 31;
    QTest::newRow("one minute") << "1" << 61;
    QTest::newRow("Continuous") << "Continuous" << 0;
    QTest::newRow("Continuous with blanks") << "  Continuous " << 0;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("no number") << "forever" << 1;
}

void tst_SamplingRun::runTimeStop()
{
    QFETCH(QString, sRunTime);
    QFETCH(int, stopsAt);
    Rig rig;
    rig.ctx.operationSettings.sRunTime = sRunTime;
    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx.bRunning);

    int stoppedAt = 0;
    for (int s = 1; s <= 120 && stoppedAt == 0; ++s) {
        rig.tickAt(s);
        if (!rig.ctx.bRunning)
            stoppedAt = s;
    }
    QCOMPARE(stoppedAt, stopsAt);
    // The re-arm after the stop leaves the timer off.
    QCOMPARE(rig.run->timer()->isActive(), stopsAt == 0);
    QCOMPARE(countPrefix(rig.log, "store"), stopsAt == 0 ? 120 : stopsAt);
}

void tst_SamplingRun::tickFanOutInOrder()
{
    Rig rig;
    rig.run->cmdStart_Click();
    rig.take();

    // A dual reading: secondary before the comma, primary after it.
    rig.io.answer(":READ?", "60.000,3.21");
    rig.tickAt(1);
    QCOMPARE(rig.take(), QStringList({"changeBase 3.21", "primary 3.21", "secondary 60.000", "store 3.21 60",
                                      "analog 3.21", "graph 3.21"})
                             .join(" | "));
    QCOMPARE(rig.ctx.LastReadTime, rig.run->dRunStart + 1);

    // A single reading: no second number, no new peak.
    rig.io.answer(":READ?", "-2.5");
    rig.io.answer(":VALUE?", "-2.5");
    rig.tickAt(2);
    QCOMPARE(
        rig.take(),
        QStringList({"primary -2.5", "secondary ", "store -2.5", "analog -2.5", "graph -2.5"}).join(" | "));

    rig.io.answer(":READ?", "12.5");
    rig.io.answer(":VALUE?", "12.5");
    rig.tickAt(3);
    QVERIFY(rig.take().startsWith("changeBase 12.5 |"));
    QCOMPARE(rig.run->peakMagnitude(), 12.5);

    // A unit after the number does not make the reading 0.
    rig.io.answer(":READ?", "1.5V");
    rig.io.answer(":VALUE?", "1.5V");
    rig.tickAt(4);
    const QString withUnit = rig.take();
    QVERIFY2(withUnit.contains("primary 1.5 |") && withUnit.contains("store 1.5 |"), qPrintable(withUnit));

    // A garbled reply is no reading: nothing is stored, shown or plotted as 0. The driver asks
    // once more; garbled again, the reading failed.
    rig.io.answer(":READ?", "#?%");
    rig.io.answer(":READ?", "#?%");
    rig.tickAt(5);
    QCOMPARE(rig.take(), QString("DEAD"));
}

void tst_SamplingRun::failedReadingStoresNothingAndRecovers()
{
    Rig rig;
    rig.run->cmdStart_Click();
    rig.tickAt(1);
    QCOMPARE(countPrefix(rig.log, "store"), 1);
    rig.take();
    const double lastGood = rig.ctx.LastReadTime;

    rig.io.silent = true;
    const int configuresBefore = rig.io.configures;
    rig.tickAt(2);
    QCOMPARE(rig.take(), QStringList({"DEAD"}).join(" | "));
    rig.tickAt(3);
    QCOMPARE(rig.take(), QStringList({"DEAD"}).join(" | "));
    QCOMPARE(rig.ctx.LastReadTime, lastGood);
    QVERIFY(rig.run->linkDown());
    QVERIFY(rig.ctx.bRunning);
    QVERIFY(rig.run->timer()->isActive());
    // The connection is opened again on the tick after a failure.
    QVERIFY(rig.io.configures > configuresBefore);

    rig.io.silent = false;
    rig.tickAt(4);
    const QStringList back = rig.log;
    QCOMPARE(back.first(), QString("LIVE"));
    QCOMPARE(countPrefix(back, "store"), 1);
    QCOMPARE(countPrefix(back, "graph"), 1);
    QCOMPARE(rig.ctx.LastReadTime, rig.run->dRunStart + 4);
    QVERIFY(!rig.run->linkDown());
}

void tst_SamplingRun::stopWhileMeterDead_data()
{
    QTest::addColumn<bool>("byRunTime");
    QTest::newRow("Start key") << false;
    QTest::newRow("run time over") << true;
}

void tst_SamplingRun::stopWhileMeterDead()
{
    QFETCH(bool, byRunTime);
    Rig rig;
    rig.ctx.operationSettings.sRunTime = QStringLiteral("0.05"); // 3 s
    rig.run->cmdStart_Click();
    rig.tickAt(1);
    rig.io.silent = true;
    rig.tickAt(2);
    rig.take();

    // The run is over before the box waits for the user, so no tick comes under it.
    bool tickingUnderBox = true;
    rig.receivers->whileBoxShown = [&] { tickingUnderBox = rig.run->timer()->isActive(); };
    if (byRunTime)
        rig.tickAt(4);
    else
        rig.run->cmdStart_Click();
    QVERIFY(rig.take().endsWith("DEAD | stopped | Communication Error!"));
    QVERIFY(!tickingUnderBox);
    QVERIFY(!rig.ctx.bRunning);
    QVERIFY(!rig.run->timer()->isActive());
    QCOMPARE(rig.start->text(), QString("Start"));
}

void tst_SamplingRun::triggerStyle_data()
{
    QTest::addColumn<bool>("simulate");
    QTest::newRow("meter") << false;
    QTest::newRow("simulate") << true;
}

void tst_SamplingRun::triggerStyle()
{
    QFETCH(bool, simulate);
    Rig rig;
    rig.simulate->setChecked(simulate);
    rig.trigger->setChecked(true);
    rig.ctx.LastOneShotTime = rig.clock.monotonicSeconds(); // as choosing "Trigger" does

    rig.clock.advance(3.004);
    rig.run->cmdStart_Click();
    QCOMPARE(countPrefix(rig.log, "store"), 1);
    QCOMPARE(rig.log.last(), QString("interval 間隔Time: 3.00sec"));
    rig.take();
    QVERIFY(!rig.ctx.bRunning); // a trigger press starts no run

    rig.clock.advance(2.5);
    rig.run->cmdStart_Click();
    QCOMPARE(countPrefix(rig.log, "store"), 1);
    QCOMPARE(rig.log.last(), QString("interval 間隔Time: 2.50sec"));
    QVERIFY(!rig.ctx.bRunning);
    // The key keeps its caption and no timer runs.
    QCOMPARE(rig.start->text(), QString("Start"));
    QVERIFY(!rig.run->timer()->isActive());

    // After an odd number of presses, the first Continuous press starts a run.
    rig.run->cmdStart_Click();
    rig.continuous->setChecked(true);
    rig.take();
    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx.bRunning);
    QVERIFY(rig.run->timer()->isActive());
    QVERIFY2(rig.take().contains(QLatin1String("started ")), "no run started");
}

void tst_SamplingRun::triggerChosenMidRunKeepsTicking()
{
    Rig rig;
    rig.ctx.operationSettings.sRunTime = QString(); // every tick asks to stop
    rig.run->cmdStart_Click();
    rig.trigger->setChecked(true);
    rig.take();
    rig.tickAt(1);
    rig.tickAt(2);
    // Each tick reads once, and its stop press takes one more reading instead of ending the run.
    QCOMPARE(countPrefix(rig.log, "store"), 4);
    QVERIFY(rig.run->timer()->isActive());
}

void tst_SamplingRun::tickUnderMessageBoxOpensNoSecondBox()
{
    Rig rig;
    rig.ctx.operationSettings.sRunTime = QString(); // every tick asks to stop
    rig.run->cmdStart_Click();
    rig.trigger->setChecked(true); // the ticks go on, and so do their stop presses
    rig.io.silent = true;
    rig.take();

    // The next tick comes while the box of the one before is still open.
    rig.receivers->whileBoxShown = [&] { rig.tickAt(2); };
    rig.tickAt(1);
    QCOMPARE(countPrefix(rig.log, "Communication Error!"), 1);
    QVERIFY(rig.run->timer()->isActive());

    // Once it is closed, the next tick's press is answered again.
    rig.take();
    rig.tickAt(3);
    QCOMPARE(countPrefix(rig.log, "Communication Error!"), 1);
}

void tst_SamplingRun::simulatedReadings()
{
    Rig rig;
    rig.run->seed(7);
    std::map<int, int> counts;
    int negatives = 0;
    int nonZero = 0;
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) {
        const double v = rig.run->SimulateReading();
        QCOMPARE(v, std::round(v));
        QVERIFY(v >= -299 && v <= 299);
        ++counts[int(std::fabs(v))];
        if (v != 0) {
            ++nonZero;
            negatives += v < 0 ? 1 : 0;
        }
    }
    // Each magnitude 0 to 299 is drawn about equally often: 0 gets both ends of the rounded range
    // ([0, 0.5) and [299.5, 300)), every other magnitude one whole unit.
    QCOMPARE(int(counts.size()), 300);
    for (const auto& [magnitude, count] : counts)
        QVERIFY2(count > 130 && count < 270, qPrintable(QString("%1: %2").arg(magnitude).arg(count)));
    const double negativeShare = double(negatives) / nonZero;
    QVERIFY2(negativeShare > 0.38 && negativeShare < 0.42, qPrintable(QString::number(negativeShare)));

    // One made-up reading (the peak is 299 by now): no secondary display, no second number, the
    // analog meter first.
    rig.log.clear();
    const QString t = QString::number(rig.run->SimulateReading());
    QCOMPARE(rig.log, QStringList({"analog " + t, "primary " + t, "store " + t, "graph " + t}));
}

void tst_SamplingRun::runAgainstVirtualGpib()
{
    AppContext ctx;
    ManualClock clock;
    ctx.clock = &clock;
    ctx.Meter.setClock(&clock);
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    GpibIo gpib(ctx.io);
    ctx.Meter.CWGPIB1 = &gpib;
    ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
    QStringList log;
    SamplingRun run(ctx, std::make_unique<RecordingReceivers>(log));

    run.cmdStart_Click();
    QVERIFY(ctx.bRunning);
    for (int s = 1; s <= 3; ++s) {
        clock.advance(1.0);
        run.Timer2_Timer();
    }
    QCOMPARE(log.first(), QString("LIVE"));
    QCOMPARE(countPrefix(log, "store"), 3);
    QVERIFY(!log.contains("DEAD"));
    ctx.Meter.CWGPIB1 = nullptr;
}

QTEST_MAIN(tst_SamplingRun)
#include "tst_SamplingRun.moc"
