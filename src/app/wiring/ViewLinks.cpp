/*
 * Forwards the requests of the views to the other windows, looking each one up through AppContext
 * at the time of the call. No window pointer is kept here, so a change of those pointers takes
 * effect with the next call. When the target is absent, queries answer with an empty text or false
 * and commands do nothing.
 */
#include "views/ViewLinks.h"

#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/RecordJobStart.h"
#include "records/TraceRecordFrame.h"
#include "records/frmDataTable.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class ContextViewLinks final : public ViewLinks {
public:
    explicit ContextViewLinks(AppContext& ctx)
        : ctx_(ctx)
    {
    }

    bool startJob(const QString& label, RecordJob job,
                  std::function<void(const RecordJobResult&)> done) override
    {
        // One job at a time: while another runs, the caller draws by itself.
        if (ctx_.recordJobs == nullptr || ctx_.recordJobs->busy())
            return false;
        QWidget* parent = ctx_.graph;
        // The start can still be refused after the test above, so the answer of startRecordJob
        // itself is passed on.
        return startRecordJob(ctx_, parent, label, true, std::move(job), std::move(done));
    }

    QString statusUnit() const override { return ctx_.state ? ctx_.state->txtUnit->text() : QString(); }
    QString statusRange() const override { return ctx_.state ? ctx_.state->txtRange2->text() : QString(); }
    QString statusLimMax() const override { return ctx_.state ? ctx_.state->txtLimMax->text() : QString(); }
    QString statusLimMin() const override { return ctx_.state ? ctx_.state->txtLimMin->text() : QString(); }
    QString statusRel() const override { return ctx_.state ? ctx_.state->txtRel->text() : QString(); }

    bool continuousSampling() const override
    {
        const TraceRecordFrame* frame = traceFrame();
        return frame && frame->optSampleStyle[0] && frame->optSampleStyle[0]->isChecked();
    }

    // Clears the check box so that it agrees with the closed graph. A real change makes Qt emit
    // toggled, which runs whatever is connected to it; a box already clear is left alone.
    void graphClosed() override
    {
        TraceRecordFrame* frame = traceFrame();
        if (frame && frame->chkShowStyle[0] && frame->chkShowStyle[0]->isChecked())
            frame->chkShowStyle[0]->setChecked(false);
    }

    void echoValue(const QString& text) override
    {
        if (ctx_.analogMeter)
            ctx_.analogMeter->Value.setText(text);
        if (ctx_.frontPanel)
            ctx_.frontPanel->Value.setText(text);
    }

    void selectRow(int n) override
    {
        if (ctx_.dataTable)
            ctx_.dataTable->RowSelected(n);
    }
    QString rowDate(int n) const override { return ctx_.dataTable ? ctx_.dataTable->GetDate(n) : QString(); }
    QString rowValuePrimary(int n) const override
    {
        return ctx_.dataTable ? ctx_.dataTable->GetValuePrimary(n) : QString();
    }

private:
    TraceRecordFrame* traceFrame() const { return ctx_.traceRecords; }

    // Held by reference: the context must outlive the object that makeViewLinks returns.
    AppContext& ctx_;
};

} // namespace

std::unique_ptr<ViewLinks> makeViewLinks(AppContext& ctx)
{
    return std::make_unique<ContextViewLinks>(ctx);
}
