#pragma once

#include "records/report/PreviewTrace.h"
#include "records/report/ReportPage.h"

#include <QDialog>
#include <QPrinter>

#include <array>
#include <functional>
#include <memory>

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
};

// "Print Preview": the report page on screen, and its print key.
class FormPreview : public QDialog {
    Q_OBJECT

public:
    // Reads its sources from the other windows through links, once, as it loads.
    FormPreview(AppContext& ctx, const ReportLinks& links, QWidget* parent = nullptr);
    FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent = nullptr);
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
    void buildControls();
    void load();
    // The report's title (the header label, else the window's) and the program that made it.
    QString documentTitle() const;
    static QString documentCreator();
    // A label's accessible name is its caption; what it shows is its description.
    void describeLabels();
    void paintTable();

    AppContext& ctx_;
    PreviewSources sources_;
    Report::PreviewTrace trace_;
    std::unique_ptr<QPrinter> printer_;
    int pagesPrinted_ = 0;
    QWidget* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    double zoom_ = 1.0;
    bool summaryOnly_ = false; // this print leaves the sample table out
};

namespace Report {
// The front panel's Print key: a new preview, shown modally.
void cmdPrint_Click(AppContext& ctx, const ReportLinks& links, QWidget* parent = nullptr);
} // namespace Report
