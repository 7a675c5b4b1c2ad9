/*
 * Copies what a report preview needs out of the loaded windows into one PreviewSources, and starts
 * record jobs for it. previewSources reads texts, check states and axis ranges at the moment of
 * the call, so later edits in the windows do not change a result already handed out. The body rows
 * of the grid are the exception: gridOf leaves them in the table's model, and they are read one at
 * a time through rowAt.
 */
#include "records/report/ReportLinks.h"

#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "coreui/Twips.h"
#include "panel/frmQTV5170.h"
#include "records/RecordJobStart.h"
#include "records/SampleTableModel.h"
#include "records/TraceRecordFrame.h"
#include "records/frmDataTable.h"
#include "views/frmGraphicRecord.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>

namespace {

// Only the header goes into rows; body rows are made by rowAt on request, so a long table is not
// copied up front. A view without a model gives a grid that has just the font set.
Report::ReportGrid gridOf(const QTableView& view)
{
    Report::ReportGrid grid;
    grid.font = view.font();
    const QAbstractItemModel* model = view.model();
    if (model == nullptr)
        return grid;
    const int columns = model->columnCount();
    QStringList header;
    for (int c = 0; c < columns; ++c) {
        const auto design = std::size(frmDataTable::columnWidthTwips);
        // A column with an entry in columnWidthTwips uses that width whatever the view shows; only
        // columns past the end of the array are measured on screen and converted.
        grid.widths.append(std::size_t(c) < design ? frmDataTable::columnWidthTwips[std::size_t(c)]
                                                   : Twips::fromPixels(view.columnWidth(c)));
        header.append(model->headerData(c, Qt::Horizontal).toString());
    }
    grid.rows.append(header);
    if (SampleTableModel::ColComment < columns)
        grid.wrapColumn = SampleTableModel::ColComment;
    // The preview is modal, so the table's model outlives it; QPointer all the same.
    const QPointer<const QAbstractItemModel> source(model);
    // The row count is taken once here, so rows added to the model afterwards are not counted.
    grid.extraRows = model->rowCount();
    grid.rowAt = [source, columns](qsizetype r) {
        QStringList cells;
        if (source == nullptr)
            return cells;
        cells.reserve(columns);
        // Row numbers handed to rowAt start at 1 because the header stands before them: r = 1
        // reads model row 0.
        for (int c = 0; c < columns; ++c)
            cells.append(source->index(int(r - 1), c).data().toString());
        return cells;
    };
    return grid;
}

class ContextReportLinks final : public ReportLinks {
public:
    explicit ContextReportLinks(AppContext& ctx)
        : ctx_(ctx)
    {
    }
    PreviewSources previewSources() const override;
    bool startJob(QWidget* parent, const QString& label, RecordJob job,
                  std::function<void(const RecordJobResult&)> done) const override
    {
        // With no recordJobs nothing is started and done is not called from here; the caller
        // learns it from the false.
        if (ctx_.recordJobs == nullptr)
            return false;
        startRecordJob(ctx_, parent, label, true, std::move(job), std::move(done));
        return true;
    }

private:
    AppContext& ctx_;
};

PreviewSources ContextReportLinks::previewSources() const
{
    const AppContext& ctx = ctx_;
    PreviewSources sources;
    if (ctx.traceRecords != nullptr) {
        const TraceRecordFrame& frame = *ctx.traceRecords;
        if (frame.chkShowStyle[0] != nullptr)
            sources.showGraph = frame.chkShowStyle[0]->isChecked();
        if (frame.chkShowStyle[1] != nullptr)
            sources.showData = frame.chkShowStyle[1]->isChecked();
    }
    if (ctx.graph != nullptr) {
        const frmGraphicRecord& graph = *ctx.graph;
        sources.limits = {graph.LimHigh.text(), graph.LimLow.text(), graph.txtRel.text()};
        if (graph.CWGraph1 != nullptr) {
            // Tells the reader that the four bounds below come from a real plot and are not just
            // defaults.
            sources.haveAxes = true;
            sources.valueLower = graph.CWGraph1->yAxis->range().lower;
            sources.valueUpper = graph.CWGraph1->yAxis->range().upper;
            sources.timeLower = graph.CWGraph1->xAxis->range().lower;
            sources.timeUpper = graph.CWGraph1->xAxis->range().upper;
        }
    }
    if (ctx.dataTable != nullptr) {
        const frmDataTable& table = *ctx.dataTable;
        // The bound is the size of the target array, so the table's labelData must have at least
        // as many entries.
        for (std::size_t k = 0; k < sources.labelData.size(); ++k) {
            if (table.labelData[k] != nullptr)
                sources.labelData[k] = table.labelData[k]->text();
        }
        if (table.txtDataDesc != nullptr)
            sources.memo = table.txtDataDesc->text();
        if (table.txtStartTime != nullptr)
            sources.startTime = table.txtStartTime->text();
        if (table.txtEndTime != nullptr)
            sources.endTime = table.txtEndTime->text();
        if (table.CmbSample != nullptr)
            sources.filter = table.CmbSample->currentText();
        if (table.grdHelQuest != nullptr) {
            sources.grid = gridOf(*table.grdHelQuest);
            // rowsElsewhere is asked only while the view shows the table's own model; with another
            // model set, the answer would not belong to the grid just read.
            if (table.model != nullptr && table.grdHelQuest->model() == table.model)
                sources.gridRowsOn = table.model->rowsElsewhere();
        }
    }
    return sources;
}

} // namespace

std::unique_ptr<ReportLinks> makeReportLinks(AppContext& ctx)
{
    return std::make_unique<ContextReportLinks>(ctx);
}
