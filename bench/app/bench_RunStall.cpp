// The window thread's longest stall during a continuous run of the whole program (its windows, the
// sample table storing, the graph, the dial), the meter over a pseudo-terminal answering 400 ms
// late or not at all, or prompt while another program holds the database's write lock for the
// whole run: with the meter on its own thread, as the program runs, and, for comparison, with the
// driver (and the storing) on the window thread. Floor: the same run with "Simulate" (no meter exchange at
// all) in the same window. `--seconds N` sets each run's length (default 60).
#include "../BenchResult.h"
#include "../StallProbe.h"
#include "E2e.h"
#include "ProgramWindows.h"
#include "panel/frmQTV5170.h"
#include "records/frmDataTable.h"
#include "support/MeterSim.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

enum class Meter { Simulated, Late, Silent, StoreLocked };

struct Stall {
    double ms = -1.0; // -1: the run could not be set up
    int rows = 0;
};

Stall runStall(Meter kind, bool onMeterThread, int seconds)
{
    MeterSim sim;
    if (!sim.start({QStringLiteral("--fault-late"),
                    QString::fromLatin1(kind == Meter::Late || kind == Meter::Silent ? "400" : "0")})) {
        std::fprintf(stderr, "bench_RunStall: %s\n", qPrintable(sim.error()));
        return {};
    }
    QTemporaryDir folder;
    if (!E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings(), 1000))
        return {};
    ProgramWindows program;
    program.onMeterThread = onMeterThread;
    if (!program.start(folder.path()).isEmpty())
        return {};
    frmQTV5170& panel = *program.ctx.frontPanel;
    if (kind == Meter::Simulated)
        panel.Check1->setChecked(true);
    panel.cmdStart->click();
    // The stall counts from the first stored reading on: a run, not its start.
    if (!QTest::qWaitFor([&] { return program.ctx.dataTable->iCurrentRow >= 1; }, 10000))
        return {};
    if (kind == Meter::Silent && !sim.toggleSilent())
        return {};
    // Another program's write transaction, open for the whole run: every reading waits for it.
    QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    locker.setDatabaseName(program.ctx.databaseFile());
    if (kind == Meter::StoreLocked &&
        (!locker.open() || !QSqlQuery(locker).exec(QStringLiteral("begin immediate"))))
        return {};
    StallProbe probe;
    probe.start();
    QTest::qWait(seconds * 1000);
    Stall stall;
    stall.ms = probe.stop();
    stall.rows = program.ctx.dataTable->iCurrentRow;
    if (kind == Meter::StoreLocked)
        QSqlQuery(locker).exec(QStringLiteral("commit"));
    locker.close();
    locker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    panel.cmdStart->click();
    if (onMeterThread)
        program.settle();
    return stall;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(1, QByteArray(argv[i + 1]).toInt());
    if (!MeterSim::available()) {
        std::fprintf(stderr, "bench_RunStall: qtv5170-sim is not built\n");
        return 1;
    }
    const Stall floor = runStall(Meter::Simulated, true, seconds);
    struct Case {
        const char* what;
        Meter kind;
        bool onMeterThread;
    };
    const Case cases[] = {
        {"a meter 400 ms late, the driver on the window thread", Meter::Late, false},
        {"a meter 400 ms late, the meter on its own thread", Meter::Late, true},
        {"a silent meter, the meter on its own thread", Meter::Silent, true},
        {"the database locked by another program, the storing on the window thread", Meter::StoreLocked,
         false},
        {"the database locked by another program, the storing on the meter thread", Meter::StoreLocked, true},
    };
    for (const Case& c : cases) {
        const Stall s = runStall(c.kind, c.onMeterThread, seconds);
        std::printf("RESULT|%s|< 50 ms|%s|%s|%s|-\n",
                    qPrintable(QStringLiteral("A %1 s run of the program, %2: window thread's longest stall "
                                              "(floor: the same run with Simulate)")
                                   .arg(seconds)
                                   .arg(QLatin1String(c.what))),
                    qPrintable(s.ms < 0 ? QStringLiteral("no run") : millis(s.ms, 0)),
                    s.ms >= 0 && s.ms < 50.0 ? "pass" : "short", qPrintable(millis(floor.ms, 0)));
        std::fflush(stdout);
    }
    return 0;
}
