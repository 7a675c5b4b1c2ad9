// Resident memory of a long qtv5170-log --demo run (one reading a second into the database, until
// SIGTERM): read at the mark (10 minutes by default: start-up, the first pages of the database and
// the execution log's ring filled) and at the end. What a month-long run must not do is grow after
// the mark; the floor is the resident memory at the mark itself. The figure is the anonymous part
// (the heap, what a leak grows): the part mapped from files (the libraries' pages) comes and goes
// with the machine's page cache, by megabytes when other work runs beside. The whole resident
// memory is printed too.
//
//   bench_LoggerSoak [--seconds N] [--mark M]     (defaults 3600 and 600)

#include "BenchResult.h"
#include "ProcessMemory.h"
#include "Soak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const auto [seconds, mark] = soakLength(app, 3600, 600);

    QTemporaryDir dir;
    const pid_t pid = startDemoLogger(dir.path());
    if (pid == 0) {
        result(QStringLiteral("logger soak"), "-", QStringLiteral("qtv5170-log did not start"), false);
        return 1;
    }
    const QString pidText = QString::number(pid);
    QElapsedTimer clock;
    clock.start();
    long atMark = -1;
    long anonAtMark = -1;
    long peak = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(1000);
        const long now = statusKiB("VmRSS:", pidText);
        if (now < 0)
            break; // ended early
        peak = std::max(peak, now);
        if (atMark < 0 && clock.elapsed() >= qint64(mark) * 1000) {
            atMark = now;
            anonAtMark = statusKiB("RssAnon:", pidText);
            std::printf("at %d s: %ld KiB anonymous, %ld KiB resident\n", mark, anonAtMark, now);
            std::fflush(stdout);
        }
    }
    const long atEnd = statusKiB("VmRSS:", pidText);
    const long anonAtEnd = statusKiB("RssAnon:", pidText);
    ::kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (atMark < 0 || atEnd < 0 || anonAtMark < 0 || anonAtEnd < 0 || code != 0) {
        std::printf("the logger ended early or badly (exit code %d)\n", code);
        result(QStringLiteral("logger soak"), "runs to the end", QStringLiteral("exit code %1").arg(code),
               false);
        return 1;
    }
    const double growthMiB = double(anonAtEnd - anonAtMark) / 1024.0;
    std::printf(
        "logger --demo, %d s: %ld KiB anonymous at %d s, %ld KiB at the end: %+.2f MiB (resident %ld KiB, "
        "then %ld KiB, peak %ld KiB)\n",
        seconds, anonAtMark, mark, anonAtEnd, growthMiB, atMark, atEnd, peak);
    result(QStringLiteral("logger %1 s soak: anonymous memory's growth after %2 s (floor: %3 MiB at %2 s)")
               .arg(seconds)
               .arg(mark)
               .arg(double(anonAtMark) / 1024.0, 0, 'f', 1),
           QStringLiteral("< 1 MB"), QStringLiteral("%1 MiB").arg(growthMiB, 0, 'f', 2),
           double(anonAtEnd - anonAtMark) * 1024.0 < 1e6);
    return 0;
}
