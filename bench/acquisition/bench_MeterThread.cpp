// The meter's own thread: what handing a reading over between threads costs, how far each tick
// falls from its whole second with a meter whose replies come 400 ms late over a pseudo-terminal,
// and the longest stall of the home thread (a 10 ms timer on it) while the run talks to a late or a
// silent meter. Each beside its floor measured in the same run.
#include "../BenchResult.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/QueuedReceivers.h"
#include "acquisition/run/SamplingRun.h"
#include "core/CoreContext.h"
#include "instrument/transport/SerialIo.h"
#include "records/data/SampleStoring.h"
#include "support/MeterSim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// What one reading hands to the windows.
struct ReadingValue {
    double primary = 0.0;
    double second = 0.0;
    QString text;
    double at = 0.0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void printBesideFloor(const QString& figure, const QString& goal, double ms, double floorMs, bool reached)
{
    std::printf("RESULT|%s|%s|%s|%s|%s|%s\n", qPrintable(figure), qPrintable(goal), qPrintable(millis(ms, 3)),
                reached ? "pass" : "short", qPrintable(millis(floorMs, 3)),
                floorMs > 0.0 ? qPrintable(QString::number(ms / floorMs, 'f', 2)) : "-");
    std::fflush(stdout);
}

// The time from asking for a reading to its value arriving, per reading: through the meter thread,
// and (the floor) through a queued call on the asking thread itself.
void handOver()
{
    constexpr int n = 5000;
    CoreContext ctx;
    MeterThread meter(ctx);
    QObject home;
    std::vector<double> threaded;
    std::vector<double> local;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i) {
        QEventLoop loop;
        const qint64 t0 = clock.nsecsElapsed();
        meter.ask(
            [i](MeterSession&) {
                return ReadingValue{double(i), 1.0, QString::number(i), 0.0};
            },
            &home,
            [&](ReadingValue v) {
                threaded.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
                (void)v;
                loop.quit();
            });
        loop.exec();
    }
    for (int i = 0; i < n; ++i) {
        QEventLoop loop;
        const qint64 t0 = clock.nsecsElapsed();
        ReadingValue v{double(i), 1.0, QString::number(i), 0.0};
        QMetaObject::invokeMethod(
            &home,
            [&, v] {
                local.push_back(double(clock.nsecsElapsed() - t0) / 1e6);
                (void)v;
                loop.quit();
            },
            Qt::QueuedConnection);
        loop.exec();
    }
    const double added = median(threaded) - median(local);
    printBesideFloor(
        QStringLiteral("a value asked of the meter thread and answered (two hand-overs), median"),
        QStringLiteral("< 0.1 ms"), median(threaded), median(local), added < 0.1);
}

// Receivers that only count what reaches them.
class CountingReceivers final : public RunReceivers {
public:
    void connection(bool) override { ++calls; }
    void communicationError() override { ++calls; }
    void timeDisplay(const QDateTime&) override { ++calls; }
    void changeBase(double) override { ++calls; }
    void primaryDisplay(double) override { ++calls; }
    void secondaryDisplay(const QString&) override { ++calls; }
    void storeSample(double, std::optional<double>) override { ++calls; }
    void analogMeter(const QString&) override { ++calls; }
    void graph(const QString&) override { ++calls; }
    void triggerInterval(const QString&) override { ++calls; }
    void runStarted(const QString&, const QString&) override { ++calls; }
    void runStopped(const QString&) override { ++calls; }
    qint64 calls = 0;
};

// One tick's fan-out as the run makes it.
void fanOut(RunReceivers& r, int i, const QDateTime& now)
{
    const QString text = QString::number(i * 0.001, 'g', 6);
    r.timeDisplay(now);
    r.timeDisplay(now);
    r.primaryDisplay(i * 0.001);
    r.secondaryDisplay(QStringLiteral("0.05"));
    r.storeSample(i * 0.001, 0.05);
    r.analogMeter(text);
    r.graph(text);
}

// The cost per tick of handing a reading's whole fan-out from the meter thread to the home thread
// (posting it there, delivering it here) beside the same calls made directly.
void fanOutHandOver()
{
    constexpr int ticks = 20000;
    CoreContext ctx;
    MeterThread meter(ctx);
    QObject owner;
    CountingReceivers home;
    const QPointer<QObject> guard(&owner);
    const QDateTime now = QDateTime::currentDateTime();
    const double postMs = meter.call([&](MeterSession&) {
        QueuedReceivers queued(meter, guard, &home);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < ticks; ++i)
            fanOut(queued, i, now);
        return double(t.nsecsElapsed()) / 1e6;
    });
    QElapsedTimer t;
    t.start();
    QCoreApplication::sendPostedEvents(&meter);
    const double deliverMs = double(t.nsecsElapsed()) / 1e6;
    CountingReceivers direct;
    t.restart();
    for (int i = 0; i < ticks; ++i)
        fanOut(direct, i, now);
    const double directMs = double(t.nsecsElapsed()) / 1e6;
    const bool all = home.calls == direct.calls;
    const double perTick = (postMs + deliverMs) / ticks;
    const double floorPerTick = directMs / ticks;
    printBesideFloor(QStringLiteral("a reading's fan-out handed from the meter thread to the home thread, "
                                    "per tick (floor: the same calls made directly)"),
                     QStringLiteral("< 0.1 ms added"), perTick, floorPerTick,
                     all && perTick - floorPerTick < 0.1);
}

// The window program stores each reading on the meter thread and hands it home with its outcome:
// the cost that adds per tick (handing over the reading and its stored sample, delivering it)
// beside the storing alone, on the same connection, in alternating rounds.
void storedHandOver()
{
    constexpr int ticks = 2000;
    constexpr int rounds = 5;
    QTemporaryDir dir;
    CoreContext ctx;
    ctx.appFolder = dir.path();
    MeterThread meter(ctx);
    QObject owner;
    CountingReceivers home;
    const QPointer<QObject> guard(&owner);
    const QString opened = meter.call([](MeterSession& session) {
        QString why = session.openDatabase(QStringLiteral("bench-meter"));
        if (why.isEmpty())
            session.storing = std::make_unique<SampleStoring>(QStringLiteral("bench-meter"));
        return why;
    });
    if (!opened.isEmpty()) {
        std::fprintf(stderr, "bench_MeterThread: %s\n", qPrintable(opened));
        return;
    }
    std::vector<double> withHandOver;
    std::vector<double> storeOnly;
    double clockSeconds = 0.0;
    for (int round = 0; round < rounds; ++round) {
        const auto [postMs, bareMs] = meter.call([&](MeterSession& session) {
            QueuedReceivers queued(meter, guard, &home, &session);
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < ticks; ++i) {
                clockSeconds += 1.0;
                queued.readingTaken(
                    ReadingFacts{clockSeconds, QDateTime::currentDateTime(), QStringLiteral("V"), QString()});
                queued.storeSample(i * 0.001, std::nullopt);
            }
            const double handed = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            for (int i = 0; i < ticks; ++i) {
                clockSeconds += 1.0;
                session.storing->record(Reading{i * 0.001, std::nullopt, QStringLiteral("V"), QString(),
                                                clockSeconds, QDateTime::currentDateTime()});
            }
            return std::pair{handed, double(t.nsecsElapsed()) / 1e6};
        });
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendPostedEvents(&meter);
        withHandOver.push_back((postMs + double(t.nsecsElapsed()) / 1e6) / ticks);
        storeOnly.push_back(bareMs / ticks);
    }
    const double perTick = median(withHandOver);
    const double floorPerTick = median(storeOnly);
    printBesideFloor(
        QStringLiteral("a reading stored on the meter thread and handed home with its outcome, per "
                       "tick (floor: the storing alone)"),
        QStringLiteral("< 0.1 ms added"), perTick, floorPerTick,
        home.calls == qint64(ticks) * rounds && perTick - floorPerTick < 0.1);
}

struct RunFigures {
    std::vector<double> ticks; // start of each tick, seconds of the run
    qint64 longestStallMs = 0;
    bool ok = false;
};

// A run on the meter thread against the sim (or none) for the given seconds, the home thread's
// 10 ms timer watched meanwhile.
RunFigures runFor(const QStringList& simOptions, bool attach, bool silent, int seconds)
{
    RunFigures figures;
    MeterSim sim;
    CoreContext ctx;
    ctx.io.timeoutMs = 1000;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    if (attach) {
        if (!sim.start(simOptions)) {
            std::fprintf(stderr, "bench_MeterThread: %s\n", qPrintable(sim.error()));
            return figures;
        }
        ctx.io.serialPorts[0] = sim.link();
    }
    MeterThread meter(ctx);
    QObject home;
    std::vector<double>* ticks = &figures.ticks;
    const bool live = meter.call([](MeterSession& session) {
        auto serial = std::make_unique<SerialIo>(session.ctx.io);
        serial->setPortNumber(1);
        session.ctx.Meter.CWSerial1 = serial.get();
        session.serial = std::move(serial);
        session.ctx.Meter.setConnectMethod(QStringLiteral("RS232"));
        return session.ctx.Meter.SESR_PON();
    });
    if (attach && !live)
        return figures;

    class Ticks final : public RunReceivers {
    public:
        Ticks(QObject* h, std::vector<double>* t, const Clock* c)
            : home(h)
            , out(t)
            , clock(c)
        {
        }
        void timeDisplay(const QDateTime&) override
        {
            // The tick's first call; the reading's own comes just after it in the same tick.
            const double now = clock->monotonicSeconds();
            if (now - last < 0.5)
                return;
            last = now;
            QMetaObject::invokeMethod(
                home, [o = out, now] { o->push_back(now); }, Qt::QueuedConnection);
        }
        void connection(bool) override {}
        void communicationError() override {}
        void changeBase(double) override {}
        void primaryDisplay(double) override {}
        void secondaryDisplay(const QString&) override {}
        void storeSample(double, std::optional<double>) override {}
        void analogMeter(const QString&) override {}
        void graph(const QString&) override {}
        void triggerInterval(const QString&) override {}
        void runStarted(const QString&, const QString&) override {}
        void runStopped(const QString&) override {}

    private:
        QObject* home;
        std::vector<double>* out;
        const Clock* clock;
        double last = -1.0;
    };

    // Without a meter the run is the "Simulate" one: the same ticks, no exchange.
    const double runStart = meter.call([&home, ticks, attach](MeterSession& session) {
        session.run = std::make_unique<SamplingRun>(session.ctx,
                                                    std::make_unique<Ticks>(&home, ticks, session.ctx.clock));
        SamplingRunControls controls;
        controls.Check1 = [attach] { return !attach; };
        session.run->bind(controls);
        session.ctx.bRunning = false;
        session.run->cmdStart_Click();
        return session.run->dRunStart;
    });
    // Silent from the first tick on: every tick waits out its time-outs and reconnects.
    if (silent && !sim.toggleSilent())
        return figures;

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        figures.longestStallMs = std::max(figures.longestStallMs, now - last - 10);
        last = now;
    });
    watch.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 300, &loop, &QEventLoop::quit);
    loop.exec();
    watch.stop();
    meter.post([](MeterSession& session) { session.run->cmdStart_Click(); });
    meter.stop();
    for (double& t : figures.ticks)
        t -= runStart;
    figures.ok = true;
    return figures;
}

double furthestFromSecondMs(const std::vector<double>& ticks)
{
    double worst = 0.0;
    for (double t : ticks)
        worst = std::max(worst, std::fabs(t - std::round(t)));
    return worst * 1000.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("QTV_BENCH_RUN_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("QTV_BENCH_RUN_SECONDS")
                            : 60;

    handOver();
    fanOutHandOver();
    storedHandOver();
    if (!MeterSim::available()) {
        std::fprintf(stderr, "bench_MeterThread: qtv5170-sim is not built\n");
        return 1;
    }
    const RunFigures none = runFor({}, false, false, seconds);
    const RunFigures prompt = runFor({}, true, false, seconds);
    const RunFigures late =
        runFor({QStringLiteral("--fault-late"), QStringLiteral("400")}, true, false, seconds);
    const RunFigures dead = runFor({}, true, true, seconds);
    if (!none.ok || !prompt.ok || !late.ok || !dead.ok) {
        std::fprintf(stderr, "bench_MeterThread: a run did not start\n");
        return 1;
    }
    const double lateTicks = furthestFromSecondMs(late.ticks);
    printBesideFloor(QStringLiteral("%1 s run, meter 400 ms late over a pty: furthest tick from its second "
                                    "(floor: a prompt meter)")
                         .arg(seconds),
                     QStringLiteral("< 20 ms"), lateTicks, furthestFromSecondMs(prompt.ticks),
                     lateTicks < 20.0 && int(late.ticks.size()) >= seconds - 1);
    for (auto [what, figures] :
         {std::pair{"a meter 400 ms late", &late}, std::pair{"a silent meter", &dead}}) {
        printBesideFloor(
            QStringLiteral("%1 s run, %2: home thread's longest stall (floor: no meter attached)")
                .arg(seconds)
                .arg(QLatin1String(what)),
            QStringLiteral("< 50 ms"), double(figures->longestStallMs), double(none.longestStallMs),
            figures->longestStallMs < 50);
    }
    return 0;
}
