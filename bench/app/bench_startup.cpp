// Start-up time and idle memory of the program: starts qtv5170 several times in a fresh
// temporary application folder on the virtual meter, takes the time from process start to the
// main window shown and the resident memory after it has idled, then ends it with SIGTERM.
// Then the same start-up with the meter switched off: qtv5170-sim on a pseudo-terminal as
// RS-232 port 1, silent, with a 1 s time-out; the demo start-up of the same run is its floor.
//
//   bench_startup [runs=7] [idle-seconds=2] [extra program arguments...]
// Without a display set, the offscreen platform is used.

#include "BenchResult.h"
#include "E2e.h"
#include "ProcessMemory.h"
#include "support/MeterSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// VmRSS of the process in MiB, or -1.
double residentMiB(qint64 pid)
{
    const long kib = statusKiB("VmRSS:", QString::number(pid));
    return kib < 0 ? -1.0 : double(kib) / 1024.0;
}

// A line of the figure table bench/run prints.
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
    const double idleSeconds = args.size() > 2 ? args[2].toDouble() : 2.0;
    const QStringList extra = args.mid(3);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")) &&
        !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> shownMs;
    std::vector<double> rss;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral(QTV_BIN_DIR "/qtv5170"),
                      QStringList{QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--demo"),
                                  QStringLiteral("--report-shown")} +
                          extra);
        QByteArray out;
        while (!out.contains("shown ") && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (!out.contains("shown ")) {
            std::fprintf(stderr, "run %d: the program ended before its window was shown\n%s\n", run + 1,
                         process.readAllStandardError().constData());
            std::printf(
                "RESULT|start to main window shown|< 1000 ms|ended before its window was shown|short\n");
            return 1;
        }
        QThread::msleep(static_cast<unsigned long>(idleSeconds * 1000));
        const double mib = residentMiB(process.processId());
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
        shownMs.push_back(elapsed);
        rss.push_back(mib);
        std::printf("run %d: shown after %.1f ms, resident %.1f MiB after %.1f s idle, exit code %d\n",
                    run + 1, elapsed, mib, idleSeconds, process.exitCode());
    }
    // The meter off: the program must not wait out more than one time-out per connection.
    std::vector<double> silentMs;
    for (int run = 0; run < runs; ++run) {
        MeterSim sim;
        if (!sim.start() || !sim.toggleSilent()) {
            std::fprintf(stderr, "the silent meter did not start: %s\n", qPrintable(sim.error()));
            result("start to main window shown, meter off", "< 1500 ms", "no sim", false);
            return 1;
        }
        QTemporaryDir dir;
        OperationSettings settings = E2e::serialSettings();
        if (!E2e::writeAppFolder(dir.path(), sim.link(), settings, 1000)) {
            std::fprintf(stderr, "cannot write the settings in %s\n", qPrintable(dir.path()));
            return 1;
        }
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(
            QStringLiteral(QTV_BIN_DIR "/qtv5170"),
            QStringList{QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--quit-after-shown")});
        QByteArray out;
        while (!out.contains("shown ") && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            out += process.readAllStandardOutput();
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        process.waitForFinished(10000);
        if (!out.contains("shown ")) {
            std::fprintf(stderr, "meter off, run %d: no window shown\n", run + 1);
            result("start to main window shown, meter off", "< 1500 ms", "no window shown", false);
            return 1;
        }
        silentMs.push_back(elapsed);
        std::printf("meter off, run %d: shown after %.1f ms\n", run + 1, elapsed);
    }

    std::printf(
        "start to main window shown: median %.1f ms, min %.1f, max %.1f over %d runs (goal < 1000 ms)\n",
        median(shownMs), *std::min_element(shownMs.begin(), shownMs.end()),
        *std::max_element(shownMs.begin(), shownMs.end()), runs);
    std::printf("resident memory idle: median %.1f MiB, max %.1f (goal < 100 MB)\n", median(rss),
                *std::max_element(rss.begin(), rss.end()));
    result("start to main window shown", "< 1000 ms", millis(median(shownMs)), median(shownMs) < 1000.0);
    std::printf("start to main window shown, meter off (1 s time-out): median %.1f ms, min %.1f, max %.1f "
                "(floor: the demo start-up, %.1f ms; goal < 1500 ms)\n",
                median(silentMs), *std::min_element(silentMs.begin(), silentMs.end()),
                *std::max_element(silentMs.begin(), silentMs.end()), median(shownMs));
    result("start to main window shown, meter off", "< 1500 ms", millis(median(silentMs)),
           median(silentMs) < 1500.0);
    result("resident memory idle", "< 100 MB", QString::number(median(rss), 'f', 1) + QStringLiteral(" MiB"),
           median(rss) >= 0 && median(rss) < 100.0);
    return 0;
}
