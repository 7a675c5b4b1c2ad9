/*
 * Gives the recording code its way to the graph, analog meter, status bar, telemetry and meter
 * thread, each looked up in the AppContext when called and passed over when absent. The limits it
 * reports are those the panel's limit setters left in the context, which ties this class to the
 * panel links without a direct call.
 */
#include "records/RecordsLinks.h"

#include "acquisition/run/ThreadSampleStoringLink.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "telemetry/BenchTelemetry.h"
#include "views/CaptionPanel.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QLineEdit>

namespace {

class ContextRecordsLinks final : public RecordsLinks {
public:
    explicit ContextRecordsLinks(AppContext& ctx)
        : ctx_(ctx)
    {
    }

    SampleConditions conditions() const override
    {
        // The limits accepted (sent to the meter and drawn), not whatever the boxes hold now.
        SampleConditions c;
        c.limMax = ctx_.acceptedLimHigh;
        c.limMin = ctx_.acceptedLimLow;
        // Without the status bar or its box, the math text keeps the default of a fresh
        // SampleConditions.
        if (ctx_.state != nullptr && ctx_.state->txtMath)
            c.math = ctx_.state->txtMath->text();
        return c;
    }

    void redrawGraph() override
    {
        if (ctx_.graph)
            ctx_.graph->ReDraw();
    }
    void showOneSecondInterval() override
    {
        if (ctx_.graph && ctx_.graph->pnlIncrementTime)
            ctx_.graph->pnlIncrementTime->setText(QStringLiteral("間隔Time: 1sec"));
    }
    void clearViews() override
    {
        if (ctx_.graph)
            ctx_.graph->ClearGraph();
        if (ctx_.analogMeter)
            ctx_.analogMeter->ClearData();
    }
    QWidget* graphView() const override { return ctx_.graph; }
    void showStoring(const QString& problem, const QString& note, qint64 waiting) override
    {
        if (ctx_.state)
            ctx_.state->showStoring(problem, note, waiting);
    }

    void waitingPlotted(const QString& primary) override
    {
        if (ctx_.graph)
            ctx_.graph->ShowWaiting(primary);
    }
    void waitingGone(qsizetype count) override
    {
        if (ctx_.graph)
            ctx_.graph->waitingGone(count);
    }

    void readingOutcome(const SampleRecorder::Outcome& outcome) override
    {
        // The conditions are read when the outcome is reported, so they are the ones in force at
        // that moment.
        if (ctx_.telemetry)
            ctx_.telemetry->stored(outcome, conditions());
    }

    std::unique_ptr<SampleStoringLink> storingLink() override
    {
        // Null tells the caller that there is no link to the meter's thread. Here it is returned
        // silently; a link that fails to open also gives null, but logs the reason.
        if (ctx_.meterThread == nullptr)
            return nullptr;
        QString why;
        // The suffix keeps this connection's name apart from the window's own: a name of bench
        // becomes bench-meter.
        std::unique_ptr<SampleStoringLink> link = ThreadSampleStoringLink::open(
            *ctx_.meterThread, Database::connectionName(ctx_) + QStringLiteral("-meter"), &why);
        if (!link)
            qWarning("The samples are stored on the window's thread: %s", qPrintable(why));
        return link;
    }

private:
    AppContext& ctx_;
};

} // namespace

std::unique_ptr<RecordsLinks> makeRecordsLinks(AppContext& ctx)
{
    // The caller owns the result, and the context must outlive it.
    return std::make_unique<ContextRecordsLinks>(ctx);
}
