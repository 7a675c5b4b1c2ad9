#include "RunFixture.h"
#include "acquisition/run/SamplingRun.h"
#include "coreui/AppContext.h"
#include "instrument/transport/SerialIo.h"
#include "support/MeterSim.h"
#include "support/PtyMeter.h"

#include <QTest>
#include <QTimer>

namespace {

using PtyMeter = BasicPtyMeter<AppContext>;

} // namespace

// The two ways the sim answers: as our own meter, and as common SCPI meters with an identity
// that has no commas.
void addDialects()
{
    QTest::addColumn<QStringList>("dialect");
    QTest::newRow("native") << QStringList{};
    QTest::newRow("scpi") << QStringList{QStringLiteral("--dialect"), QStringLiteral("scpi"),
                                         QStringLiteral("--idn"), QStringLiteral("QTV-5170 V1.0")};
}

// A continuous run on the real clock and timer against qtv5170-sim over a pseudo-terminal,
// including the meter falling silent mid-run and answering again.
class tst_SamplingRunPty : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silenceMidRunAndRecovery_data() { addDialects(); }
    void silenceMidRunAndRecovery();
    void powerCycleMidRunRestoresSettings_data() { addDialects(); }
    void powerCycleMidRunRestoresSettings();
    void portVanishesAndComesBack();
};

void tst_SamplingRunPty::silenceMidRunAndRecovery()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    QFETCH(QStringList, dialect);
    MeterSim sim;
    QVERIFY2(sim.start(dialect), qPrintable(sim.error()));

    PtyMeter meter(sim.link());
    AppContext& ctx = meter.ctx;
    QVERIFY(ctx.Meter.SESR_PON());

    QStringList log;
    SamplingRun run(ctx, std::make_unique<RecordingReceivers>(log));
    run.cmdStart_Click();
    QVERIFY(ctx.bRunning);
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= 2, 10000);

    QVERIFY(sim.toggleSilent());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("DEAD"), 10000);
    const int storedBefore = countPrefix(log, "store");
    const qsizetype deadAt = log.lastIndexOf("DEAD");
    // While silent: ticks go on, only "DEAD", nothing stored, shown or plotted.
    QTRY_VERIFY_WITH_TIMEOUT(log.size() >= deadAt + 3, 10000);
    QCOMPARE(countPrefix(log, "store"), storedBefore);
    QCOMPARE(countPrefix(log.mid(deadAt), "primary"), 0);
    QCOMPARE(countPrefix(log.mid(deadAt), "graph"), 0);
    QVERIFY(ctx.bRunning);

    QVERIFY(sim.toggleSilent());
    const qsizetype answering = log.size();
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log.mid(deadAt), "LIVE") >= 1, 10000);
    // LIVE within two ticks of the meter answering: at most one more tick ends DEAD.
    QVERIFY2(countPrefix(log.mid(answering), "DEAD") <= 1, qPrintable(log.mid(answering).join(" | ")));
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= storedBefore + 2, 10000);
    QVERIFY(ctx.bRunning);
    QVERIFY(run.timer()->isActive());

    run.cmdStart_Click();
    QVERIFY(!ctx.bRunning);
}

void tst_SamplingRunPty::powerCycleMidRunRestoresSettings()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    QFETCH(QStringList, dialect);
    MeterSim sim;
    QVERIFY2(sim.start(dialect), qPrintable(sim.error()));

    PtyMeter meter(sim.link());
    AppContext& ctx = meter.ctx;
    ctx.Meter.setVoltageAC(50);
    QCOMPARE(ctx.Meter.Func(), QStringLiteral("AC Voltage"));

    QStringList log;
    SamplingRun run(ctx, std::make_unique<RecordingReceivers>(log));
    run.cmdStart_Click();
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= 2, 10000);

    // Off for a few ticks, then on again in DCV with auto range.
    QVERIFY(sim.togglePower());
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("DEAD"), 10000);
    const int storedBefore = countPrefix(log, "store");
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "DEAD") >= 2, 10000);
    ctx.Meter.ExecLog.clear();
    QVERIFY(sim.togglePower());
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= storedBefore + 1, 10000);

    // Before the first reading after its return the meter was given ACV 50 V again.
    const QString& exec = ctx.Meter.ExecLog;
    // The reconnect found the meter's power-on bit and put its settings back.
    const qsizetype back = exec.indexOf(QStringLiteral("Meter Restore: [power-on]"));
    const qsizetype function = exec.indexOf(QStringLiteral("Execute Start: [:CONF:VOLT:AC 50]"), back);
    const qsizetype reading = exec.indexOf(QStringLiteral("Execute Start: [:READ?]"), back);
    QVERIFY2(back >= 0 && function > back && reading > function, qPrintable(exec.left(3000)));
    run.cmdStart_Click();
    QVERIFY(!ctx.bRunning);
    QCOMPARE(ctx.Meter.Func(), QStringLiteral("AC Voltage"));
    QCOMPARE(ctx.Meter.Range(), 50.0);
}

void tst_SamplingRunPty::portVanishesAndComesBack()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    // The far end hangs up every few readings and is gone for 400 ms, as a pulled USB adapter.
    MeterSim sim;
    QVERIFY2(sim.start({QStringLiteral("--hangup-after"), QStringLiteral("7"),
                        QStringLiteral("--hangup-down"), QStringLiteral("400")}),
             qPrintable(sim.error()));

    PtyMeter meter(sim.link());
    AppContext& ctx = meter.ctx;

    QStringList log;
    SamplingRun run(ctx, std::make_unique<RecordingReceivers>(log));
    run.cmdStart_Click();
    QTRY_VERIFY_WITH_TIMEOUT(sim.output().count(QStringLiteral(" down")) >= 2, 20000);
    const int storedAfterHangups = countPrefix(log, "store");
    // Readings come again on the new pseudo-terminal, and none was stored as a false 0.
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= storedAfterHangups + 2, 10000);
    QVERIFY(!log.contains(QStringLiteral("store 0")));
    QVERIFY(ctx.bRunning);

    run.cmdStart_Click();
}

QTEST_MAIN(tst_SamplingRunPty)
#include "tst_SamplingRunPty.moc"
