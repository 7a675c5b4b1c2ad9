// Resident memory of the window program over a continuous run on the virtual meter (one reading a
// second, stored, listed and plotted), read at the mark (1 minute by default) and at the end, and
// the growth between them as a rate per hour. Beside it, from the same minutes, the same figure of
// a qtv5170-log --demo run started with it: the logger is the floor, the program without windows.
// The program is built in this process as main() builds it (the meter on its own thread, every
// window), and its Start key pressed; nothing else runs here.
// The figure is the anonymous part of the resident memory (the heap, what a leak grows): the part
// mapped from files (the libraries' pages) comes and goes with the machine's page cache, by
// megabytes when other work runs beside. The whole resident memory is printed too, and what
// malloc hands out (memory in use, not what the allocator keeps) with the sample table's listing and
// what SQLite holds (the page caches of the program's connections, their statements).
//
//   bench_WindowSoak [--seconds N] [--mark M]     (defaults 300 and 60)
// Without a display set, the offscreen platform is used.

#include "BenchResult.h"
#include "ProcessMemory.h"
#include "Soak.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "records/SampleTableModel.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The growth from the mark to the end, in KiB an hour.
double perHour(long atMark, long atEnd, double seconds)
{
    return seconds > 0 ? double(atEnd - atMark) * 3600.0 / seconds : 0.0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto [seconds, mark] = soakLength(app, 300, 60);

    QTemporaryDir loggerFolder;
    const pid_t logger = startDemoLogger(loggerFolder.path());
    if (logger == 0) {
        result(QStringLiteral("window program soak"), "-", QStringLiteral("qtv5170-log did not start"),
               false);
        return 1;
    }
    const QString loggerPid = QString::number(logger);

    // The window program on the virtual meter, as qtv5170 --demo starts it on a fresh folder.
    QTemporaryDir folder;
    AppContext ctx;
    ctx.appFolder = folder.path();
    ctx.demo = true;
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    ctx.operationSettings.sInterval = QStringLiteral("1.0");
    QStringList asked;
    ctx.messageBoxes.ask = [&asked](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                    QMessageBox::StandardButtons buttons) {
        asked.append(text);
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    };
    MeterThread meterThread(ctx);
    ThreadMeterLink meterLink(meterThread);
    ctx.meterThread = &meterThread;
    ctx.meterLink = &meterLink;
    // At the mark and at the end: anonymous, then whole resident memory.
    long window[2][2] = {{-1, -1}, {-1, -1}};
    long loggers[2][2] = {{-1, -1}, {-1, -1}};
    // malloc's memory in use and the sample table's listing, in KiB.
    long inUse[2] = {-1, -1};
    long listing[2] = {-1, -1};
    long sqlite[2] = {-1, -1};
    auto read = [&](int at) {
        window[at][0] = statusKiB("RssAnon:");
        window[at][1] = residentKiB();
        inUse[at] = mallocInUseKiB();
        sqlite[at] = long(sqlite3_memory_used() / 1024);
        listing[at] = ctx.dataTable != nullptr ? long(ctx.dataTable->model->memoryBytes() / 1024) : -1;
        loggers[at][0] = statusKiB("RssAnon:", loggerPid);
        loggers[at][1] = statusKiB("VmRSS:", loggerPid);
    };
    int listed = -1;
    {
        mdiMain frame(ctx);
        frame.endProcess = [] {};
        const QString why = frame.MDIForm_Load();
        if (!why.isEmpty()) {
            std::printf("start-up failed: %s\n", qPrintable(why));
            ::kill(logger, SIGTERM);
            waitpid(logger, nullptr, 0);
            return 1;
        }
        frame.show();
        // The program's own event loop runs meanwhile, as it would under qtv5170: nothing here
        // spins.
        QTimer::singleShot(1500, &frame, [&ctx] {
            if (ctx.frontPanel != nullptr)
                ctx.frontPanel->cmdStart->click();
        });
        QTimer::singleShot(1500 + mark * 1000, &frame, [&] {
            read(0);
            std::printf(
                "at %d s: window program %ld KiB anonymous (%ld KiB resident), logger %ld KiB (%ld KiB)\n",
                mark, window[0][0], window[0][1], loggers[0][0], loggers[0][1]);
            std::fflush(stdout);
        });
        QTimer::singleShot(1500 + seconds * 1000, &frame, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        read(1);
        listed = ctx.dataTable != nullptr ? ctx.dataTable->iCurrentRow : -1;
        frame.runQuitStep(false);
    }
    ::kill(logger, SIGTERM);
    int status = 0;
    waitpid(logger, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    // About one reading a second was listed: the run went on the whole time.
    const bool ran = listed >= seconds - 5;
    if (!ran || window[0][0] < 0 || window[1][0] < 0 || loggers[0][0] < 0 || loggers[1][0] < 0 || code != 0) {
        std::printf("the run ended early or badly: %d rows listed, logger exit code %d; asked: %s\n", listed,
                    code, qPrintable(asked.join(QStringLiteral(" | "))));
        result(QStringLiteral("window program soak"), "runs to the end",
               QStringLiteral("%1 rows, logger exit code %2").arg(listed).arg(code), false);
        return 1;
    }
    const double span = double(seconds - mark);
    const double windowRate = perHour(window[0][0], window[1][0], span);
    const double loggerRate = perHour(loggers[0][0], loggers[1][0], span);
    std::printf("window program, %d s (%d rows listed): %ld KiB anonymous at %d s, %ld KiB at the end: %+.0f "
                "KiB an hour (resident %ld KiB, then %ld KiB: %+.0f KiB an hour)\n",
                seconds, listed, window[0][0], mark, window[1][0], windowRate, window[0][1], window[1][1],
                perHour(window[0][1], window[1][1], span));
    std::printf(
        "logger --demo, the same %d s: %ld KiB anonymous at %d s, %ld KiB at the end: %+.0f KiB an hour "
        "(resident %ld KiB, then %ld KiB: %+.0f KiB an hour)\n",
        seconds, loggers[0][0], mark, loggers[1][0], loggerRate, loggers[0][1], loggers[1][1],
        perHour(loggers[0][1], loggers[1][1], span));
    std::printf(
        "window program's heap in use (malloc): %ld KiB at %d s, %ld KiB at the end: %+.0f KiB an hour; "
        "the sample table's listing %ld KiB, then %ld KiB; SQLite's %ld KiB, then %ld KiB\n",
        inUse[0], mark, inUse[1], perHour(inUse[0], inUse[1], span), listing[0], listing[1], sqlite[0],
        sqlite[1]);
    // A month-long run may grow by less than 1 MB a day.
    const double dayBound = 1e6 / 1024.0 / 24.0;
    std::printf("RESULT|window program %d s soak: anonymous memory's growth after %d s, per hour|< %.0f "
                "KiB/h (1 MB a "
                "day)|%+.0f KiB/h|%s|%+.0f KiB/h (logger)|%s\n",
                seconds, mark, dayBound, windowRate, windowRate < dayBound ? "pass" : "short", loggerRate,
                loggerRate > 0 ? qPrintable(QString::number(windowRate / loggerRate, 'f', 2)) : "-");
    std::fflush(stdout);
    return 0;
}
