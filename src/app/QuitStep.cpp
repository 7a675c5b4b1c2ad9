#include "app/QuitStep.h"

#include "acquisition/run/MeterThread.h"
#include "app/OperationRoutines.h"
#include "core/SafeWrite.h"
#include "coreui/AppContext.h"
#include "instrument/MeterIo.h"
#include "records/data/SampleStoring.h"
#include "records/frmDataTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QStringEncoder>

#include <exception>

namespace {

// The longest the quit step waits for the meter thread: a press with a silent meter takes a few
// seconds of time-outs.
constexpr int meterStopWaitMs = 15000;

} // namespace

namespace QuitStep {

bool writeExecutionLog(const QString& path, const QString& execLog)
{
    QStringEncoder encode(QStringConverter::System);
    QByteArray bytes = encode(execLog);
    bytes.append("\r\n");
    QSaveFile file(path);
    // A folder that lets us write the file but not create a temporary beside it still gets it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return SafeWrite::commit(file);
}

} // namespace QuitStep

void cmdQuit_Click(AppContext& ctx, const std::function<void()>& endProcess, bool userPresent)
{
    // Each step is tried even when the one before failed: a quit always ends the process.
    // SaveOperation writes nothing in a --demo run and reports a failed write by its result.
    QStringList failures;
    // The meter thread ends first: the exchange in flight and the presses asked before the quit run
    // out (each bounded by the meter's time-out), the run stops, the I/O objects close (a GPIB
    // meter goes back to local), and the readings it took are handed over before anything is
    // saved. The driver is this thread's again afterwards.
    // Samples still waiting for the database get a last try where they are kept; the rest go to a
    // file beside it.
    constexpr int lastTryMs = 3000;
    auto tried = std::make_shared<std::optional<SampleStoring::Ended>>();
    bool onMeterThread = false; // the table's samples were kept there
    bool meterEnded = false;    // and the thread ended: what it tried can be read
    if (ctx.meterThread && ctx.meterThread->running()) {
        onMeterThread = true;
        const auto lastTry = [tried, folder = ctx.appFolder, clock = ctx.clock](MeterSession& session) {
            if (session.storing)
                tried->emplace(session.storing->settle(lastTryMs, folder, [clock] { return clock->now(); }));
        };
        if (!ctx.meterThread->stop(lastTry, meterStopWaitMs))
            failures << QStringLiteral("The meter did not answer within %1 s; it was left as it was.")
                            .arg(meterStopWaitMs / 1000);
        else
            meterEnded = true;
        if (meterEnded)
            ctx.meterLink = &ctx.directLink;
    }
    if (ctx.dataTable) {
        const QString told = !onMeterThread         ? ctx.dataTable->settleWaiting(lastTryMs)
                             : meterEnded && *tried ? ctx.dataTable->tellSettled(**tried, lastTryMs)
                                                    : QString();
        if (!told.isEmpty()) {
            qWarning("%s", qPrintable(told));
            failures << told;
        }
    }
    try {
        const QString error = SaveOperation(ctx);
        if (!error.isEmpty())
            failures << error;
    } catch (const std::exception&) {
    }
    const QString execLog = ctx.meterLink->call([](clsQTV5710& meter) { return meter.ExecLog; });
    if (ctx.bTransmitLog && !QuitStep::writeExecutionLog(ctx.executionLogFile(), execLog)) {
        const QString error = QStringLiteral("Cannot write the execution log %1.")
                                  .arg(QDir::toNativeSeparators(ctx.executionLogFile()));
        qWarning("%s", qPrintable(error));
        failures << error;
    }
    if (userPresent && !failures.isEmpty())
        ctx.messageBoxes.warning(nullptr, QStringLiteral("Warning"),
                                 failures.join(QStringLiteral("\n\n")) +
                                     QStringLiteral("\n\nThe program ends all the same."));

    // Closing the I/O objects returns a GPIB meter to local.
    ctx.meterLink->call([](clsQTV5710& meter) {
        for (MeterIo* io : {meter.CWGPIB1, meter.CWSerial1}) {
            if (io && io->isOpen())
                io->close();
        }
    });

    if (endProcess)
        endProcess();
    else
        QCoreApplication::exit(0);
}
