/*
 * Carries what a sampling run reports to the windows held in the application context. Each
 * override looks its target up in the context at the moment of the call, so a window that appears
 * or goes during a run is picked up or skipped from the next report on. Readings reach the digital
 * and analog meters, the data table and the graph through separate calls, so one absent window
 * does not hold back the others.
 */
#include "acquisition/DisplayFanOut.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/SamplingRun.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "core/AppContext.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/frmDataTable.h"
#include "views/CaptionPanel.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QLineEdit>

namespace {

// The run's results written into the loaded windows; a window not loaded is skipped.
class WindowReceivers final : public RunReceivers {
public:
    explicit WindowReceivers(AppContext& ctx)
        : ctx_(ctx)
    {
    }

    void connection(bool live) override
    {
        if (ctx_.state)
            ctx_.state->showConnection(live);
    }
    void communicationError() override
    {
        ctx_.messageBoxes.warning(ctx_.frontPanel, QStringLiteral("Warning"),
                                  QStringLiteral("Communication Error!"));
    }
    void timeDisplay(const QDateTime& now) override
    {
        if (ctx_.frontPanel)
            ctx_.frontPanel->setTimeDisplayValue(now);
    }
    // Changes only the format; the reading itself arrives through primaryDisplay().
    void changeBase(double peakMagnitude) override { DisplayFanOut::ChangeBase(ctx_, peakMagnitude); }
    void primaryDisplay(double value) override
    {
        if (ctx_.digitalMeter && ctx_.digitalMeter->DigVM)
            ctx_.digitalMeter->DigVM->setValue(value);
    }
    void secondaryDisplay(const QString& text) override
    {
        // The text overload ignores what is neither a number nor an overload, so such a text
        // leaves the previous secondary reading in place.
        if (ctx_.digitalMeter && ctx_.digitalMeter->DigSecondM)
            ctx_.digitalMeter->DigSecondM->setValue(text);
    }
    void storeSample(double primary, std::optional<double> second) override
    {
        if (!ctx_.dataTable)
            return;
        // AppendData() takes no arguments, so both fields are set before it. An empty second
        // overwrites the one from the sample before, which would otherwise linger in the field.
        ctx_.dataTable->ReadValue = primary;
        ctx_.dataTable->ReadValueSecond = second;
        ctx_.dataTable->AppendData();
    }
    void analogMeter(const QString& valueText) override
    {
        if (ctx_.analogMeter)
            ctx_.analogMeter->Value.setText(valueText);
    }
    void graph(const QString& valueText) override
    {
        if (!ctx_.graph)
            return;
        // The text goes in first, since ShowGraph() is called without the value.
        ctx_.graph->Value.setText(valueText);
        ctx_.graph->ShowGraph();
    }
    void triggerInterval(const QString& text) override
    {
        if (ctx_.graph && ctx_.graph->pnlIncrementTime)
            ctx_.graph->pnlIncrementTime->setText(text);
    }
    void runStarted(const QString& timerSample, const QString& startTime) override
    {
        if (!ctx_.dataTable)
            return;
        if (ctx_.dataTable->txtTimerSample)
            ctx_.dataTable->txtTimerSample->setText(timerSample);
        // The start time is written only into an empty box, so a run started again keeps the first
        // start time, while the timer sample above is replaced at every start.
        if (ctx_.dataTable->txtStartTime && ctx_.dataTable->txtStartTime->text().isEmpty())
            ctx_.dataTable->txtStartTime->setText(startTime);
    }
    void runStopped(const QString& endTime) override
    {
        if (ctx_.dataTable && ctx_.dataTable->txtEndTime)
            ctx_.dataTable->txtEndTime->setText(endTime);
        // Redraws the graph at the end of the run, whether or not the data table is loaded.
        if (ctx_.graph)
            ctx_.graph->ReDraw();
    }

private:
    // Held by reference: the context must outlive the receivers made from it.
    AppContext& ctx_;
};

} // namespace

std::unique_ptr<RunReceivers> RunReceivers::windows(AppContext& ctx)
{
    return std::make_unique<WindowReceivers>(ctx);
}
