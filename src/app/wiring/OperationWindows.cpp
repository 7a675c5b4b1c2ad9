/*
 * Carries requests from the operation routines to the front panel, status bar, sample table, graph
 * and analog meter through the pointers in the shared AppContext. Nothing is cached, so a window
 * may be loaded or dropped between two calls. Steps that touch several windows start with the
 * table, whose contents the views follow.
 */
#include "app/wiring/OperationWindows.h"

#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/frmDataTable.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QLineEdit>

std::optional<OperationWindows::Ranges> OperationWindows::panelRanges() const
{
    const frmQTV5170* panel = ctx_.frontPanel;
    if (panel == nullptr)
        return std::nullopt;
    // The values are matched by position to volt, curr, ohm, cap. All four are doubles, so a
    // swapped pair would compile without a word.
    return Ranges{panel->dRangeVolt, panel->dRangeCurr, panel->dRangeOhm, panel->dRangeCap};
}

void OperationWindows::setPanelRanges(const Ranges& ranges)
{
    frmQTV5170* panel = ctx_.frontPanel;
    if (panel == nullptr)
        return;
    panel->dRangeVolt = ranges.volt;
    panel->dRangeCurr = ranges.curr;
    panel->dRangeOhm = ranges.ohm;
    panel->dRangeCap = ranges.cap;
    // Called after all four ranges are written, so the options are not selected from a mix of old
    // and new ones.
    panel->showRangeOptions();
}

bool OperationWindows::hasStatusBar() const
{
    return ctx_.state != nullptr;
}

std::optional<QString> OperationWindows::statusFunction() const
{
    if (ctx_.state == nullptr)
        return std::nullopt;
    return ctx_.state->txtFunction->text();
}

void OperationWindows::showStatusLink(bool live, const QString& function)
{
    if (ctx_.state == nullptr)
        return;
    ctx_.state->showConnection(live);
    ctx_.state->txtFunction->setText(function);
}

QWidget* OperationWindows::sampleTable() const
{
    return ctx_.dataTable;
}

TraceStore* OperationWindows::traceStore() const
{
    // Points into the table itself, so the pointer is good only while that window lives and must
    // not be deleted by the caller.
    return ctx_.dataTable != nullptr ? &ctx_.dataTable->store : nullptr;
}

bool OperationWindows::traceSettled() const
{
    // False has two meanings: the trace is not settled yet, or there is no table.
    return ctx_.dataTable != nullptr && ctx_.dataTable->startUpTraceSettled;
}

void OperationWindows::markTraceSettled()
{
    if (ctx_.dataTable != nullptr)
        ctx_.dataTable->startUpTraceSettled = true;
}

void OperationWindows::setSampleInterval(const QString& interval)
{
    if (ctx_.dataTable != nullptr)
        ctx_.dataTable->txtTimerSample->setText(interval);
}

void OperationWindows::clearTable()
{
    if (ctx_.dataTable != nullptr)
        ctx_.dataTable->ClearData();
}

void OperationWindows::continueTrace()
{
    if (ctx_.dataTable != nullptr)
        ctx_.dataTable->ContinueTrace();
}

void OperationWindows::clearTrace()
{
    if (ctx_.dataTable)
        ctx_.dataTable->ClearData();
    // Each view is tested on its own, so a missing graph does not keep the analog meter from being
    // cleared.
    if (ctx_.graph)
        ctx_.graph->ClearGraph();
    if (ctx_.analogMeter)
        ctx_.analogMeter->ClearData();
}

void OperationWindows::showKeptTrace(const QString& start, const QString& end, const QString& primaryUnit,
                                     const QString& secondUnit)
{
    frmDataTable* table = ctx_.dataTable;
    if (table == nullptr)
        return;
    // ContinueTrace() takes no arguments, so the record number, span and units are put in place
    // before it runs.
    table->txtRecno.setText(QString());
    table->txtStartTime->setText(start);
    table->txtEndTime->setText(end);
    table->txtPUnit->setText(primaryUnit);
    table->txtSUnit->setText(secondUnit);
    table->ContinueTrace();
    // Comes last, once the table has taken up the trace. Without a table the early return skips
    // this redraw too.
    if (ctx_.graph)
        ctx_.graph->ReDraw();
}
