#pragma once

#include "records/report/PreviewTrace.h"
#include "records/report/ReportPage.h"

#include <QDialog>
#include <QPrinter>

#include <array>
#include <functional>
#include <memory>
#include <optional>

struct AppContext;
class QCustomPlot;
class QLabel;
class QPushButton;
class QScrollArea;
class ReportLinks;

// What the preview reads from the other windows when it loads; gathered by one function, so the
// preview (and its page) can be built in a test without those windows.
struct PreviewSources {
    bool showGraph = true;      // the front panel's "Graph" box
    bool showData = true;       // the front panel's "Data" box
    Report::TraceLimits limits; // the trend graph's LimHigh, LimLow, txtRel
    // The trend graph's axis ranges (x in seconds); unset without a trend graph.
    bool haveAxes = false;
    double valueLower = -0.5;
    double valueUpper = 0.5;
    double timeLower = 0;
    double timeUpper = 100;
    // The sample table's labelData(0) to (3) captions and texts.
    std::array<QString, 4> labelData{QStringLiteral("Start Time:"), QStringLiteral("MEMO"),
                                     QStringLiteral("End Time:"), QStringLiteral("Match:")};
    QString memo;            // txtDataDesc
    QString startTime;       // txtStartTime
    QString endTime;         // txtEndTime
    QString filter;          // CmbSample's text
    Report::ReportGrid grid; // grdHelQuest, header row first
    // grid's rows after the header read through another connection (a record job's), when the
    // table can give them so: called with the connection on the thread that reads them.
    std::function<std::function<QStringList(qsizetype)>(const QString&)> gridRowsOn;
    // The table room (twips) grid.layout was fitted to, when it was fitted beforehand.
    double fittedRoom = 0;
};

// "Print Preview": the report page on screen, and its print key.
class FormPreview : public QDialog {
    Q_OBJECT

public:
    // Reads its sources from the other windows through links, once, as it loads.
    FormPreview(AppContext& ctx, const ReportLinks& links, QWidget* parent = nullptr);
    FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent = nullptr);
    // With its trace read already (on the record-job worker): it opens without reading it again.
    FormPreview(AppContext& ctx, PreviewSources sources, Report::PreviewTrace read,
                QWidget* parent = nullptr);
    ~FormPreview() override;

    std::array<QLabel*, Report::labelCount> Label1{};
    QLabel* Image1 = nullptr;
    QCustomPlot* CWGraph1 = nullptr; // hidden: drawn, then its picture goes into Image1
    QPushButton* SSCommand1 = nullptr;

    // Rebuild and clear the preview's own trace and graph.
    void ReDraw();
    void ClearGraph();

    // The print key: printer dialog, then PrintOut; a cancel or a failure is shown as
    // "Error happen cause by <number>:<text>".
    void SSCommand1_Click();
    // Sends the page to printer(). False, with the reason in *error, when it could not.
    bool PrintOut(QString* error = nullptr);
    // The pages the report needs on the printer chosen (estimated beyond the third page);
    // fittedHere: the preview's column fit is for the printer's page as it stands.
    int pagesNeeded(bool fittedHere = false) const;
    // The pages the last PrintOut made.
    int pagesPrinted() const { return pagesPrinted_; }

    // The printer PrintOut uses. Without an installed printer it writes a PDF file.
    QPrinter& printer() { return *printer_; }
    // Asks for the printer (and its settings); false when cancelled. Unset: the print dialog.
    std::function<bool(QPrinter&)> choosePrinter;

    // The page as it stands: the labels shown, their captions, the picture and the table.
    Report::ReportData reportData() const;
    const Report::PreviewTrace& trace() const { return trace_; }
    const PreviewSources& sources() const { return sources_; }

    // The page's zoom: 1 is its design size; 0.5 to 3.
    QPushButton* cmdZoomOut = nullptr;
    QPushButton* cmdZoomIn = nullptr;
    QLabel* lblPages = nullptr; // the pages the report needs on the printer
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    QWidget* page() const { return page_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent,
                std::optional<Report::PreviewTrace> read);
    void buildControls();
    void load();
    // The report's title (the header label, else the window's) and the program that made it.
    QString documentTitle() const;
    static QString documentCreator();
    // A label's accessible name is its caption; what it shows is its description.
    void describeLabels();
    void paintTable();
    // The preview's column fit is for the printer's page as it stands now.
    bool fitHolds() const;

    AppContext& ctx_;
    PreviewSources sources_;
    Report::PreviewTrace trace_;
    std::optional<Report::PreviewTrace> read_; // read beforehand; used by the first ReDraw
    std::unique_ptr<QPrinter> printer_;
    int pagesPrinted_ = 0;
    QWidget* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    double zoom_ = 1.0;
    bool summaryOnly_ = false; // this print leaves the sample table out
    double fitRoom_ = -1;      // the table's room the preview's column fit is for
};

namespace Report {
// The front panel's Print key: a new preview, shown modally. A long trace is read as a record job
// first (with its progress and Cancel, the window going on); the preview opens once it is read,
// and not at all when cancelled.
void cmdPrint_Click(AppContext& ctx, const ReportLinks& links, QWidget* parent = nullptr);
// The same with the sources given.
void showPreview(AppContext& ctx, const ReportLinks& links, PreviewSources sources,
                 QWidget* parent = nullptr);
// From this many samples on, the preview's trace is read as a record job.
inline constexpr qint64 backgroundPreviewSamples = 200000;
// The points across the preview's picture, the curve thinned to four times as many at most.
int pictureColumns();
} // namespace Report
