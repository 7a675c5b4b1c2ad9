#include "acquisition/run/SamplingRun.h"
#include "acquisition/run/StoreReceivers.h"
#include "core/CoreContext.h"
#include "instrument/transport/SerialIo.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"
#include "support/MeterSim.h"
#include "support/PtyMeter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

// A whole sampling run in a program without windows: QCoreApplication, the run engine and the
// records library only, against qtv5170-sim over a real pseudo-terminal, into a real database.
class tst_RunEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runStoresIntoTraceAndRidesOutSilence();
    void aReadingWithoutSecondStoresNone();
};

namespace {

// Stores as the engine does and notes each outcome and each change of the link.
class NotingReceivers final : public StoreReceivers {
public:
    using StoreReceivers::StoreReceivers;
    void connection(bool live) override { links.push_back(live); }
    void stored(const SampleRecorder::Outcome& outcome) override
    {
        if (outcome.status == SampleRecorder::Outcome::Status::Stored)
            rows.push_back(outcome.sample);
        else if (outcome.status == SampleRecorder::Outcome::Status::Waiting)
            ++failures;
    }
    std::vector<StoredSample> rows;
    std::vector<bool> links;
    int failures = 0;
};

} // namespace

void tst_RunEngine::runStoresIntoTraceAndRidesOutSilence()
{
    QVERIFY(qobject_cast<QCoreApplication*>(QCoreApplication::instance()));
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    QTemporaryDir dir;
    BasicPtyMeter<> meter(sim.link());
    CoreContext& ctx = meter.ctx;
    ctx.appFolder = dir.path();
    QCOMPARE(Database::open(ctx), QString());
    QVERIFY(ctx.Meter.SESR_PON());
    ctx.Meter.setVoltageDC();
    QCOMPARE(ctx.Meter.sUnitPrimary, QString("V"));

    TraceStore store(ctx.dbConnection);
    QVERIFY(store.clear());
    auto owned = std::make_unique<NotingReceivers>(ctx, store);
    NotingReceivers& receivers = *owned;
    SamplingRun run(ctx, std::move(owned));
    run.cmdStart_Click();
    QVERIFY(ctx.bRunning);
    QTRY_VERIFY_WITH_TIMEOUT(receivers.rows.size() >= 3, 10000);

    // Silent: the ticks go on, the link is dead and nothing is stored.
    QVERIFY(sim.toggleSilent());
    QTRY_VERIFY_WITH_TIMEOUT(!receivers.links.empty() && !receivers.links.back(), 10000);
    const size_t storedBefore = receivers.rows.size();
    QTest::qWait(1500);
    QCOMPARE(receivers.rows.size(), storedBefore);
    QVERIFY(ctx.bRunning);

    // Back: live again and stored again, in the same trace.
    QVERIFY(sim.toggleSilent());
    QTRY_VERIFY_WITH_TIMEOUT(receivers.links.back(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(receivers.rows.size() >= storedBefore + 2, 10000);
    run.cmdStart_Click();
    QVERIFY(!ctx.bRunning);
    QVERIFY(!run.timer()->isActive());
    QCOMPARE(receivers.failures, 0);

    // What the run reported is what the trace holds, in order, in the meter's unit, on whole
    // seconds that only grow (the silent seconds are a gap, not rows).
    std::vector<StoredSample> rows;
    QVERIFY(store.visit(QString(), [&](const TraceRowView& row) {
        StoredSample s;
        s.seqNo = row.seqNo;
        s.primary = QString::fromUtf8(row.primary.data(), qsizetype(row.primary.size()));
        s.timeTick = row.timeTick;
        rows.push_back(s);
    }));
    QCOMPARE(rows.size(), receivers.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].seqNo, qint64(i));
        QCOMPARE(rows[i].primary, receivers.rows[i].primary);
        QVERIFY2(rows[i].primary.endsWith(QLatin1String(" V")), qPrintable(rows[i].primary));
        if (i > 0)
            QVERIFY(rows[i].timeTick > rows[i - 1].timeTick);
    }
    QVERIFY(rows.back().timeTick - rows.front().timeTick >= qint64(rows.size()));
    Database::close(ctx.dbConnection);
}

void tst_RunEngine::aReadingWithoutSecondStoresNone()
{
    // ACV + frequency, then DC voltage: the frequency is not stored with the DC readings.
    QTemporaryDir dir;
    CoreContext ctx;
    ctx.appFolder = dir.path();
    QCOMPARE(Database::open(ctx), QString());
    TraceStore store(ctx.dbConnection);
    NotingReceivers receivers(ctx, store);
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    ctx.Meter.sUnitSecond = QStringLiteral("kHz");
    ctx.LastReadTime = 1;
    receivers.storeSample(3.21, 60.0);
    ctx.Meter.sUnitSecond.clear();
    ctx.LastReadTime = 2;
    receivers.storeSample(12.5, std::nullopt);
    QCOMPARE(receivers.rows.size(), size_t(2));
    QCOMPARE(receivers.rows[0].second, QString("60 kHz"));
    QCOMPARE(receivers.rows[1].second, QString());
    QCOMPARE(Database::scalar(store.database(), "select SVal from datatemp where SeqNo = 1").toString(),
             QString());
    Database::close(ctx.dbConnection);
}

QTEST_GUILESS_MAIN(tst_RunEngine)
#include "tst_RunEngine.moc"
