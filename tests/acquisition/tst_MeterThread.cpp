// The meter's own thread: jobs in the order asked, answers on the asking thread, the asking thread
// free while the meter is slow or silent (qtv5170-sim over a real pseudo-terminal), and an end
// that finishes the exchange in flight.
#include "RunFixture.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/QueuedReceivers.h"
#include "acquisition/run/SamplingRun.h"
#include "core/CoreContext.h"
#include "instrument/transport/SerialIo.h"
#include "support/MeterSim.h"
#include "support/ScriptedIo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The run's reports posted to an object of the home thread as values, each with the thread it was
// made on, as the window program's receivers are.
class PostingReceivers final : public RunReceivers {
public:
    // With a clock, each tick's start is noted too ("tick" and its monotonic seconds).
    explicit PostingReceivers(QObject* home, QStringList* log, const Clock* clock = nullptr)
        : home_(home)
        , log_(log)
        , clock_(clock)
    {
    }
    void connection(bool live) override { note(live ? QStringLiteral("LIVE") : QStringLiteral("DEAD")); }
    void communicationError() override { note(QStringLiteral("Communication Error!")); }
    void timeDisplay(const QDateTime&) override
    {
        if (clock_)
            note(QStringLiteral("tick %1").arg(clock_->monotonicSeconds(), 0, 'f', 4));
    }
    void changeBase(double) override {}
    void primaryDisplay(double) override {}
    void secondaryDisplay(const QString&) override {}
    void storeSample(double primary, std::optional<double>) override
    {
        note(QStringLiteral("store %1").arg(primary));
    }
    void analogMeter(const QString&) override {}
    void graph(const QString&) override {}
    void triggerInterval(const QString&) override {}
    void runStarted(const QString&, const QString&) override { note(QStringLiteral("started")); }
    void runStopped(const QString&) override { note(QStringLiteral("stopped")); }

private:
    void note(const QString& text)
    {
        QMetaObject::invokeMethod(
            home_, [log = log_, text] { log->append(text); }, Qt::QueuedConnection);
    }
    QObject* home_;
    QStringList* log_;
    const Clock* clock_;
};

// Every call to both, first then second: the meter thread's own record beside what is handed on.
class TeeReceivers final : public RunReceivers {
public:
    TeeReceivers(std::unique_ptr<RunReceivers> first, std::unique_ptr<RunReceivers> second)
        : a_(std::move(first))
        , b_(std::move(second))
    {
    }
    void startKey(bool v) override
    {
        both([v](RunReceivers& r) { r.startKey(v); });
    }
    void busy(bool v) override
    {
        both([v](RunReceivers& r) { r.busy(v); });
    }
    void connection(bool v) override
    {
        both([v](RunReceivers& r) { r.connection(v); });
    }
    void communicationError() override
    {
        both([](RunReceivers& r) { r.communicationError(); });
    }
    void timeDisplay(const QDateTime& v) override
    {
        both([&v](RunReceivers& r) { r.timeDisplay(v); });
    }
    void changeBase(double v) override
    {
        both([v](RunReceivers& r) { r.changeBase(v); });
    }
    void primaryDisplay(double v) override
    {
        both([v](RunReceivers& r) { r.primaryDisplay(v); });
    }
    void secondaryDisplay(const QString& v) override
    {
        both([&v](RunReceivers& r) { r.secondaryDisplay(v); });
    }
    void storeSample(double p, std::optional<double> s) override
    {
        both([p, s](RunReceivers& r) { r.storeSample(p, s); });
    }
    void analogMeter(const QString& v) override
    {
        both([&v](RunReceivers& r) { r.analogMeter(v); });
    }
    void graph(const QString& v) override
    {
        both([&v](RunReceivers& r) { r.graph(v); });
    }
    void triggerInterval(const QString& v) override
    {
        both([&v](RunReceivers& r) { r.triggerInterval(v); });
    }
    void runStarted(const QString& t, const QString& s) override
    {
        both([&t, &s](RunReceivers& r) { r.runStarted(t, s); });
    }
    void runStopped(const QString& v) override
    {
        both([&v](RunReceivers& r) { r.runStopped(v); });
    }

private:
    template <typename F> void both(F call)
    {
        call(*a_);
        call(*b_);
    }
    std::unique_ptr<RunReceivers> a_;
    std::unique_ptr<RunReceivers> b_;
};

// Counts the fires of a short timer on the home thread and keeps the longest gap between two.
struct HomeTimer {
    QTimer timer;
    QElapsedTimer clock;
    int fires = 0;
    qint64 last = 0;
    qint64 longestGapMs = 0;
    HomeTimer()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGapMs = std::max(longestGapMs, now - last);
            last = now;
            ++fires;
        });
        clock.start();
        timer.start();
    }
};

// The driver on the sim's pseudo-terminal as serial port 1, made and connected on the meter
// thread. True when the meter answered.
bool connectOnMeterThread(MeterThread& meter)
{
    return meter.call([](MeterSession& session) {
        auto serial = std::make_unique<SerialIo>(session.ctx.io);
        serial->setPortNumber(1);
        session.ctx.Meter.CWSerial1 = serial.get();
        session.serial = std::move(serial);
        session.ctx.Meter.setConnectMethod(QStringLiteral("RS232"));
        return session.ctx.Meter.SESR_PON();
    });
}

void setUpPty(CoreContext& ctx, const QString& link)
{
    ctx.io.serialPorts[0] = link;
    // Longer than the sim's late replies: a late meter, not a dead one.
    ctx.io.timeoutMs = 1000;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
}

} // namespace

class tst_MeterThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInOrderBesideTicks();
    void answerSkippedWhenReceiverGone();
    void fanOutHandedHomeInOrder();
    void homeThreadAnswersDuringSlowExchange_data();
    void homeThreadAnswersDuringSlowExchange();
    void runTicksOnTheMeterThread();
    void stopFinishesTheExchangeInFlight();
};

void tst_MeterThread::jobsRunInOrderBesideTicks()
{
    // Key presses asked from the home thread while readings tick on the meter thread as fast as
    // its event loop goes: each key's commands reach the meter whole and in the order pressed, and
    // every answer comes back on the home thread in that order.
    CoreContext ctx;
    ManualClock clock;
    MeterThread meter(ctx);
    QThread* meterThread = meter.meterThread();
    // The in-process virtual meter behind the scripted I/O object, made on the meter thread.
    ScriptedIo* scripted = meter.call([&clock](MeterSession& session) {
        auto io = std::make_unique<ScriptedIo>(&clock);
        ScriptedIo* made = io.get();
        session.ctx.Meter.CWGPIB1 = made;
        session.gpib = std::move(io);
        session.ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        return made;
    });
    QVERIFY(meter.call([](MeterSession& session) { return session.ctx.Meter.SESR_PON(); }));
    std::atomic<int> readings = 0;
    meter.post([&readings](MeterSession& session) {
        auto* tick = new QTimer(session.ctx.Meter.CWGPIB1);
        tick->setInterval(0);
        QObject::connect(tick, &QTimer::timeout, [&session, &readings] {
            session.ctx.Meter.ValuePrimary();
            ++readings;
        });
        tick->start();
    });

    constexpr int presses = 300;
    const double ranges[] = {0.5, 5, 50, 500, 1200};
    std::vector<int> answered;
    std::vector<std::pair<qsizetype, qsizetype>> spans(presses);
    QObject receiver;
    for (int i = 0; i < presses; ++i) {
        const double range = ranges[i % 5];
        meter.ask(
            [i, range, meterThread](MeterSession& session) {
                // Where the key's commands start and end in what the meter was sent.
                const auto& written = static_cast<ScriptedIo*>(session.ctx.Meter.CWGPIB1)->written;
                const qsizetype from = written.size();
                if (i % 2)
                    session.ctx.Meter.setVoltageAC(range);
                else
                    session.ctx.Meter.setVoltageDC(range);
                session.ctx.Meter.Func();
                const bool here = QThread::currentThread() == meterThread;
                return std::tuple{i, from, written.size(), here};
            },
            &receiver,
            [&answered, &spans, &receiver](std::tuple<int, qsizetype, qsizetype, bool> result) {
                QVERIFY(QThread::currentThread() == receiver.thread());
                QVERIFY(std::get<3>(result));
                answered.push_back(std::get<0>(result));
                spans[std::size_t(std::get<0>(result))] = {std::get<1>(result), std::get<2>(result)};
            });
        // Readings between some presses, none between others.
        if (i % 7 == 0) {
            const int seen = readings;
            QTRY_VERIFY(readings > seen);
        }
    }
    meter.waitIdle();
    meter.post([](MeterSession& session) { qDeleteAll(session.ctx.Meter.CWGPIB1->findChildren<QTimer*>()); });
    QTRY_COMPARE(int(answered.size()), presses);
    for (int i = 0; i < presses; ++i)
        QCOMPARE(answered[std::size_t(i)], i);

    const QStringList written = meter.call([scripted](MeterSession&) { return scripted->written; });
    QVERIFY(written.count(QStringLiteral(":READ?")) > 0);
    for (int i = 0; i < presses; ++i) {
        // The key's own commands only: its function first, no reading in between.
        const auto [from, to] = spans[std::size_t(i)];
        const QStringList own = written.mid(from, to - from);
        const QString function = i % 2 ? QStringLiteral(":CONF:VOLT:AC") : QStringLiteral(":CONF:VOLT:DC");
        QVERIFY2(!own.isEmpty() && own.first().startsWith(function), qPrintable(own.join(" | ")));
        QVERIFY2(!own.contains(QStringLiteral(":READ?")), qPrintable(own.join(" | ")));
    }
}

void tst_MeterThread::answerSkippedWhenReceiverGone()
{
    CoreContext ctx;
    MeterThread meter(ctx);
    bool called = false;
    auto receiver = std::make_unique<QObject>();
    meter.ask([](MeterSession&) { return 1; }, receiver.get(), [&called](int) { called = true; });
    meter.waitIdle(); // the answer is on its way
    receiver.reset();
    QCoreApplication::processEvents();
    QVERIFY(!called);

    QObject kept;
    meter.ask([](MeterSession&) { return 2; }, &kept, [&called](int) { called = true; });
    QTRY_VERIFY(called);
}

void tst_MeterThread::fanOutHandedHomeInOrder()
{
    // A run on the meter thread against the in-process virtual meter, its calls handed to
    // receivers of the home thread: the home side sees exactly what the run did, in its order
    // (each reading's display, table, dial and graph in turn), and nothing once its owner is gone.
    CoreContext ctx;
    ManualClock clock;
    ctx.clock = &clock;
    MeterThread meter(ctx);
    QStringList onMeter;
    QStringList atHome;
    auto owner = std::make_unique<QObject>();
    RecordingReceivers home(atHome);
    QThread* homeThread = QThread::currentThread();
    bool allAtHome = true;
    home.onBusy = [&allAtHome, homeThread](bool) {
        allAtHome = allAtHome && QThread::currentThread() == homeThread;
    };
    const QPointer<QObject> guard(owner.get());
    meter.call([&](MeterSession& session) {
        auto io = std::make_unique<ScriptedIo>(&clock);
        session.ctx.Meter.CWGPIB1 = io.get();
        session.gpib = std::move(io);
        session.ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        // A dual reading, so that every call of the fan-out is made.
        session.ctx.Meter.setVoltageAC();
        session.ctx.Meter.SFR();
        session.run = std::make_unique<SamplingRun>(
            session.ctx,
            std::make_unique<TeeReceivers>(std::make_unique<RecordingReceivers>(onMeter),
                                           std::make_unique<QueuedReceivers>(meter, guard, &home)));
        // Trigger style: one reading for each press.
        SamplingRunControls controls;
        controls.optContinuous = [] { return false; };
        session.run->bind(controls);
    });
    constexpr int presses = 50;
    for (int i = 0; i < presses; ++i) {
        meter.post([&clock](MeterSession& session) {
            clock.advance(1.0);
            session.run->cmdStart_Click();
        });
    }
    meter.waitIdle();
    QTRY_COMPARE(atHome.size(), onMeter.size());
    QCOMPARE(atHome, onMeter);
    QVERIFY(allAtHome);
    QCOMPARE(countPrefix(atHome, QStringLiteral("store ")), presses);
    // One reading's fan-out, as the run makes it.
    qsizetype first = 0;
    while (first < atHome.size() && !atHome[first].startsWith(QLatin1String("primary ")))
        ++first;
    QVERIFY2(first < atHome.size(), qPrintable(atHome.mid(0, 12).join(" | ")));
    QStringList kinds;
    for (const QString& line : atHome.mid(first, 6))
        kinds << line.section(u' ', 0, 0);
    QCOMPARE(kinds, (QStringList{"primary", "secondary", "store", "analog", "graph", "interval"}));

    owner.reset();
    const qsizetype before = atHome.size();
    meter.post([](MeterSession& session) { session.run->cmdStart_Click(); });
    meter.waitIdle();
    QCoreApplication::processEvents();
    QCOMPARE(atHome.size(), before);
    QVERIFY(onMeter.size() > before);
}

void tst_MeterThread::homeThreadAnswersDuringSlowExchange_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected"); // what comes back, in order
    QTest::newRow("a reading from a late meter") << false << "reading" << QStringList{"store"};
    QTest::newRow("a key press to a late meter") << false << "key" << QStringList{"AC Voltage"};
    QTest::newRow("Start with a silent meter")
        << true << "start" << QStringList{"DEAD", "Communication Error!", "done"};
}

void tst_MeterThread::homeThreadAnswersDuringSlowExchange()
{
    // A timer on the home thread keeps firing between the moment the meter thread began the
    // exchange and its answer: the asking thread handled its events all along.
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    QFETCH(bool, silent);
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    MeterSim sim;
    QVERIFY2(sim.start({QStringLiteral("--fault-late"), QStringLiteral("400")}), qPrintable(sim.error()));
    CoreContext ctx;
    setUpPty(ctx, sim.link());
    MeterThread meter(ctx);
    QVERIFY(connectOnMeterThread(meter));
    if (silent)
        QVERIFY(sim.toggleSilent());

    QObject home;
    QStringList log;
    meter.call([&home, &log](MeterSession& session) {
        session.run =
            std::make_unique<SamplingRun>(session.ctx, std::make_unique<PostingReceivers>(&home, &log));
    });

    HomeTimer timer;
    int firesAtBegin = -1;
    int firesAtAnswer = -1;
    meter.ask(
        [kind, &home, &firesAtBegin, &timer](MeterSession& session) {
            QMetaObject::invokeMethod(
                &home, [&firesAtBegin, &timer] { firesAtBegin = timer.fires; }, Qt::QueuedConnection);
            if (kind == QLatin1String("reading"))
                return session.run->ReadMeter() ? QStringLiteral("read") : QStringLiteral("failed");
            if (kind == QLatin1String("key")) {
                session.ctx.Meter.setVoltageAC(50);
                return session.ctx.Meter.Func();
            }
            session.run->cmdStart_Click();
            return QStringLiteral("done");
        },
        &home,
        [&log, &firesAtAnswer, &timer](QString answer) {
            firesAtAnswer = timer.fires;
            if (answer != QLatin1String("read"))
                log.append(answer);
        });
    QTRY_VERIFY_WITH_TIMEOUT(firesAtAnswer >= 0, 15000);
    QVERIFY(firesAtBegin >= 0);
    QVERIFY2(
        firesAtAnswer > firesAtBegin,
        qPrintable(QStringLiteral("%1 fires before, %2 at the answer").arg(firesAtBegin).arg(firesAtAnswer)));
    qInfo("home thread's longest gap between 10 ms fires: %lld ms", timer.longestGapMs);

    QStringList seen;
    for (const QString& line : log)
        seen << (line.startsWith(QLatin1String("store")) ? QStringLiteral("store") : line);
    QCOMPARE(seen, expected);
    QVERIFY(!ctx.bRunning || !silent);
}

void tst_MeterThread::runTicksOnTheMeterThread()
{
    // The run's own timer lives on the meter thread: with replies 400 ms late each tick still
    // starts on a whole second of the run and stores one reading, while the home thread goes on
    // answering.
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    MeterSim sim;
    QVERIFY2(sim.start({QStringLiteral("--fault-late"), QStringLiteral("400")}), qPrintable(sim.error()));
    CoreContext ctx;
    setUpPty(ctx, sim.link());
    MeterThread meter(ctx);
    QVERIFY(connectOnMeterThread(meter));

    QObject home;
    QStringList log;
    const double runStart = meter.call([&home, &log](MeterSession& session) {
        session.run = std::make_unique<SamplingRun>(
            session.ctx, std::make_unique<PostingReceivers>(&home, &log, session.ctx.clock));
        session.run->cmdStart_Click();
        return session.run->dRunStart;
    });
    HomeTimer timer;
    auto stores = [&log] { return int(log.filter(QStringLiteral("store")).size()); };
    QTRY_VERIFY_WITH_TIMEOUT(stores() >= 4, 15000);
    const qint64 longestGap = timer.longestGapMs;
    meter.call([](MeterSession& session) { session.run->cmdStart_Click(); });
    QCoreApplication::processEvents();

    // The start of each tick (the first time shown of its reading) and its distance from the
    // whole second it was meant for.
    std::vector<double> ticks;
    bool tickOpen = false;
    for (const QString& line : log) {
        if (line.startsWith(QLatin1String("tick ")) && !tickOpen) {
            ticks.push_back(line.mid(5).toDouble() - runStart);
            tickOpen = true;
        } else if (line.startsWith(QLatin1String("store"))) {
            tickOpen = false;
        }
    }
    QStringList shown;
    double worst = 0.0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        shown << QString::number(ticks[i], 'f', 3);
        if (i > 0)
            QVERIFY2(std::round(ticks[i]) > std::round(ticks[i - 1]), qPrintable(shown.join(' ')));
        worst = std::max(worst, std::fabs(ticks[i] - std::round(ticks[i])));
    }
    qInfo("ticks at %s s of the run (furthest %.1f ms from its second); home thread's longest gap "
          "between 10 ms fires %lld ms",
          qPrintable(shown.join(' ')), worst * 1000.0, longestGap);
    QVERIFY(timer.fires > 0);
    QVERIFY(int(ticks.size()) >= 4);
    QCOMPARE(log.mid(0, 2), (QStringList{QStringLiteral("LIVE"), QStringLiteral("started")}));
    QCOMPARE(log.last(), QStringLiteral("stopped"));
}

void tst_MeterThread::stopFinishesTheExchangeInFlight()
{
    // The end comes while a reading waits on a late reply: the reading is finished and answered,
    // then the last job runs, the connection closes and the driver is back on the home thread.
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    MeterSim sim;
    QVERIFY2(sim.start({QStringLiteral("--fault-late"), QStringLiteral("400")}), qPrintable(sim.error()));
    CoreContext ctx;
    setUpPty(ctx, sim.link());
    auto meter = std::make_unique<MeterThread>(ctx);
    QVERIFY(connectOnMeterThread(*meter));

    QObject home;
    QStringList order;
    meter->ask([](MeterSession& session) { return session.ctx.Meter.ValuePrimary(); }, &home,
               [&order](QString reading) { order << QStringLiteral("reading ") + reading.left(1); });
    meter->post([](MeterSession& session) { session.ctx.Meter.setVoltageAC(5); });
    QElapsedTimer took;
    took.start();
    const bool ended = meter->stop([&order](MeterSession& session) {
        order << QStringLiteral("last, open %1").arg(session.ctx.Meter.CWSerial1->isOpen());
    });
    QVERIFY(ended);
    qInfo("stop took %lld ms", took.elapsed());
    QCOMPARE(order.size(), 2);
    // The answer of the reading was delivered by stop(), after the last job ran on the meter thread.
    QCOMPARE(order[0], QStringLiteral("last, open 1"));
    QVERIFY2(order[1].startsWith(QLatin1String("reading ")) && order[1] != QLatin1String("reading "),
             qPrintable(order.join(" | ")));
    QVERIFY(ctx.Meter.thread() == QThread::currentThread());
    QVERIFY(!ctx.Meter.CWSerial1);
    // Both jobs asked before the end reached the meter.
    const QStringList commands = sim.commands();
    const qsizetype read = commands.lastIndexOf(QStringLiteral(":READ?"));
    QVERIFY2(read >= 0 && commands.indexOf(QStringLiteral(":CONF:VOLT:AC 5"), read) > read,
             qPrintable(commands.join(" | ")));
    // Nothing more is taken once it ended.
    meter->post([&order](MeterSession&) { order << QStringLiteral("after"); });
    QCOMPARE(meter->call([](MeterSession&) { return 7; }), 0);
    QCOMPARE(order.size(), 2);
}

QTEST_GUILESS_MAIN(tst_MeterThread)
#include "tst_MeterThread.moc"
