// Start-up time and idle memory of the program: starts qtv5170 several times in a fresh
// temporary application folder on the virtual meter, takes the time from process start to the
// main window shown and the resident memory after it has idled, then ends it with SIGTERM.
//
//   bench_startup [runs=7] [idle-seconds=2] [extra program arguments...]
// Without a display set, the offscreen platform is used.

#include "BenchResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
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
    std::printf(
        "start to main window shown: median %.1f ms, min %.1f, max %.1f over %d runs (goal < 1000 ms)\n",
        median(shownMs), *std::min_element(shownMs.begin(), shownMs.end()),
        *std::max_element(shownMs.begin(), shownMs.end()), runs);
    std::printf("resident memory idle: median %.1f MiB, max %.1f (goal < 100 MB)\n", median(rss),
                *std::max_element(rss.begin(), rss.end()));
    result("start to main window shown", "< 1000 ms", millis(median(shownMs)), median(shownMs) < 1000.0);
    result("resident memory idle", "< 100 MB", QString::number(median(rss), 'f', 1) + QStringLiteral(" MiB"),
           median(rss) >= 0 && median(rss) < 100.0);
    return 0;
}
