// The window thread's longest stall while the front panel's keys talk to a meter whose replies
// come 400 ms late (or never) over a pseudo-terminal: the panel on the link that runs the
// exchanges on the window thread, and on the meter thread's link. Floor: the same presses with the
// in-process virtual meter, which answers at once.
#include "../BenchResult.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "support/MeterSim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// main takes the floor once, then calls longestStall for each case and prints one RESULT line per
// case. Each call builds its own simulator, folder, AppContext and windows, so no case inherits
// the state of another. Within a call the meter is connected first, and only then does a 10 ms
// timer start measuring while the keys are pressed one at a time in nested event loops.
enum class Meter { Virtual, Late, Silent };

// The longest stall of a 10 ms timer on the window thread over `presses` key presses, each
// pressed when the one before is answered; -1 when the meter could not be set up.
double longestStall(Meter kind, bool onMeterThread, int presses)
{
    MeterSim sim;
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    // Longer than the simulator's 400 ms delay, so a late reply can still arrive in time.
    ctx.io.timeoutMs = 1000;
    if (kind != Meter::Virtual) {
        if (!sim.start({QStringLiteral("--fault-late"), QStringLiteral("400")})) {
            std::fprintf(stderr, "bench_PanelKeys: %s\n", qPrintable(sim.error()));
            return -1.0;
        }
        ctx.io.serialPorts[0] = sim.link();
    }
    // Declared after ctx, and link after meter, so destruction runs link, meter, ctx and no object
    // outlives what it refers to.
    std::unique_ptr<MeterThread> meter;
    std::unique_ptr<ThreadMeterLink> link;
    if (onMeterThread) {
        meter = std::make_unique<MeterThread>(ctx);
        link = std::make_unique<ThreadMeterLink>(*meter);
        ctx.meterLink = link.get();
    }
    double stall = -1.0;
    {
        frmState state(ctx, makePanelLinks(ctx));
        ctx.state = &state;
        frmQTV5170 panel(ctx, makePanelLinks(ctx));
        ctx.frontPanel = &panel;
        const bool live = ctx.meterLink->call([kind](clsQTV5710& m) {
            if (kind == Meter::Virtual) {
                m.setConnectMethod(QStringLiteral("GPIB"));
            } else {
                static_cast<SerialIo*>(m.CWSerial1)->setPortNumber(1);
                m.setConnectMethod(QStringLiteral("RS232"));
            }
            return m.SESR_PON();
        });
        // The silent case starts as a late meter and goes silent only here, because connecting
        // needs an answer. If either step fails, stall stays at -1.
        if (live && (kind != Meter::Silent || sim.toggleSilent())) {
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0;
            qint64 longest = 0;
            QTimer watch;
            watch.setTimerType(Qt::PreciseTimer);
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                // A tick 410 ms after the previous one counts as a 400 ms stall; early ticks give
                // a negative value, which the starting 0 absorbs.
                longest = std::max(longest, now - last - 10);
                last = now;
            });
            watch.start();
            QPushButton* keys[] = {panel.cmdDCV, panel.cmdACV};
            for (int i = 0; i < presses; ++i) {
                QPushButton* key = keys[i % 2];
                // If the exchange blocks inside click(), the watch timer can't fire until the loop
                // below runs, and its next tick then records the whole gap.
                key->click();
                QEventLoop loop;
                QTimer poll;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (!key->isDown())
                        loop.quit();
                });
                poll.start(5);
                loop.exec();
            }
            // Leaves time for a few more ticks, so that a stall from the last press is counted
            // too.
            QEventLoop settle;
            QTimer::singleShot(50, &settle, &QEventLoop::quit);
            settle.exec();
            stall = double(longest);
        }
        // Cleared while both windows still exist, since they are destroyed at the end of this
        // scope.
        ctx.frontPanel = nullptr;
        ctx.state = nullptr;
    }
    // Null when the exchanges run on the window thread; otherwise stopped after the windows are
    // gone.
    if (meter)
        meter->stop();
    // link is destroyed before ctx, so ctx must not be left pointing to it.
    ctx.meterLink = &ctx.directLink;
    return stall;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is constructed, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!MeterSim::available()) {
        std::fprintf(stderr, "bench_PanelKeys: qtv5170-sim is not built\n");
        return 1;
    }
    constexpr int presses = 10;
    const double floorMs = longestStall(Meter::Virtual, false, presses);
    struct Case {
        const char* what;
        Meter kind;
        bool onMeterThread;
    };
    const Case cases[] = {
        {"a meter 400 ms late, exchanges on the window thread", Meter::Late, false},
        {"a meter 400 ms late, exchanges on the meter thread", Meter::Late, true},
        {"a silent meter, exchanges on the meter thread", Meter::Silent, true},
    };
    for (const Case& c : cases) {
        const double ms = longestStall(c.kind, c.onMeterThread, presses);
        const QString measured = ms < 0 ? QStringLiteral("no meter") : millis(ms, 0);
        // The ms >= 0 test keeps a failed set-up (-1) from passing as under 50; 49 passes and 50
        // is short.
        std::printf("RESULT|%s|< 50 ms|%s|%s|%s|-\n",
                    qPrintable(QStringLiteral("%1 function key presses, %2: window thread's longest stall "
                                              "(floor: the in-process virtual meter)")
                                   .arg(presses)
                                   .arg(QLatin1String(c.what))),
                    qPrintable(measured), ms >= 0 && ms < 50.0 ? "pass" : "short",
                    qPrintable(millis(floorMs, 0)));
        std::fflush(stdout);
    }
    return 0;
}
