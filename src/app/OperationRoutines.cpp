#include "app/OperationRoutines.h"

#include "common/TextRules.h"
#include "core/AppContext.h"
#include "core/OperationFile.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "records/data/RecordStore.h"
#include "records/data/RecordsConfig.h"
#include "records/data/TraceRecovery.h"
#include "records/frmDataTable.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>

#include <utility>

void GatherOperation(AppContext& ctx)
{
    OperationSettings& s = ctx.operationSettings;
    if (ctx.frontPanel != nullptr) {
        s.iRangeCap = OperationSettings::storedRange(ctx.frontPanel->dRangeCap);
        s.iRangeCurr = OperationSettings::storedRange(ctx.frontPanel->dRangeCurr);
        s.iRangeOhm = OperationSettings::storedRange(ctx.frontPanel->dRangeOhm);
        s.iRangeVolt = OperationSettings::storedRange(ctx.frontPanel->dRangeVolt);
    }
    if (ctx.state != nullptr)
        s.sLastFunction = ctx.state->txtFunction->text();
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
    ctx.meterLink->call(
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
        });

    if (ctx.frontPanel != nullptr) {
        ctx.frontPanel->dRangeVolt = OperationSettings::rangeFromStored(s.iRangeVolt);
        ctx.frontPanel->dRangeCurr = OperationSettings::rangeFromStored(s.iRangeCurr);
        ctx.frontPanel->dRangeOhm = OperationSettings::rangeFromStored(s.iRangeOhm);
        ctx.frontPanel->dRangeCap = OperationSettings::rangeFromStored(s.iRangeCap);
        ctx.frontPanel->showRangeOptions();
    }

    if (ctx.dataTable != nullptr) {
        const QString interval = s.sInterval.value();
        if (!interval.isEmpty() && TextRules::numericValue(interval) != 0.0)
            ctx.dataTable->txtTimerSample->setText(interval);
        if (!ctx.dataTable->startUpTraceSettled)
            SettleStartUpTrace(ctx);
    }

    if (ctx.state != nullptr) {
        const auto [live, function] = ctx.meterLink->call([](clsQTV5710& meter) {
            const bool up = meter.SESR_PON();
            return std::pair{up, up ? meter.Func() : QString()};
        });
        ctx.state->showConnection(live);
        ctx.state->txtFunction->setText(function);
    }
}

namespace {

void clearTrace(AppContext& ctx)
{
    if (ctx.dataTable)
        ctx.dataTable->ClearData();
    if (ctx.graph)
        ctx.graph->ClearGraph();
    if (ctx.analogMeter)
        ctx.analogMeter->ClearData();
}

bool abandonConfirmed(AppContext& ctx)
{
    return ctx.messageBoxes.show(ctx.dataTable, QMessageBox::Question, QString(),
                                 QStringLiteral("Abandon record?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The kept trace becomes the current one: its span and units in the boxes, listed and drawn, and
// the next reading following its last sample.
void showKeptTrace(AppContext& ctx, const TraceRecovery::Unsaved& trace)
{
    frmDataTable* table = ctx.dataTable;
    const TraceRecordHeader header = TraceRecovery::header(trace, QDateTime());
    table->txtRecno.setText(QString());
    table->txtStartTime->setText(trace.first.recTime);
    table->txtEndTime->setText(trace.last.recTime);
    table->txtPUnit->setText(header.primaryUnit);
    table->txtSUnit->setText(header.secondUnit);
    table->ContinueTrace();
    if (ctx.graph)
        ctx.graph->ReDraw();
}

} // namespace

void SettleStartUpTrace(AppContext& ctx)
{
    frmDataTable* table = ctx.dataTable;
    if (table == nullptr)
        return;
    table->startUpTraceSettled = true;
    QSqlError error;
    const std::optional<TraceRecovery::Unsaved> trace = TraceRecovery::find(table->store, &error);
    if (!trace) {
        if (!error.isValid()) {
            table->ClearData(); // empty, or a saved record nobody changed
            return;
        }
        // Whatever the table holds may be unsaved: it is not deleted unseen.
        ctx.messageBoxes.warning(nullptr, QString(),
                                 QStringLiteral("The trace left in the database cannot be read (%1). It is "
                                                "kept there; nothing was cleared.")
                                     .arg(Database::errorText(error)));
        table->ContinueTrace();
        return;
    }

    if (ctx.messageBoxes.show(nullptr, QMessageBox::Question, QString(), TraceRecovery::question(*trace),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        // Into the store Load lists, when it answers (its connect time-out bounds the wait): a
        // record saved elsewhere would vanish from the user's view.
        const RecordsConfig config = RecordsConfig::load(ctx.iniFile());
        QString serverFailure;
        if (config.store != RecordsConfig::Store::Local) {
            const std::unique_ptr<RecordStore> records =
                makeRecordStore(config, Database::connectionName(ctx));
            TraceRecordHeader header = TraceRecovery::header(*trace, ctx.clock->now());
            if (records->saveRecord(header, &error)) {
                table->ClearData();
                return;
            }
            serverFailure = records->failureText(error);
            error = QSqlError();
        }
        bool cleared = false;
        if (const std::optional<TraceRecordHeader> kept =
                TraceRecovery::keep(table->store, *trace, ctx.clock->now(), &cleared, &error)) {
            if (!serverFailure.isEmpty())
                ctx.messageBoxes.warning(
                    nullptr, QString(),
                    QStringLiteral("%1\n\nThe unsaved trace was saved as record %2 in the local file %3 "
                                   "instead; Load lists the server's records only. To move it to the "
                                   "server once it answers, run: qtv5170 --move-records-to-server")
                        .arg(serverFailure)
                        .arg(kept->recNo)
                        .arg(QDir::toNativeSeparators(ctx.databaseFile())));
            // A clearing that failed after the save is tried again (and reported) here.
            table->ClearData();
            return;
        }
        ctx.messageBoxes.critical(nullptr, QString(),
                                  QStringLiteral("The unsaved trace could not be saved as a record (%1). "
                                                 "It is kept as the current trace.")
                                      .arg(Database::errorText(error)));
        showKeptTrace(ctx, *trace);
        return;
    }
    if (abandonConfirmed(ctx)) {
        table->ClearData();
        return;
    }
    showKeptTrace(ctx, *trace);
}

bool ClearTraceForLoad(AppContext& ctx)
{
    if (ctx.dataTable == nullptr)
        return false;
    // The trace is dealt with here: the settings applied after this never offer it as a start-up's.
    ctx.dataTable->startUpTraceSettled = true;
    if (ctx.bRunning)
        return false;
    QSqlError error;
    const bool unsaved = TraceRecovery::find(ctx.dataTable->store, &error).has_value() || error.isValid();
    if (unsaved && !abandonConfirmed(ctx))
        return false;
    clearTrace(ctx);
    ctx.LastReadTime = 0.0;
    return true;
}
