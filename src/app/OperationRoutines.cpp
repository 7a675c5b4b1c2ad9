#include "app/OperationRoutines.h"

#include "app/wiring/OperationWindows.h"
#include "common/TextRules.h"
#include "core/LinkAdvice.h"
#include "core/OperationFile.h"
#include "coreui/AppContext.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "records/RecordJobStart.h"
#include "records/data/Database.h"
#include "records/data/RecordStore.h"
#include "records/data/RecordsConfig.h"
#include "records/data/TraceRecovery.h"
#include "records/data/TraceStore.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>

#include <tuple>
#include <utility>

void GatherOperation(AppContext& ctx)
{
    OperationSettings& s = ctx.operationSettings;
    const OperationWindows windows(ctx);
    if (const auto ranges = windows.panelRanges()) {
        s.iRangeCap = OperationSettings::storedRange(ranges->cap);
        s.iRangeCurr = OperationSettings::storedRange(ranges->curr);
        s.iRangeOhm = OperationSettings::storedRange(ranges->ohm);
        s.iRangeVolt = OperationSettings::storedRange(ranges->volt);
    }
    if (const auto function = windows.statusFunction())
        s.sLastFunction = *function;
}

QString SaveOperation(AppContext& ctx)
{
    GatherOperation(ctx);
    if (ctx.demo)
        return {};
    QString error;
    if (!OperationFile::write(ctx.operationFile(), ctx.operationSettings, &error)) {
        error =
            QStringLiteral("Cannot save the operation settings to %1: %2").arg(ctx.operationFile(), error);
        qWarning("%s", qPrintable(error));
        return error;
    }
    return {};
}

bool LoadOperation(AppContext& ctx)
{
    if (!QFileInfo::exists(ctx.operationFile()))
        return false;
    QString error;
    if (!OperationFile::read(ctx.operationFile(), ctx.operationSettings, &error))
        qWarning("Cannot read the operation settings from %s: %s", qPrintable(ctx.operationFile()),
                 qPrintable(error));
    RestoreSetting(ctx);
    return true;
}

void RestoreSetting(AppContext& ctx)
{
    const OperationSettings& s = ctx.operationSettings;
    QStringList steps = connectionSteps(s);
    // The demo talks to the virtual meter behind the GPIB object, whatever the record chose.
    if (ctx.demo)
        steps = QStringList{QStringLiteral("GPIB")};
    // The connection is made where the driver lives; the windows go on (and show) meanwhile, and
    // the status bar tells the link once the meter has answered. What is asked after this (the
    // first activation's key) comes after it.
    ctx.meterLink->ask(
        [port = s.iComPort, baud = s.iBaudRate, address = s.iGPIBAddr, steps](clsQTV5710& meter) {
            auto* serial = qobject_cast<SerialIo*>(meter.CWSerial1);
            auto* gpib = qobject_cast<GpibIo*>(meter.CWGPIB1);
            if (serial != nullptr && port > 0)
                serial->setPortNumber(port);
            if (serial != nullptr && baud > 0)
                serial->setBaudRate(baud);
            if (gpib != nullptr && address > 0)
                gpib->setPrimaryAddress(address);
            QString previous;
            for (const QString& method : steps) {
                if (method != previous)
                    meter.setConnectMethod(method);
                previous = method;
            }
        },
        QCoreApplication::instance(), [] {});

    OperationWindows windows(ctx);
    windows.setPanelRanges(
        {OperationSettings::rangeFromStored(s.iRangeVolt), OperationSettings::rangeFromStored(s.iRangeCurr),
         OperationSettings::rangeFromStored(s.iRangeOhm), OperationSettings::rangeFromStored(s.iRangeCap)});

    if (windows.sampleTable() != nullptr) {
        const QString interval = s.sInterval.value();
        if (!interval.isEmpty() && TextRules::numericValue(interval) != 0.0)
            windows.setSampleInterval(interval);
        if (!windows.traceSettled())
            SettleStartUpTrace(ctx);
    }

    if (windows.hasStatusBar()) {
        const CoreContext& core = ctx;
        ctx.meterLink->ask(
            [&core](clsQTV5710& meter) {
                const bool up = meter.SESR_PON();
                return std::tuple{up, up ? meter.Func() : QString(),
                                  up ? QString() : LinkAdvice::explain(core)};
            },
            QCoreApplication::instance(),
            [&ctx](const std::tuple<bool, QString, QString>& answer) {
                const auto& [live, function, advice] = answer;
                if (!live)
                    ctx.linkAdviceShown = advice;
                OperationWindows(ctx).showStatusLink(live, function);
            });
    }
}

namespace {

bool abandonConfirmed(AppContext& ctx)
{
    return ctx.messageBoxes.show(OperationWindows(ctx).sampleTable(), QMessageBox::Question, QString(),
                                 QStringLiteral("Abandon record?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The kept trace becomes the current one: its span and units in the boxes, listed and drawn, and
// the next reading following its last sample.
void showKeptTrace(AppContext& ctx, const TraceRecovery::Unsaved& trace)
{
    const TraceRecordHeader header = TraceRecovery::header(trace, QDateTime());
    OperationWindows(ctx).showKeptTrace(trace.first.recTime, trace.last.recTime, header.primaryUnit,
                                        header.secondUnit);
}

} // namespace

namespace {

// What the start-up check found, handed from the worker with its result.
struct StartUpFound {
    std::optional<TraceRecovery::Unsaved> trace;
    QSqlError error;
    bool empty = false; // the table held no sample when it was checked
};

// Where the start-up's save kept the trace: the server, or the local file after the server failed.
struct KeptTrace {
    QString serverFailure; // why the records server did not take it
    qint64 localRecNo = 0; // the record in the local file, when it went there
};

void keptAsRecord(AppContext& ctx, const TraceRecovery::Unsaved& trace, const RecordJobResult& result)
{
    OperationWindows windows(ctx);
    TraceStore* store = windows.traceStore();
    if (store == nullptr)
        return;
    if (result.ok()) {
        const auto* kept = std::any_cast<KeptTrace>(&result.value);
        if (kept != nullptr && !kept->serverFailure.isEmpty())
            ctx.messageBoxes.warning(
                nullptr, QString(),
                QStringLiteral("%1\n\nThe unsaved trace was saved as record %2 in the local "
                               "file %3 instead; Load lists the server's records only. To "
                               "move it to the server once it answers, run: qtv5170 "
                               "--move-records-to-server")
                    .arg(kept->serverFailure)
                    .arg(kept->localRecNo)
                    .arg(QDir::toNativeSeparators(ctx.databaseFile())));
        // The worker cleared its copy of the table; this clears (or retries, and reports) here.
        store->replacedElsewhere();
        windows.clearTable();
        return;
    }
    ctx.messageBoxes.critical(nullptr, QString(),
                              QStringLiteral("The unsaved trace could not be saved as a record (%1). "
                                             "It is kept as the current trace.")
                                  .arg(result.error));
    showKeptTrace(ctx, trace);
}

void askAboutStartUpTrace(AppContext& ctx, const StartUpFound& found)
{
    OperationWindows windows(ctx);
    QWidget* table = windows.sampleTable();
    TraceStore* tableStore = windows.traceStore();
    if (table == nullptr || tableStore == nullptr)
        return;
    if (!found.trace) {
        // Rows that came after the check found the table empty were never checked: kept, not
        // deleted unseen.
        QSqlError now;
        if (!found.error.isValid() && found.empty && (tableStore->first(&now) || now.isValid())) {
            windows.continueTrace();
            return;
        }
        if (!found.error.isValid()) {
            windows.clearTable(); // empty, or a saved record nobody changed
            return;
        }
        // Whatever the table holds may be unsaved: it is not deleted unseen.
        ctx.messageBoxes.warning(nullptr, QString(),
                                 QStringLiteral("The trace left in the database cannot be read (%1). It is "
                                                "kept there; nothing was cleared.")
                                     .arg(Database::errorText(found.error)));
        windows.continueTrace();
        return;
    }
    const TraceRecovery::Unsaved trace = *found.trace;
    if (ctx.messageBoxes.show(nullptr, QMessageBox::Question, QString(), TraceRecovery::question(trace),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        const QDateTime when = ctx.clock->now();
        const QString file = jobDatabaseFile(ctx);
        const RecordsConfig config = RecordsConfig::load(ctx.iniFile());
        // Not cancellable: the user asked for the save, and a month of samples is what is kept.
        const bool started = startRecordJob(
            ctx, table, QStringLiteral("Saving the unsaved trace as a record"), false,
            [file, config, trace, when](RecordJobContext& job) {
                QString why;
                const QString local = job.localConnection(file, &why);
                if (local.isEmpty())
                    return RecordJobResult::failed(why);
                const CopySteps steps{[&job](qint64 done, qint64 total) { job.progress(done, total); }, {}};
                KeptTrace kept;
                QSqlError error;
                // Into the store Load lists, when it answers (its connect time-out bounds the
                // wait): a record saved elsewhere would vanish from the user's view.
                if (config.store != RecordsConfig::Store::Local) {
                    const std::unique_ptr<RecordStore> records =
                        makeRecordStore(config, local, job.serverConnection());
                    records->setProgress(steps.progress);
                    TraceRecordHeader header = TraceRecovery::header(trace, when);
                    if (records->saveRecord(header, &error)) {
                        RecordJobResult result;
                        result.value = kept;
                        return result;
                    }
                    kept.serverFailure = records->failureText(error);
                    error = QSqlError();
                }
                TraceStore store(local);
                const std::optional<TraceRecordHeader> header =
                    TraceRecovery::keep(store, trace, when, nullptr, &error, &steps);
                if (!header)
                    return RecordJobResult::failed(Database::errorText(error));
                kept.localRecNo = header->recNo;
                RecordJobResult result;
                result.value = kept;
                return result;
            },
            [&ctx, trace](const RecordJobResult& result) { keptAsRecord(ctx, trace, result); });
        if (!started)
            showKeptTrace(ctx, trace);
        return;
    }
    if (abandonConfirmed(ctx)) {
        windows.clearTable();
        return;
    }
    showKeptTrace(ctx, trace);
}

// The job that looks in the working table of file for a trace that no saved record holds, and
// tells whether the table is empty.
RecordJob findTraceJob(const QString& file)
{
    return [file](RecordJobContext& job) {
        QString why;
        const QString local = job.localConnection(file, &why);
        StartUpFound found;
        if (local.isEmpty()) {
            found.error = QSqlError(QString(), why, QSqlError::ConnectionError);
        } else {
            const TraceStore store(local);
            found.trace = TraceRecovery::find(store, &found.error);
            QSqlError e;
            found.empty = !found.trace && !found.error.isValid() && !store.first(&e) && !e.isValid();
        }
        RecordJobResult result;
        result.value = found;
        return result;
    };
}

} // namespace

void SettleStartUpTrace(AppContext& ctx)
{
    OperationWindows windows(ctx);
    QWidget* table = windows.sampleTable();
    if (table == nullptr)
        return;
    windows.markTraceSettled();
    // Comparing a month of samples with the records takes seconds: the window shows first, and
    // the question comes once the worker has the answer.
    const bool started =
        startRecordJob(ctx, table, QStringLiteral("Checking the trace left in the database"), false,
                       findTraceJob(jobDatabaseFile(ctx)), [&ctx](const RecordJobResult& result) {
                           if (result.value.has_value())
                               askAboutStartUpTrace(ctx, std::any_cast<StartUpFound>(result.value));
                       });
    if (!started)
        OperationWindows(ctx).continueTrace(); // nothing is cleared unseen
}

void ClearTraceForLoad(AppContext& ctx, std::function<void(bool cleared)> then)
{
    auto finish = [then](bool cleared) {
        if (then)
            then(cleared);
    };
    OperationWindows windows(ctx);
    QWidget* table = windows.sampleTable();
    TraceStore* store = windows.traceStore();
    if (table == nullptr || store == nullptr) {
        finish(false);
        return;
    }
    // The trace is dealt with here: the settings applied after this never offer it as a start-up's.
    windows.markTraceSettled();
    if (ctx.bRunning) {
        finish(false);
        return;
    }
    auto clearIfConfirmed = [&ctx](bool unsaved) {
        if (unsaved && !abandonConfirmed(ctx))
            return false;
        OperationWindows(ctx).clearTrace();
        ctx.LastReadTime = 0.0;
        return true;
    };
    // An empty trace (or old rows already given up) needs no check; one end of the key tells.
    QSqlError error;
    const bool empty = store->clearPending() || (!store->first(&error) && !error.isValid());
    if (empty) {
        finish(clearIfConfirmed(false));
        return;
    }
    // Whether the samples are a saved record is a comparison with the records: a job.
    const bool started = startRecordJob(
        ctx, table, QStringLiteral("Checking the trace"), false, findTraceJob(jobDatabaseFile(ctx)),
        [finish, clearIfConfirmed](const RecordJobResult& result) {
            const auto* found = std::any_cast<StartUpFound>(&result.value);
            finish(clearIfConfirmed(found == nullptr || found->trace.has_value() || found->error.isValid()));
        });
    if (!started)
        finish(false);
}
