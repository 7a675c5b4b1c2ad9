/*
 * Implements the front panel's PanelLinks interface on top of the AppContext, so that the panel
 * can reach displays, views, records and the quit step without knowing those windows. Calls are
 * forwarded either to a free routine that takes the whole context or to the one window concerned,
 * looked up at that moment. The limit setters do more than forward: they also leave the accepted
 * limits in the context, from where the record side reads them when it classifies samples.
 */
#include "panel/PanelLinks.h"

#include "acquisition/DisplayFanOut.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "app/OperationRoutines.h"
#include "app/QuitStep.h"
#include "app/mdiMain.h"
#include "app/wiring/WindowLinks.h"
#include "app/wiring/WindowReceivers.h"
#include "common/TextRules.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "records/RecordsLinks.h"
#include "records/TraceRecordFrame.h"
#include "records/frmDataTable.h"
#include "records/report/FormPreview.h"
#include "records/report/ReportLinks.h"
#include "records/report/Snapshot.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QDir>

namespace {

// The limit the graph draws for this text, which the samples are then classified against.
std::optional<double> drawnLimit(const QString& graph)
{
    // Text that is not a number gives no limit at all rather than 0, because 0 would be a real
    // limit to classify against. A text of 5 gives the limit 5.0.
    if (!TextRules::isNumber(graph))
        return std::nullopt;
    return TextRules::numericValue(graph);
}

// Holds only a reference to the context, which must therefore outlive this object.
class ContextPanelLinks final : public PanelLinks {
public:
    explicit ContextPanelLinks(AppContext& ctx)
        : ctx_(ctx)
    {
    }

    bool loadOperation() override { return LoadOperation(ctx_); }
    void restoreSetting() override { RestoreSetting(ctx_); }

    QString primaryFormat() const override
    {
        NumericDisplay* display = primary();
        // An empty format is also the answer when there is no primary display, so a caller cannot
        // tell the two apart.
        return display ? display->format() : QString();
    }
    void setPrimaryFormat(const QString& format) override
    {
        if (NumericDisplay* display = primary())
            display->setFormat(format);
    }
    void setSecondaryFormat(const QString& format) override
    {
        if (NumericDisplay* display = secondary())
            display->setFormat(format);
    }
    void setSecondaryValue(double value) override
    {
        if (NumericDisplay* display = secondary())
            display->setValue(value);
    }
    void showNoReading() override
    {
        if (ctx_.digitalMeter) {
            // The meter window can exist while one of its displays is still null, hence the test
            // inside the loop.
            for (NumericDisplay* display : {ctx_.digitalMeter->DigVM, ctx_.digitalMeter->DigSecondM})
                if (display)
                    display->setNoReading();
        }
        // Stands outside the digital meter's block, so the needle view is told even when that
        // window is not loaded.
        if (ctx_.analogMeter)
            ctx_.analogMeter->showNoReading();
    }
    void setSecondaryColour(const QColor& colour) override
    {
        if (NumericDisplay* display = secondary())
            display->setForeColor(colour);
    }
    void showValue(const QString& valueText) override { DisplayFanOut::ShowValue(ctx_, valueText); }
    void changeBase(double magnitude) override { DisplayFanOut::ChangeBase(ctx_, magnitude); }

    void viewsChangeBase(double range) override
    {
        // Each view gets its own copy: the analog meter may lower the value it is given.
        if (ctx_.analogMeter) {
            double d = range;
            ctx_.analogMeter->ChangeBase(d);
        }
        if (ctx_.graph) {
            // Starts again from range: if the range is 20 and the analog meter lowered its copy to
            // 2, the graph still gets 20.
            double d = range;
            ctx_.graph->ChangeBase(d);
        }
    }
    void setViewsLimHigh(const QString& analog, const QString& graph) override
    {
        // The limit is taken from the graph's text, not the analog meter's, since the two may
        // differ. It must be stored before conditionsChanged(), because conditions() in the
        // records links reads it from the context; the other way round, the table could still be
        // given the old limit.
        ctx_.acceptedLimHigh = drawnLimit(graph);
        if (ctx_.dataTable)
            ctx_.dataTable->conditionsChanged();
        if (ctx_.analogMeter)
            ctx_.analogMeter->LimHigh.setText(analog);
        if (ctx_.graph)
            ctx_.graph->LimHigh.setText(graph);
    }
    void setViewsLimLow(const QString& analog, const QString& graph) override
    {
        // Same order as for the high limit. Each setter changes one side only, so between the two
        // calls the table sees the new limit on one side and the old one on the other.
        ctx_.acceptedLimLow = drawnLimit(graph);
        if (ctx_.dataTable)
            ctx_.dataTable->conditionsChanged();
        if (ctx_.graph)
            ctx_.graph->LimLow.setText(graph);
        if (ctx_.analogMeter)
            ctx_.analogMeter->LimLow.setText(analog);
    }
    void setViewsRel(const QString& text) override
    {
        if (ctx_.analogMeter)
            ctx_.analogMeter->txtRel.setText(text);
        if (ctx_.graph)
            ctx_.graph->txtRel.setText(text);
    }
    void setGraphValueAxisCaption(const QString& caption) override
    {
        if (ctx_.graph)
            ctx_.graph->setValueAxisCaption(caption);
    }

    void showPrintPreview(QWidget* parent) override
    {
        Report::cmdPrint_Click(ctx_, *makeReportLinks(ctx_), parent);
    }
    void shutter() override
    {
        const QString written = Snapshot::shoot(ctx_, ctx_.graph, ctx_.frontPanel);
        // An empty path means that no picture was written, and then nothing is announced.
        if (!written.isEmpty())
            ctx_.told(QStringLiteral("The graph was saved as %1.").arg(QDir::toNativeSeparators(written)));
    }
    // runQuitStep() is called with its default, a user being present, so a file that could not be
    // written is told in a box. The guard against a second run belongs to the main window; the
    // direct cmdQuit_Click() path does not pass through it.
    void quit() override
    {
        // Through the main window when there is one, so that the quit step runs once however the
        // program is left (the end of the event loop runs it too).
        if (ctx_.main)
            ctx_.main->runQuitStep();
        else
            cmdQuit_Click(ctx_);
    }

    std::unique_ptr<RunReceivers> runReceivers(QAbstractButton* startKey) override
    {
        return windowReceivers(ctx_, startKey);
    }

    RecordFrame makeRecordFrame(QWidget* panel, const QRect& listArea) override
    {
        auto* frame = new TraceRecordFrame(ctx_, makeRecordsLinks(ctx_), panel);
        frame->setListHost(panel, listArea);
        // Each call makes a new frame and points the context at it, so after a second call the
        // context knows the later one. The list host is set first, so the frame has its list area
        // by the time others can find it here.
        ctx_.traceRecords = frame;
        return {frame, frame->optSampleStyle[0]};
    }

private:
    // Null covers both a missing meter window and a missing display, which lets the callers above
    // test a single pointer.
    NumericDisplay* primary() const { return ctx_.digitalMeter ? ctx_.digitalMeter->DigVM : nullptr; }
    NumericDisplay* secondary() const { return ctx_.digitalMeter ? ctx_.digitalMeter->DigSecondM : nullptr; }

    AppContext& ctx_;
};

} // namespace

std::unique_ptr<PanelLinks> makePanelLinks(AppContext& ctx)
{
    return std::make_unique<ContextPanelLinks>(ctx);
}
