// The whole window program with a month-long working trace and more: a datatemp of 10,000,000
// samples left by an earlier session, the program started on that folder with all its windows, the
// start-up question answered so that the trace is kept as the current one (listed in the sample
// table and drawn in the trend graph), and the resident memory then. In-process, as the program
// itself builds its windows (main.cpp), with the virtual meter.
//
//   bench_program [--rows N] [folder]
//     --rows N  samples in the trace (default 10,000,000)
//     folder    where the database goes (a temporary folder when none is given)
// Run without a display: QT_QPA_PLATFORM=offscreen.

#include "BareSqlite.h"
#include "BenchResult.h"
#include "ProcessMemory.h"
#include "StallProbe.h"
#include "TraceFill.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "records/data/RecordJobs.h"
#include "records/data/Statements.h"
#include "records/frmDataTable.h"
#include "views/CaptionPanel.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

QString megabytes(long kib)
{
    return kib < 0 ? QStringLiteral("unknown")
                   : QString::number(double(kib) / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

bool fillTrace(const QString& file, qint64 rows)
{
    BareSqlite db(file);
    if (!db.ok() || !db.exec(Statements::CreateDataTemp) || !db.exec(Statements::CreateTempReasonIndex))
        return false;
    BareSqlite::Statement q(db.handle(), TraceFillSql);
    sqlite3_bind_int64(q.get(), 1, 0);
    sqlite3_bind_int64(q.get(), 2, rows);
    return q.get() && sqlite3_step(q.get()) == SQLITE_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    qint64 rows = 10000000;
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            rows = std::max(1LL, std::atoll(argv[++i]));
        else
            folder = QString::fromLocal8Bit(argv[i]);
    }
    std::unique_ptr<QTemporaryDir> temporary;
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    const long rssAtStart = statusKiB("VmRSS:");

    QElapsedTimer t;
    t.start();
    if (!fillTrace(QDir(folder).filePath(QStringLiteral("QTV5170.db")), rows)) {
        std::printf("filling the trace failed\n");
        return 1;
    }
    std::printf("left a trace of %lld samples in %s in %.1f s\n", static_cast<long long>(rows),
                qPrintable(folder), double(t.elapsed()) / 1000.0);

    AppContext ctx;
    ctx.appFolder = folder;
    ctx.demo = true;
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    ctx.operationSettings.sInterval = QStringLiteral("1.0");
    // "Save it as a trace record?" No; "Abandon record?" No: the trace stays the current one.
    QStringList asked;
    // The window thread's longest stall from the window shown to the start-up question: the check
    // of the trace runs as a record job meanwhile.
    StallProbe probe;
    double checkStall = -1.0;
    double shownToQuestion = -1.0;
    QElapsedTimer sinceShown;
    ctx.messageBoxes.ask = [&](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                               QMessageBox::StandardButtons buttons) {
        if (asked.isEmpty() && sinceShown.isValid()) {
            checkStall = probe.longest();
            shownToQuestion = double(sinceShown.nsecsElapsed()) / 1e6;
        }
        asked.append(text);
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    };

    t.restart();
    mdiMain frame(ctx);
    frame.endProcess = [] {};
    const QString why = frame.MDIForm_Load();
    if (!why.isEmpty()) {
        std::printf("start-up failed: %s\n", qPrintable(why));
        return 1;
    }
    bool shown = false;
    QObject::connect(&frame, &mdiMain::firstShown, &frame, [&] {
        shown = true;
        sinceShown.start();
        probe.start();
    });
    frame.show();
    while (!shown && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double toShown = double(t.nsecsElapsed()) / 1e6;
    while (ctx.recordJobs != nullptr && ctx.recordJobs->busy() && t.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wholeStall = probe.stop();
    // The floor: the same window idle, its timer alone.
    probe.start();
    {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double idleStall = probe.stop();
    std::printf("main window shown after %.0f ms; the start-up question %.0f ms later; the window thread's "
                "longest stall between them %.1f ms (idle: %.1f ms)\n",
                toShown, shownToQuestion, checkStall, idleStall);
    std::printf("the window thread's longest stall from the window shown to the trace kept, listed and drawn "
                "(the answers, the listing and the graph's rebuild included): %.1f ms\n",
                wholeStall);
    result(QStringLiteral("window thread's longest stall, start-up check of a %1-sample trace (idle: %2)")
               .arg(rows)
               .arg(millis(idleStall)),
           "< 50 ms", checkStall < 0 ? QStringLiteral("no question") : millis(checkStall),
           checkStall >= 0 && checkStall < 50.0);
    // Whatever the start-up queued (the replots, the grid following its last row) is done too.
    QApplication::processEvents();
    const double startUp = double(t.nsecsElapsed()) / 1e6;

    const int listed = ctx.dataTable ? ctx.dataTable->iCurrentRow : -1;
    const QString plotted = ctx.graph ? ctx.graph->pnlTotCount->text() : QString();
    std::printf("questions: %s\n", qPrintable(asked.join(QStringLiteral(" | "))));
    std::printf("start-up to the window shown with the trace kept: %.0f ms; %d rows listed, graph \"%s\"\n",
                startUp, listed, qPrintable(plotted));
    const bool kept = listed == rows && plotted.endsWith(QString::number(rows));
    result(QStringLiteral("start-up keeping a %1-sample trace, listed and plotted").arg(rows), "< 4000 ms",
           kept ? millis(startUp, 0) : QStringLiteral("%1 rows listed, \"%2\"").arg(listed).arg(plotted),
           kept && startUp < 4000.0);

    const long rss = statusKiB("VmRSS:");
    const long peak = statusKiB("VmHWM:");
    std::printf("resident memory: %s at start, %s with the whole program and the trace listed and plotted, "
                "%s at most\n",
                qPrintable(megabytes(rssAtStart)), qPrintable(megabytes(rss)), qPrintable(megabytes(peak)));
    // The most it ever held, the start-up's rebuilding included.
    result(QStringLiteral("resident memory at most, whole program, %1 samples listed and plotted").arg(rows),
           "< 400 MB", megabytes(peak), kept && peak >= 0 && peak < 400 * 1024);

    frame.runQuitStep(false);
    return 0;
}
