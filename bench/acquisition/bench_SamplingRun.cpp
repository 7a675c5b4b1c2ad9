// Figures of the sampling run: the cost of one tick's own work against the in-process meter, and
// the timing of a continuous run against qtv5170-sim over a pseudo-terminal.
//
//   bench_SamplingRun [--seconds N] [--ticks N] [--sim PATH]

#include "BenchResult.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "acquisition/run/SamplingRun.h"
#include "app/wiring/WindowLinks.h"
#include "app/wiring/WindowReceivers.h"
#include "coreui/AppContext.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "panel/frmState.h"
#include "records/RecordsLinks.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "support/MeterSim.h"
#include "views/ViewLinks.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Stats {
    double median = 0, smallest = 0, largest = 0, p99 = 0;
};

// Takes its own copy to sort, so the caller's values keep the order they were recorded in. No
// values give all zeros, which a caller has to tell apart from a real result. For an even count
// the median is the upper of the two middle values: of 4 values it is v[2]. With few values p99 is
// simply the largest: 10 values give index 9.
Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.smallest = v.front();
    s.largest = v.back();
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    return s;
}

// A line of the figure table bench/run prints; a figure without a goal passes when it ran.
// Hands every reading on to the real receivers and notes when it arrived.
class TimedReceivers final : public RunReceivers {
public:
    // The list of reading times belongs to the caller and is held by reference, so it must outlive
    // this object. The real receivers are owned here.
    TimedReceivers(AppContext& ctx, std::vector<double>& times)
        : ctx_(ctx)
        , inner_(windowReceivers(ctx))
        , times_(times)
    {
    }
    void connection(bool live) override
    {
        if (!live)
            ++deadTicks;
        inner_->connection(live);
    }
    // Goes to stderr and is not handed on to the inner receivers.
    void communicationError() override { std::fprintf(stderr, "Communication Error!\n"); }
    void timeDisplay(const QDateTime& now) override
    {
        // The first time display of a tick marks its start; the one just before the query follows
        // within the same tick.
        const double t = ctx_.clock->monotonicSeconds();
        // Half a second separates the two displays of one tick from the start of the next when
        // ticks come a second apart. Ticks driven back to back, as in tickCost, mostly merge into
        // one entry, and tickCost does not use this list.
        if (tickStarts.empty() || t - tickStarts.back() > 0.5)
            tickStarts.push_back(t);
        // Overwritten by each time display, so when a sample is stored it holds the one just
        // before the query, not the tick's start.
        lastTimeDisplay_ = t;
        inner_->timeDisplay(now);
    }
    void changeBase(double m) override { inner_->changeBase(m); }
    void primaryDisplay(double v) override { inner_->primaryDisplay(v); }
    void secondaryDisplay(const QString& t) override { inner_->secondaryDisplay(t); }
    void storeSample(double p, std::optional<double> s) override
    {
        // Relies on the run having set LastReadTime before it hands over the sample, and on that
        // time being on the same clock as the time displays. A display at 5.000 s and a reading at
        // 5.012 s give a cost of 12 ms.
        times_.push_back(ctx_.LastReadTime);
        readCosts.push_back((ctx_.LastReadTime - lastTimeDisplay_) * 1000.0);
        QElapsedTimer t;
        t.start();
        inner_->storeSample(p, s);
        storeCosts.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    void analogMeter(const QString& v) override
    {
        // The clock covers the inner call alone, so the bookkeeping here stays out of the
        // receiver's figure, though it does count in the whole tick timed by tickCost.
        QElapsedTimer t;
        t.start();
        inner_->analogMeter(v);
        dialCosts.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    void graph(const QString& v) override
    {
        QElapsedTimer t;
        t.start();
        inner_->graph(v);
        plotCosts.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    void triggerInterval(const QString& t) override { inner_->triggerInterval(t); }
    void runStarted(const QString& a, const QString& b) override { inner_->runStarted(a, b); }
    void runStopped(const QString& e) override { inner_->runStopped(e); }

    // Calls to connection() that reported the meter as not live; ptyRun prints them as failed
    // readings.
    int deadTicks = 0;
    std::vector<double> tickStarts;                       // monotonic seconds
    std::vector<double> readCosts;                        // ms from the query to the reading in hand
    std::vector<double> storeCosts, dialCosts, plotCosts; // ms of each receiver

private:
    double lastTimeDisplay_ = 0.0;
    AppContext& ctx_;
    std::unique_ptr<RunReceivers> inner_;
    std::vector<double>& times_;
};

// With allWindows the tick also stores (the sample table on its database), plots and moves the
// needle; without, only the digital display is written.
void tickCost(int ticks, bool allWindows)
{
    const QString figure = QStringLiteral("tick own cost, ") +
                           QLatin1StringView(allWindows ? "all windows" : "digital display only");
    // Declared before the context and the windows, so the folder is removed after they have been
    // destroyed.
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    GpibIo gpib(ctx.io);
    ctx.Meter.CWGPIB1 = &gpib;
    ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
    frmDIGITALMETERMaster digital(ctx);
    ctx.digitalMeter = &digital;
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    // These stay empty in the digital-only case, and this function then leaves the matching
    // context pointers unset.
    std::unique_ptr<frmState> state;
    std::unique_ptr<frmANALOGMETER> analog;
    std::unique_ptr<frmGraphicRecord> graph;
    std::unique_ptr<frmDataTable> table;
    if (allWindows) {
        // Opened before the windows are built. A failure still prints a result line, marked short,
        // so the figure does not silently drop out of the table.
        const QString error = Database::open(ctx);
        if (!error.isEmpty()) {
            std::printf("tick cost, all windows: database not opened: %s\n", qPrintable(error));
            result(figure, "< 1 ms", QStringLiteral("database not opened"), false);
            return;
        }
        state = std::make_unique<frmState>(ctx, makePanelLinks(ctx));
        ctx.state = state.get();
        analog = std::make_unique<frmANALOGMETER>(ctx, makeViewLinks(ctx));
        ctx.analogMeter = analog.get();
        graph = std::make_unique<frmGraphicRecord>(ctx, makeViewLinks(ctx));
        ctx.graph = graph.get();
        table = std::make_unique<frmDataTable>(ctx, makeRecordsLinks(ctx));
        ctx.dataTable = table.get();
    }

    std::vector<double> times;
    auto receivers = std::make_unique<TimedReceivers>(ctx, times);
    // The run takes ownership of the receivers, so this plain pointer is kept to read their
    // timings afterwards. It is valid only while the run exists.
    TimedReceivers* timed = receivers.get();
    SamplingRun run(ctx, std::move(receivers));
    // The same handler starts the run here and ends it after the loop.
    run.cmdStart_Click();
    std::vector<double> costs;
    costs.reserve(size_t(ticks));
    QElapsedTimer t;
    for (int i = 0; i < ticks; ++i) {
        t.start();
        // The tick is called directly instead of waiting for its timer, so thousands of ticks take
        // no longer than their own work. Control does not return to this function's caller in
        // between, and whatever a window leaves for the event loop is not part of the cost.
        run.Timer2_Timer();
        costs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    run.cmdStart_Click();
    // The meter holds a plain pointer to the local transport, which is destroyed before the
    // context is; clearing it keeps the context from being left with a dangling pointer.
    ctx.Meter.CWGPIB1 = nullptr;
    const Stats s = stats(costs);
    std::printf("tick cost, in-process virtual meter, %s, %d ticks: median %.4f ms, "
                "p99 %.4f ms, largest %.4f ms (goal: median < 1 ms)\n",
                allWindows ? "all windows (store, plot, dial, displays)" : "digital display only", ticks,
                s.median, s.p99, s.largest);
    // Without the check for an empty list, zero ticks would give a median of 0 and count as a
    // pass.
    result(figure, "< 1 ms", millis(s.median, 4), !costs.empty() && s.median < 1.0);
    if (allWindows) {
        // Each median is taken over its own list, so the three need not add up to a share of the
        // tick's median.
        const Stats store = stats(timed->storeCosts);
        const Stats dial = stats(timed->dialCosts);
        const Stats plot = stats(timed->plotCosts);
        std::printf("  of which median: sample table store %.4f ms, analog meter %.4f ms, trend graph %.4f "
                    "ms\n",
                    store.median, dial.median, plot.median);
    }
}

// The first field of /proc/loadavg, the one-minute average: "0.52 0.58 0.59 1/467 12345" gives
// "0.52". It is printed beside the timings because a busy machine can disturb them.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 0)
                                       : QStringLiteral("?");
}

// The return value becomes the program's exit code. It is 1 only when the simulator runs but the
// meter does not answer; a missing simulator or a missed goal returns 0 and shows as short in the
// table.
int ptyRun(const QString& simPath, int seconds)
{
    MeterSim sim;
    sim.setProgram(simPath);
    if (simPath.isEmpty() || !QFile::exists(simPath) || !sim.start()) {
        std::printf("pty run: qtv5170-sim not available, skipped\n");
        result(QStringLiteral("pty run"), "-", QStringLiteral("qtv5170-sim not available"), false);
        return 0;
    }
    AppContext ctx;
    ctx.io.serialPorts[0] = sim.link();
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    SerialIo serial(ctx.io);
    serial.setPortNumber(1);
    // The transport and the connect method are set before the meter is asked to answer, since the
    // exchange has to go over them.
    ctx.Meter.CWSerial1 = &serial;
    ctx.Meter.setConnectMethod(QStringLiteral("RS232"));
    if (!ctx.Meter.SESR_PON()) {
        std::printf("pty run: the meter on %s did not answer\n", qPrintable(sim.link()));
        result(QStringLiteral("pty run"), "-", QStringLiteral("the meter did not answer"), false);
        return 1;
    }
    frmDIGITALMETERMaster digital(ctx);
    ctx.digitalMeter = &digital;

    std::vector<double> times;
    auto receivers = std::make_unique<TimedReceivers>(ctx, times);
    TimedReceivers* timed = receivers.get();
    SamplingRun run(ctx, std::move(receivers));
    run.cmdStart_Click();
    // Read after the start click; every offset below is measured from this moment.
    const double start = run.dRunStart;

    QEventLoop loop;
    // Stop half a second after the last whole second, so its reading is in.
    QTimer::singleShot(seconds * 1000 + 500, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Here the run's own timers drive the ticks, so the loop has to turn for readings to arrive.
    loop.exec();
    run.cmdStart_Click();
    ctx.Meter.CWSerial1 = nullptr;

    std::vector<double> intervals;
    double worstOffset = 0.0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0)
            intervals.push_back((times[i] - times[i - 1]) * 1000.0);
        // Signed distance to the nearest whole second: 3.012 s after the start gives +12 ms, 2.990
        // s gives -10 ms. It lies within 500 ms either way, so a reading 700 ms late appears as
        // 300 ms early for the next second.
        const double offset = (times[i] - start - std::round(times[i] - start)) * 1000.0;
        worstOffset = std::max(worstOffset, std::fabs(offset));
    }
    std::vector<double> lateness;
    for (double t : timed->tickStarts)
        lateness.push_back((t - start - std::round(t - start)) * 1000.0);
    const Stats late = stats(lateness);
    const Stats read = stats(timed->readCosts);
    const Stats s = stats(intervals);
    // The reading of the run's last whole second.
    double lastFromEnd = NAN;
    for (double t : times) {
        if (std::lround(t - start) == seconds)
            lastFromEnd = (t - (start + seconds)) * 1000.0;
    }
    std::printf("pty run, %d s (load average %s): %zu readings, %d failed; interval median %.1f ms, smallest "
                "%.1f ms, "
                "largest %.1f ms (goal 1000 +- 20); worst reading off its whole second %.1f ms; last "
                "reading %.1f ms after start + %d s (goal within 50)\n",
                seconds, qPrintable(loadAverage()), times.size(), timed->deadTicks, s.median, s.smallest,
                s.largest, worstOffset, lastFromEnd, seconds);
    std::printf("  tick start off its whole second: median %.1f ms, smallest %.1f ms, largest %.1f ms; "
                "query to reading: median %.1f ms, largest %.1f ms\n",
                late.median, late.smallest, late.largest, read.median, read.largest);
    const QString prefix = QStringLiteral("pty run %1 s, ").arg(seconds);
    // Fewer than two readings leave no interval, and the zeros from stats() would otherwise meet
    // the upper limit of 1020 ms.
    const bool intervalsIn = !intervals.empty();
    result(prefix + QStringLiteral("smallest interval"), ">= 980 ms", millis(s.smallest),
           intervalsIn && s.smallest >= 980.0);
    result(prefix + QStringLiteral("largest interval"), "<= 1020 ms", millis(s.largest),
           intervalsIn && s.largest <= 1020.0);
    result(prefix + QStringLiteral("last reading after start + %1 s").arg(seconds), "within 50 ms",
           std::isnan(lastFromEnd) ? QStringLiteral("no reading") : millis(lastFromEnd),
           !std::isnan(lastFromEnd) && std::fabs(lastFromEnd) <= 50.0);
    result(prefix + QStringLiteral("worst reading off its whole second"), "-", millis(worstOffset),
           !times.empty());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    // Offscreen lets the windows exist without a display; a platform already chosen in the
    // environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"seconds", "Length of the pty run (default 120).", "N", "120"},
                       {"ticks", "Ticks of the cost measurement (default 5000).", "N", "5000"},
                       {"sim", "Path of qtv5170-sim.", "PATH", QStringLiteral(QTV_BIN_DIR "/qtv5170-sim")}});
    parser.process(app);
    tickCost(parser.value("ticks").toInt(), false);
    tickCost(parser.value("ticks").toInt(), true);
    return ptyRun(parser.value("sim"), parser.value("seconds").toInt());
}
