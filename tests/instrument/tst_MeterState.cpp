// The meter's state is never lost, guessed or faked: a whole run against qtv5170-sim over a real
// pseudo-terminal, in both dialects, into a real working trace. Settings go back to the meter only
// when it lost them (a power cycle mid-run, while idle, between two ticks), never after a mere
// glitch, which would reset its MAX capture; keys pressed while it is dead reach it in order.
#include "acquisition/run/SamplingRun.h"
#include "acquisition/run/StoreReceivers.h"
#include "core/CoreContext.h"
#include "instrument/transport/SerialIo.h"
#include "records/data/CsvExport.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"
#include "support/MeterSim.h"
#include "support/PtyMeter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Stores as the engine does and notes each stored row and each change of the link.
class NotingReceivers final : public StoreReceivers {
public:
    using StoreReceivers::StoreReceivers;
    void connection(bool live) override { links.push_back(live); }
    void stored(const SampleRecorder::Outcome& outcome) override
    {
        if (outcome.status == SampleRecorder::Outcome::Status::Stored)
            rows.push_back(outcome.sample);
    }
    std::vector<StoredSample> rows;
    std::vector<bool> links;
};

double valueOf(const StoredSample& row)
{
    return row.primary.section(u' ', 0, 0).toDouble();
}

QString unitOf(const StoredSample& row)
{
    return row.primary.section(u' ', 1);
}

// The sim, the driver on its pseudo-terminal, a database and a run storing into it.
struct Rig {
    MeterSim sim;
    QTemporaryDir dir;
    std::unique_ptr<BasicPtyMeter<>> meter;
    std::unique_ptr<TraceStore> store;
    NotingReceivers* receivers = nullptr;
    std::unique_ptr<SamplingRun> run;

    bool start(const QStringList& dialect)
    {
        if (!sim.start(dialect)) {
            qWarning("%s", qPrintable(sim.error()));
            return false;
        }
        meter = std::make_unique<BasicPtyMeter<>>(sim.link());
        ctx().appFolder = dir.path();
        if (!Database::open(ctx()).isEmpty())
            return false;
        store = std::make_unique<TraceStore>(ctx().dbConnection);
        auto owned = std::make_unique<NotingReceivers>(ctx(), *store);
        receivers = owned.get();
        run = std::make_unique<SamplingRun>(ctx(), std::move(owned));
        return ctx().Meter.SESR_PON() && store->clear();
    }
    CoreContext& ctx() { return meter->ctx; }
    clsQTV5710& driver() { return meter->ctx.Meter; }
    size_t stored() const { return receivers->rows.size(); }
    ~Rig()
    {
        if (run && meter && ctx().bRunning)
            run->cmdStart_Click();
    }
};

void addDialects()
{
    QTest::addColumn<QStringList>("dialect");
    QTest::newRow("native") << QStringList{};
    QTest::newRow("scpi") << QStringList{QStringLiteral("--dialect"), QStringLiteral("scpi")};
}

// AC volts: the sim reads about 230 V there, 1.5 V in its power-on DC volts.
bool isAcReading(const StoredSample& row)
{
    return valueOf(row) > 100 && valueOf(row) < 500 && unitOf(row) == u"V";
}

} // namespace

class tst_MeterState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void glitchDuringMaxResendsNothing_data() { addDialects(); }
    void glitchDuringMaxResendsNothing();
    void powerCyclePutsSettingsBack_data();
    void powerCyclePutsSettingsBack();
    void keysWhileDeadReachTheMeterInOrder_data() { addDialects(); }
    void keysWhileDeadReachTheMeterInOrder();
    void dbmReadingsCarryDbm_data() { addDialects(); }
    void dbmReadingsCarryDbm();
};

void tst_MeterState::glitchDuringMaxResendsNothing()
{
    QFETCH(QStringList, dialect);
    Rig rig;
    QVERIFY(rig.start(dialect));
    rig.driver().setVoltageDC(0);
    rig.driver().setMaxMode(true);
    rig.run->cmdStart_Click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.stored() >= 3, 15000);
    const double maxBefore = valueOf(rig.receivers->rows.back());

    // Two seconds of silence: the link goes dead, then the meter answers again.
    QVERIFY(rig.sim.toggleSilent());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.receivers->links.empty() && !rig.receivers->links.back(), 15000);
    QTest::qWait(2000);
    const size_t storedWhenBack = rig.stored();
    QVERIFY(rig.sim.toggleSilent());
    QTRY_VERIFY_WITH_TIMEOUT(rig.stored() >= storedWhenBack + 3, 15000);

    // Nothing was sent again: the capture went on, and its maximum never fell below the one held
    // before the glitch.
    const QStringList sent = rig.sim.commands();
    QCOMPARE(sent.count(QStringLiteral(":CALC:MAX 1")), 1);
    QCOMPARE(sent.count(QStringLiteral(":CONF:VOLT:DC 0")), 1);
    QVERIFY(rig.driver().ExecLog.contains(QStringLiteral("nothing resent")));
    QVERIFY(!rig.driver().ExecLog.contains(QStringLiteral("Meter Restore")));
    for (size_t i = storedWhenBack; i < rig.stored(); ++i)
        QVERIFY2(valueOf(rig.receivers->rows[i]) >= maxBefore, qPrintable(rig.receivers->rows[i].primary));
    QVERIFY(rig.driver().MaxMode());
}

void tst_MeterState::powerCyclePutsSettingsBack_data()
{
    QTest::addColumn<QStringList>("dialect");
    QTest::addColumn<QString>("when");
    for (const char* when : {"mid-run", "idle before Start", "between ticks"}) {
        QTest::addRow("native, %s", when) << QStringList{} << QString::fromLatin1(when);
        QTest::addRow("scpi, %s", when)
            << QStringList{QStringLiteral("--dialect"), QStringLiteral("scpi")} << QString::fromLatin1(when);
    }
}

// The meter comes back in DC volts, auto range, no capture: before the next stored reading it is
// in the panel's AC volts, 500 V range, MAX again.
void tst_MeterState::powerCyclePutsSettingsBack()
{
    QFETCH(QStringList, dialect);
    QFETCH(QString, when);
    Rig rig;
    QVERIFY(rig.start(dialect));
    rig.driver().setVoltageAC(500);
    rig.driver().setMaxMode(true);

    size_t storedBefore = 0;
    if (when == u"idle before Start") {
        rig.driver().ExecLog.clear();
        QVERIFY(rig.sim.togglePower());
        QVERIFY(rig.sim.togglePower());
        rig.run->cmdStart_Click();
    } else {
        rig.run->cmdStart_Click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.stored() >= 2, 15000);
        rig.driver().ExecLog.clear();
        QVERIFY(rig.sim.togglePower());
        if (when == u"mid-run") {
            // Off for a few ticks: the link goes dead.
            QTRY_VERIFY_WITH_TIMEOUT(!rig.receivers->links.empty() && !rig.receivers->links.back(), 15000);
        }
        QVERIFY(rig.sim.togglePower());
        storedBefore = rig.stored();
    }
    QTRY_VERIFY_WITH_TIMEOUT(rig.stored() >= storedBefore + 2, 15000);

    // Put back from its power-on bit, in order, before the reading that was stored.
    const QString& log = rig.driver().ExecLog;
    const qsizetype restore = log.indexOf(QStringLiteral("Meter Restore: [power-on]"));
    QVERIFY2(restore >= 0, qPrintable(log.left(3000)));
    const qsizetype function = log.indexOf(QStringLiteral("Execute Start: [:CONF:VOLT:AC 500]"), restore);
    const qsizetype capture = log.indexOf(QStringLiteral("Execute Start: [:CALC:MAX 1]"), function);
    const qsizetype reading = log.indexOf(QStringLiteral("Execute Start: [:READ?]"), restore);
    QVERIFY2(function > restore && capture > function && reading > capture, qPrintable(log.left(3000)));
    // Every reading stored after the meter came back is AC volts.
    for (size_t i = storedBefore; i < rig.stored(); ++i)
        QVERIFY2(isAcReading(rig.receivers->rows[i]), qPrintable(rig.receivers->rows[i].primary));
    rig.run->cmdStart_Click();
    QCOMPARE(rig.driver().Func(), QStringLiteral("AC Voltage"));
    QCOMPARE(rig.driver().Range(), 500.0);
    QVERIFY(rig.driver().MaxMode());
}

void tst_MeterState::keysWhileDeadReachTheMeterInOrder()
{
    QFETCH(QStringList, dialect);
    Rig rig;
    QVERIFY(rig.start(dialect));
    rig.driver().setVoltageDC(0);
    QVERIFY(rig.sim.toggleSilent());
    rig.driver().setConnectMethod(QStringLiteral("SAME"));
    QVERIFY(!rig.driver().Ready);

    // Dead: the keys are kept, and the panel shows what was chosen.
    rig.driver().setVoltageAC(500);
    QCOMPARE(rig.driver().Func(), QStringLiteral("AC Voltage"));
    rig.driver().setRelState(true);
    QCOMPARE(rig.driver().pendingSettings(), (QStringList{":CONF:VOLT:AC 500", ":CALC:REL:STAT 1"}));
    const qsizetype heardBefore = rig.sim.commands().size();

    QVERIFY(rig.sim.toggleSilent());
    rig.run->cmdStart_Click();
    QVERIFY(rig.ctx().bRunning);
    QTRY_VERIFY_WITH_TIMEOUT(rig.stored() >= 1, 15000);
    QVERIFY(rig.driver().pendingSettings().isEmpty());
    const QStringList heard = rig.sim.commands().mid(heardBefore);
    const qsizetype function = heard.indexOf(QStringLiteral(":CONF:VOLT:AC 500"));
    const qsizetype rel = heard.indexOf(QStringLiteral(":CALC:REL:STAT 1"));
    const qsizetype reading = heard.indexOf(QStringLiteral(":READ?"));
    QVERIFY2(function >= 0 && rel > function && reading > rel, qPrintable(heard.join(u" | ")));
    // The first stored reading is in the chosen function and unit (relative to the reading taken
    // when Rel went on, so near 0 V, not near 1.5 V DC).
    const StoredSample& first = rig.receivers->rows.front();
    QCOMPARE(unitOf(first), QStringLiteral("V"));
    QCOMPARE(rig.driver().Func(), QStringLiteral("AC Voltage"));
    QVERIFY2(qAbs(valueOf(first)) < 20, qPrintable(first.primary));
}

void tst_MeterState::dbmReadingsCarryDbm()
{
    QFETCH(QStringList, dialect);
    Rig rig;
    QVERIFY(rig.start(dialect));
    rig.driver().setVoltageAC(500);
    rig.driver().setSDBMState(true);
    QCOMPARE(rig.driver().sUnitPrimary, QStringLiteral("dBm"));
    QVERIFY(rig.run->ReadMeter());
    QVERIFY(rig.run->ReadMeter());
    // 230 V across 600 ohm is about 49 dBm.
    QCOMPARE(unitOf(rig.receivers->rows.back()), QStringLiteral("dBm"));
    QVERIFY2(qAbs(valueOf(rig.receivers->rows.back()) - 49.4) < 1,
             qPrintable(rig.receivers->rows.back().primary));

    const QString file = rig.dir.filePath(QStringLiteral("trace.csv"));
    QCOMPARE(CsvExport::writeTrace(QSqlDatabase::database(rig.ctx().dbConnection), file), QString());
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QVERIFY(lines.size() >= 3);
    QVERIFY2(lines[1].contains(",dBm,"), lines[1].constData());

    // A function key ends dBm on the meter, and so on the driver: the next reading is in volts.
    rig.driver().setVoltageDC(0);
    QCOMPARE(rig.driver().sUnitPrimary, QStringLiteral("V"));
    QVERIFY(!rig.driver().SDBMState());
    QVERIFY(rig.run->ReadMeter());
    QCOMPARE(unitOf(rig.receivers->rows.back()), QStringLiteral("V"));
    QVERIFY(!rig.driver().settingsToResend().contains(QStringLiteral(":CALC:SDBM:STAT 1")));
}

QTEST_GUILESS_MAIN(tst_MeterState)
#include "tst_MeterState.moc"
