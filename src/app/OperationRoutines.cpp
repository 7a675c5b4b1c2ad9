#include "app/OperationRoutines.h"

#include "common/TextRules.h"
#include "core/AppContext.h"
#include "core/OperationFile.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/frmDataTable.h"

#include <QColor>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>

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

void LoadOperation(AppContext& ctx)
{
    if (!QFileInfo::exists(ctx.operationFile()))
        return;
    QString error;
    if (!OperationFile::read(ctx.operationFile(), ctx.operationSettings, &error))
        qWarning("Cannot read the operation settings from %s: %s", qPrintable(ctx.operationFile()),
                 qPrintable(error));
    RestoreSetting(ctx);
}

void RestoreSetting(AppContext& ctx)
{
    const OperationSettings& s = ctx.operationSettings;
    auto* serial = qobject_cast<SerialIo*>(ctx.Meter.CWSerial1);
    auto* gpib = qobject_cast<GpibIo*>(ctx.Meter.CWGPIB1);
    if (serial != nullptr && s.iComPort > 0)
        serial->setPortNumber(s.iComPort);
    if (serial != nullptr && s.iBaudRate > 0)
        serial->setBaudRate(s.iBaudRate);
    if (gpib != nullptr && s.iGPIBAddr > 0)
        gpib->setPrimaryAddress(s.iGPIBAddr);

    QStringList steps = connectionSteps(s);
    // The demo talks to the virtual meter behind the GPIB object, whatever the record chose.
    if (ctx.demo)
        steps = QStringList{QStringLiteral("GPIB")};
    for (const QString& method : steps)
        ctx.Meter.setConnectMethod(method);

    if (ctx.frontPanel != nullptr) {
        ctx.frontPanel->dRangeVolt = OperationSettings::rangeFromStored(s.iRangeVolt);
        ctx.frontPanel->dRangeCurr = OperationSettings::rangeFromStored(s.iRangeCurr);
        ctx.frontPanel->dRangeOhm = OperationSettings::rangeFromStored(s.iRangeOhm);
        ctx.frontPanel->dRangeCap = OperationSettings::rangeFromStored(s.iRangeCap);
    }

    if (ctx.dataTable != nullptr) {
        const QString interval = s.sInterval.value();
        if (!interval.isEmpty() && TextRules::numericValue(interval) != 0.0)
            ctx.dataTable->txtTimerSample->setText(interval);
        ctx.dataTable->ClearData();
    }

    if (ctx.state != nullptr) {
        const bool live = ctx.Meter.SESR_PON();
        ctx.state->showConnection(live);
        ctx.state->txtFunction->setText(live ? ctx.Meter.Func() : QString());
    }
}
