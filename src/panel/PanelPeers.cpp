/*
 * Forwards panel requests to the display, view, operation and report code, with the AppContext as
 * the only link between them. The window pointers are read from it anew on every call and nothing
 * is cached here, so a window opened or closed between two calls is noticed. Setters for an absent
 * window do nothing and report nothing back.
 */
#include "panel/PanelPeers.h"

#include "acquisition/DisplayFanOut.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "app/OperationRoutines.h"
#include "core/AppContext.h"
#include "records/report/FormPreview.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

namespace PanelPeers {

namespace {
// The display is reached through its window, so the pointer should be used at once and not stored
// beyond the call. Null means there is no digital meter window.
NumericDisplay* primary(const AppContext& ctx)
{
    return ctx.digitalMeter ? ctx.digitalMeter->DigVM : nullptr;
}
NumericDisplay* secondary(const AppContext& ctx)
{
    return ctx.digitalMeter ? ctx.digitalMeter->DigSecondM : nullptr;
}
} // namespace

bool loadOperation(AppContext& ctx)
{
    // The capital L matters: it names the function from OperationRoutines.h, while the lower-case
    // spelling would make this function call itself.
    return LoadOperation(ctx);
}

void restoreSetting(AppContext& ctx)
{
    RestoreSetting(ctx);
}

QString primaryFormat(const AppContext& ctx)
{
    NumericDisplay* display = primary(ctx);
    // An empty result can mean that the window is absent as well as that the format is empty; the
    // caller cannot tell the two apart.
    return display ? display->format() : QString();
}

void setPrimaryFormat(AppContext& ctx, const QString& format)
{
    if (NumericDisplay* display = primary(ctx))
        display->setFormat(format);
}

void setSecondaryFormat(AppContext& ctx, const QString& format)
{
    if (NumericDisplay* display = secondary(ctx))
        display->setFormat(format);
}

void setSecondaryValue(AppContext& ctx, double value)
{
    if (NumericDisplay* display = secondary(ctx))
        display->setValue(value);
}

void setSecondaryColour(AppContext& ctx, const QColor& colour)
{
    if (NumericDisplay* display = secondary(ctx))
        display->setForeColor(colour);
}

void showValue(AppContext& ctx, const QString& valueText)
{
    // Hands over the whole context and makes no window check here, unlike the setters above.
    DisplayFanOut::ShowValue(ctx, valueText);
}

void changeBase(AppContext& ctx, double magnitude)
{
    DisplayFanOut::ChangeBase(ctx, magnitude);
}

void viewsChangeBase(AppContext& ctx, double range)
{
    // Each view gets its own copy: the analog meter may lower the value it is given.
    if (ctx.analogMeter) {
        double d = range;
        ctx.analogMeter->ChangeBase(d);
    }
    if (ctx.graph) {
        double d = range;
        ctx.graph->ChangeBase(d);
    }
}

void setViewsLimHigh(AppContext& ctx, const QString& analog, const QString& graph)
{
    // The views are tested separately, so either one gets its text when the other is not loaded.
    // Each has its own parameter because the two texts may differ.
    if (ctx.analogMeter)
        ctx.analogMeter->LimHigh.setText(analog);
    if (ctx.graph)
        ctx.graph->LimHigh.setText(graph);
}

void setViewsLimLow(AppContext& ctx, const QString& analog, const QString& graph)
{
    if (ctx.graph)
        ctx.graph->LimLow.setText(graph);
    if (ctx.analogMeter)
        ctx.analogMeter->LimLow.setText(analog);
}

void setViewsRel(AppContext& ctx, const QString& text)
{
    if (ctx.analogMeter)
        ctx.analogMeter->txtRel.setText(text);
    if (ctx.graph)
        ctx.graph->txtRel.setText(text);
}

void setGraphValueAxisCaption(AppContext& ctx, const QString& caption)
{
    if (ctx.graph)
        ctx.graph->setValueAxisCaption(caption);
}

void showPrintPreview(AppContext& ctx, QWidget* parent)
{
    Report::cmdPrint_Click(ctx, parent);
}

} // namespace PanelPeers
