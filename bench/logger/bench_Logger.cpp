// Resident memory and CPU time of qtv5170-log over a run against qtv5170-sim on a
// pseudo-terminal, one reading a second into the database and a CSV file. The floor, measured in
// the same run, is the same program printing its version: what Qt and the process cost anyway.
//
//   bench_Logger [--seconds N]     (default 120)

#include "BenchResult.h"
#include "support/MeterSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures a child process by spawning it, waiting for it and reading the resource usage the
// kernel reports when it is reaped. main starts the simulated meter, writes its link into an ini
// file in a temporary folder and hands that folder to the logger, so both must exist until the
// logger has ended. The same measurement is taken twice, and the short first run is only shown
// beside the second: it is not subtracted before the limits are checked.
extern char** environ;

namespace {

// ok means the process ended by exiting, whatever its code; the defaults are what a failed spawn
// or wait returns.
struct Usage {
    bool ok = false;
    int exitCode = -1;
    double peakMiB = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Runs the program to its end with its output thrown away and takes the kernel's account of it.
Usage measure(const QString& program, const QStringList& arguments)
{
    // argv holds bare pointers into these byte arrays, so all of them are stored before the first
    // pointer is taken, and they must live until the spawn.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections apply in the child only; the bench's own output stays visible.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    Usage u;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return u;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child; a total over all children would mix the two runs.
    if (wait4(pid, &status, 0, &usage) != pid)
        return u;
    u.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    u.ok = WIFEXITED(status);
    // A process killed by a signal has no exit code, so it keeps -1 and ok is false.
    u.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    u.peakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    u.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return u;
}

// Counts line ends less one for the header: 121 lines give 120 samples. A file that cannot be
// opened gives 0, an empty one -1.
int rows(const QString& csv)
{
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n')) - 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the run."),
                                           QStringLiteral("n"), QStringLiteral("120"));
    parser.addOption(secondsOption);
    parser.addHelpOption();
    parser.process(app);
    // Text that is not a number converts to 0 and so becomes a run of 1 s.
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const QString logger = QStringLiteral(QTV_BIN_DIR "/qtv5170-log");

    MeterSim sim;
    if (!sim.start()) {
        std::printf("qtv5170-sim did not start: %s\n", qPrintable(sim.error()));
        result(QStringLiteral("logger run"), "-", QStringLiteral("qtv5170-sim not available"), false);
        return 1;
    }
    QTemporaryDir dir;
    {
        // The block closes the file, which flushes the setting to disk before the logger starts.
        QFile ini(dir.filePath(QStringLiteral("QTV-5170.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[Serial]\nPort1=" + sim.link().toLocal8Bit() + "\n");
    }

    const Usage floor = measure(logger, {QStringLiteral("--version")});
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const Usage run =
        measure(logger, {QStringLiteral("--app-folder"), dir.path(), QStringLiteral("--rs232"),
                         QStringLiteral("1"), QStringLiteral("--duration"), QString::number(seconds),
                         QStringLiteral("--csv"), csv, QStringLiteral("--quiet")});
    if (!run.ok || run.exitCode != 0) {
        std::printf("the logger ended with exit code %d\n", run.exitCode);
        result(QStringLiteral("logger run"), "exit code 0", QString::number(run.exitCode), false);
        return 1;
    }
    // For example, 0.6 s of CPU time over 120 s of wall time is 0.5 %.
    const double corePercent = run.cpuSeconds / run.wallSeconds * 100.0;
    std::printf(
        "logger, %d s run over a pty: %d samples in %.1f s; peak resident %.1f MiB (floor: the program "
        "printing its version, %.1f MiB); CPU %.3f s = %.2f %% of one core (floor %.3f s)\n",
        seconds, rows(csv), run.wallSeconds, run.peakMiB, floor.peakMiB, run.cpuSeconds, corePercent,
        floor.cpuSeconds);
    const QString length = QStringLiteral("logger %1 s run: ").arg(seconds);
    // The limit is in decimal megabytes while the figure is in MiB: 28.6 MiB is just under 30e6
    // bytes and passes, 28.7 MiB does not.
    result(length + QStringLiteral("peak resident memory (floor %1 MiB)").arg(floor.peakMiB, 0, 'f', 1),
           QStringLiteral("< 30 MB"), QStringLiteral("%1 MiB").arg(run.peakMiB, 0, 'f', 1),
           run.peakMiB * 1024 * 1024 < 30e6);
    result(length + QStringLiteral("CPU time (floor %1 s)").arg(floor.cpuSeconds, 0, 'f', 3),
           QStringLiteral("< 1 % of one core"),
           QStringLiteral("%1 s, %2 %").arg(run.cpuSeconds, 0, 'f', 3).arg(corePercent, 0, 'f', 2),
           corePercent < 1.0);
    return 0;
}
