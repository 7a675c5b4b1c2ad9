/*
 * Turns the callbacks of a sampling run into changes of the loaded windows. Most calls write
 * straight into a widget, but storing and plotting are tied together: storeSample or recorded
 * leaves its outcome in lastStored_, and the following graph call uses it to decide whether to
 * plot. For each reading the storing call therefore has to come before graph. In the same way
 * linkAdvice must come before communicationError, which shows the text kept from it.
 */
#include "app/wiring/WindowReceivers.h"

#include "acquisition/DisplayFanOut.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/frmDataTable.h"
#include "telemetry/BenchTelemetry.h"
#include "views/CaptionPanel.h"
#include "views/MeterDial.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPalette>

#include <utility>

namespace {

// The run's results written into the loaded windows; a window not loaded is skipped.
class WindowReceivers final : public RunReceivers {
public:
    WindowReceivers(AppContext& ctx, QAbstractButton* startKey)
        : ctx_(ctx)
        , startKey_(startKey)
    {
    }

    void startKey(bool running) override
    {
        // The windows' copy of the run's flag (the run keeps its own beside the meter).
        ctx_.bRunning = running;
        if (startKey_)
            showStartKey(*startKey_, running);
    }
    // No test for a missing key is needed here, since showBusy accepts null.
    void busy(bool on) override { showBusy(startKey_, on); }

    void connection(bool live) override
    {
        if (ctx_.state)
            ctx_.state->showConnection(live);
        if (ctx_.telemetry)
            ctx_.telemetry->link(live);
    }
    void linkAdvice(const QString& text) override { ctx_.linkAdviceShown = text; }
    void communicationError() override
    {
        // The fixed text first; then the device, the system's reason and what to do.
        ctx_.messageBoxes.warning(ctx_.frontPanel, QStringLiteral("Warning"),
                                  QStringLiteral("Communication Error!\n\n") + ctx_.linkAdviceShown);
    }
    void timeDisplay(const QDateTime& now) override
    {
        if (ctx_.frontPanel)
            ctx_.frontPanel->setTimeDisplayValue(now);
    }
    void changeBase(double peakMagnitude) override { DisplayFanOut::ChangeBase(ctx_, peakMagnitude); }
    void primaryDisplay(double value) override
    {
        if (ctx_.digitalMeter && ctx_.digitalMeter->DigVM)
            ctx_.digitalMeter->DigVM->setValue(value);
    }
    void secondaryDisplay(const QString& text) override
    {
        if (ctx_.digitalMeter && ctx_.digitalMeter->DigSecondM)
            ctx_.digitalMeter->DigSecondM->setValue(text);
    }
    void readingTaken(const ReadingFacts& facts) override
    {
        // The time goes to the context even when no table is loaded; the full facts are kept only
        // by the table.
        ctx_.LastReadTime = facts.readTime;
        if (ctx_.dataTable)
            ctx_.dataTable->ReadFacts = facts;
    }
    void storeSample(double primary, std::optional<double> second) override
    {
        // Without a table lastStored_ is left as it is. It starts true and graph sets it back to
        // true, so readings can still be plotted when there is nothing to store them.
        if (!ctx_.dataTable)
            return;
        // AppendData takes no arguments: the reading is handed over through these two members, so
        // both must be set before the call. An empty second replaces the value left by the reading
        // before.
        ctx_.dataTable->ReadValue = primary;
        ctx_.dataTable->ReadValueSecond = second;
        // A reading whose storing drew the graph again from the store is on it already.
        lastStored_ = ctx_.dataTable->AppendData() && !ctx_.dataTable->graphRedrawn;
    }
    void recorded(const Reading& reading, const SampleStoring::Recorded& recorded) override
    {
        if (!ctx_.dataTable)
            return;
        // The order of the operands matters: graphRedrawn is looked at only after takeRecorded has
        // run and returned true.
        lastStored_ = ctx_.dataTable->takeRecorded(reading, recorded) && !ctx_.dataTable->graphRedrawn;
    }
    void analogMeter(const QString& valueText) override
    {
        if (ctx_.analogMeter) {
            ctx_.analogMeter->Value.setText(valueText);
            // The same reading as before DEAD changes no text, yet is current again.
            ctx_.analogMeter->CWKnob1->setNeedleCurrent(true);
        }
    }
    // std::exchange reads the flag and sets it back to true in one step, so a refused reading
    // suppresses one plot only: after a false, this call returns early and the next one plots,
    // unless another storing call clears the flag again. With no graph loaded the exchange is not
    // reached and the flag stays as it was.
    void graph(const QString& valueText) override
    {
        // The trend is the stored trace: a reading the table could not store is not plotted here
        // (the table's storing plots it as waiting, the status bar says "NOT STORED").
        if (!ctx_.graph || !std::exchange(lastStored_, true))
            return;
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
        if (ctx_.telemetry)
            ctx_.telemetry->running(true);
        if (!ctx_.dataTable)
            return;
        if (ctx_.dataTable->txtTimerSample)
            ctx_.dataTable->txtTimerSample->setText(timerSample);
        // Only an empty field is filled, while runStopped overwrites the end time at each stop.
        // Runs from 10:00 to 10:05 and from 10:10 to 10:15 thus show 10:00 and 10:15, unless the
        // start field is cleared between them.
        if (ctx_.dataTable->txtStartTime && ctx_.dataTable->txtStartTime->text().isEmpty())
            ctx_.dataTable->txtStartTime->setText(startTime);
    }
    void runStopped(const QString& endTime) override
    {
        if (ctx_.telemetry)
            ctx_.telemetry->running(false);
        if (ctx_.dataTable && ctx_.dataTable->txtEndTime)
            ctx_.dataTable->txtEndTime->setText(endTime);
        if (ctx_.graph)
            ctx_.graph->ReDraw();
    }

private:
    AppContext& ctx_;
    // Not owned and may be null; when given, the key must outlive this object.
    QAbstractButton* startKey_;
    bool lastStored_ = true;
};

} // namespace

std::unique_ptr<RunReceivers> windowReceivers(AppContext& ctx, QAbstractButton* startKey)
{
    return std::make_unique<WindowReceivers>(ctx, startKey);
}

void showStartKey(QAbstractButton& key, bool running)
{
    key.setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    // Read back from the key, so the caption has to be set first.
    key.setAccessibleName(key.text());
    key.setToolTip(running ? QStringLiteral("Stop To Show Trace") : QStringLiteral("Start To Show Trace"));
    // A copy is changed and set back, because palette() returns a const reference. Green stands
    // for running, red for stopped.
    QPalette palette = key.palette();
    FixedColours::setBackground(palette, QPalette::Button, running ? QColor(0, 255, 0) : QColor(255, 0, 0));
    key.setPalette(palette);
    key.setAutoFillBackground(true);
}

// Calls do not nest: a single false removes the cursor however many times true was passed.
// unsetCursor returns the key to its parent's cursor instead of forcing an arrow.
void showBusy(QAbstractButton* key, bool on)
{
    if (!key)
        return;
    if (on)
        key->setCursor(Qt::WaitCursor);
    else
        key->unsetCursor();
}
