/*
 * Shows a trace's report (statistics, graph picture, sample table) in a modal dialog and sends it
 * to a printer or a PDF file. The constructor builds the widgets, fills them from the given
 * sources, then sizes the page and counts the printed pages, in that order. Labels and picture are
 * widgets on the page, while the table is painted straight onto it by the Report routines;
 * reportData collects all of them again for counting and printing. The column fit is costly on a
 * long table, so painting, counting and printing share it as long as the page width it was made
 * for still holds. showPreview opens the dialog at once for a short trace and table, and otherwise
 * has a record job read the trace or fit the columns first and hands the result to the dialog.
 */
#include "records/report/FormPreview.h"

#include "common/TraceTimeText.h"
#include "core/OutputGuard.h"
#include "core/SafeWrite.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "coreui/Twips.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"
#include "records/report/ReportLinks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Draws nothing: the report's pages are laid out on it to count them.
class NullEngine : public QPaintEngine {
public:
    // A painter stays inactive on an engine whose begin fails, and the layout pass would then
    // measure nothing.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    Type type() const override { return User; }
};

// A page of the printer's size and resolution that keeps nothing.
class NullPage : public QPaintDevice {
public:
    // Copies size and resolution once, so text is measured at the printer's resolution and rows
    // break where they would on its paper.
    explicit NullPage(const QPaintDevice& like)
        : width_(like.width())
        , height_(like.height())
        , dpiX_(like.logicalDpiX())
        , dpiY_(like.logicalDpiY())
    {
    }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    // QPainter and the font metrics ask for these numbers; width and height are in device pixels.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return dpiX_;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return dpiY_;
        case PdmWidthMM:
            // 25.4 mm to the inch in whole numbers, rounded down: 9921 pixels at 1200 dpi give
            // 9921 * 254 / 12000 = 209 mm.
            return width_ * 254 / (10 * dpiX_);
        case PdmHeightMM:
            return height_ * 254 / (10 * dpiY_);
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 1 << 24;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio multiplied by its fixed scale; the plain ratio here is 1, so
            // the scale itself is the answer.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int width_;
    int height_;
    int dpiX_;
    int dpiY_;
    // Mutable because paintEngine() is const but must hand out a pointer that can be written
    // through.
    mutable NullEngine engine_;
};

// Where label k of the page goes, in twips. The statistics labels reach to the next column (or
// the window's edge, which the design width passes): at the design width a count of a million
// samples is cut to another number.
QRectF labelTwips(int k)
{
    const auto& elements = Report::labelElements();
    const Report::LabelElement& element = elements[std::size_t(k)];
    double width = element.twips.width();
    if (k >= 1 && k <= 6) {
        // The right edge is the design width rounded to whole pixels, as the page has it at zoom
        // 1, less a gap of 120 twips.
        double next = Twips::fromPixels(Twips::toPixels(9270)) - 120;
        // The nearest label to the right on the same row sets the limit. Rows are told apart by an
        // exactly equal top. With labels at 1000 and 4000 twips on one row, the first may reach
        // 3880 and becomes 2880 wide.
        for (const Report::LabelElement& other : elements) {
            if (other.twips.top() == element.twips.top() && other.twips.left() > element.twips.left())
                next = std::min(next, other.twips.left() - 120);
        }
        width = next - element.twips.left();
    }
    return QRectF(element.twips.left(), element.twips.top(), width, element.twips.height());
}

// The common dialog's number for a cancelled dialog, and the one for a printer that failed.
constexpr int cancelErrorNumber = 32755;
constexpr int printerErrorNumber = 482;

// The number is filled in before the text, so a percent mark in the text is not taken for a
// placeholder. Number 482 with "Printer error" gives "Error happen cause by 482:Printer error".
QString errorMessage(int number, const QString& text)
{
    return QStringLiteral("Error happen cause by %1:%2").arg(number).arg(text);
}

// The font at its design size; setZoom multiplies the point size afterwards.
QFont screenFont(const Report::LabelElement& element)
{
    QFont font(element.fontFamily);
    font.setPointSizeF(element.pointSize);
    font.setItalic(element.italic);
    return font;
}

} // namespace

FormPreview::FormPreview(AppContext& ctx, const ReportLinks& links, QWidget* parent)
    : FormPreview(ctx, links.previewSources(), parent)
{
}

// For a trace that was read beforehand: ReDraw takes it over instead of reading the database.
FormPreview::FormPreview(AppContext& ctx, PreviewSources sources, Report::PreviewTrace read, QWidget* parent)
    : FormPreview(ctx, std::move(sources), parent, std::move(read))
{
}

// Without a trace at hand, ReDraw reads it from the database on this thread while the dialog is
// being built.
FormPreview::FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent)
    : FormPreview(ctx, std::move(sources), parent, std::nullopt)
{
}

// The other constructors end here. The printer's format is settled before load, which fits the
// table to that printer's page, and pagesNeeded comes last because it needs the captions, the
// picture and the fit.
FormPreview::FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent,
                         std::optional<Report::PreviewTrace> read)
    : QDialog(parent)
    , ctx_(ctx)
    , sources_(std::move(sources))
    , read_(std::move(read))
    , printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("FormPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setAccessibleName(windowTitle());
    setModal(true);
    // The page, at its design size, scrolls inside the dialog, which fits the screen and may be
    // resized; the keys above it zoom it.
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("Page"));
    QPalette white = page_->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    page_->setPalette(white);
    page_->setAutoFillBackground(true);
    // The page is a plain QWidget; its paint events are caught in eventFilter, which draws the
    // table.
    page_->installEventFilter(this);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scrPage"));
    scroll_->setAccessibleName(QStringLiteral("Page"));
    // The scroll area takes ownership of the page and leaves its size alone, so the fixed size set
    // by setZoom decides when scroll bars appear.
    scroll_->setWidget(page_);
    cmdZoomOut = new QPushButton(QStringLiteral("Zoom -"), this);
    cmdZoomOut->setObjectName(QStringLiteral("cmdZoomOut"));
    cmdZoomOut->setAccessibleName(QStringLiteral("Zoom out"));
    cmdZoomOut->setShortcut(QKeySequence::ZoomOut);
    cmdZoomIn = new QPushButton(QStringLiteral("Zoom +"), this);
    cmdZoomIn->setObjectName(QStringLiteral("cmdZoomIn"));
    cmdZoomIn->setAccessibleName(QStringLiteral("Zoom in"));
    cmdZoomIn->setShortcut(QKeySequence::ZoomIn);
    lblPages = new QLabel(this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblPages->setAccessibleName(QStringLiteral("Pages"));
    // Steps are relative to the current zoom and setZoom clamps them. Five steps up from 1.0 would
    // give 3.05 and stop at 3.0, and the next step down then gives 2.4.
    connect(cmdZoomOut, &QPushButton::clicked, this, [this] { setZoom(zoom_ / 1.25); });
    connect(cmdZoomIn, &QPushButton::clicked, this, [this] { setZoom(zoom_ * 1.25); });
    auto* keys = new QHBoxLayout;
    keys->addWidget(cmdZoomOut);
    keys->addWidget(cmdZoomIn);
    keys->addWidget(lblPages, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(keys);
    column->addWidget(scroll_, 1);

    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this machine: the page goes to a PDF file the dialog lets one rename.
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(ctx_.appFolder + QStringLiteral("/Report.pdf"));
    }

    // load writes into the labels and the plot, so the controls must exist first.
    buildControls();
    load();
    setZoom(1.0);
    // The fit in use was settled a moment ago in load for this very printer, so it is taken
    // without comparing widths.
    const int needed = pagesNeeded(true);
    lblPages->setText(needed == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(needed));
    // The whole page when the screen has room for it, else as much as fits.
    QSize wanted = page_->size() + QSize(40, 60);
    if (const QScreen* screen = this->screen())
        wanted = wanted.boundedTo(screen->availableSize() - QSize(20, 60));
    resize(wanted);
}

// Each position is computed again from the design twips rather than from the current geometry, so
// rounding does not add up over many zoom steps. The hidden plot is left out: it serves to render
// the picture, which the label stretches.
void FormPreview::setZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.5, 3.0);
    auto scaled = [this](double left, double top, double width, double height) {
        return Twips::rect(left * zoom_, top * zoom_, width * zoom_, height * zoom_);
    };
    page_->setFixedSize(Twips::toPixels(9270 * zoom_), Twips::toPixels(8595 * zoom_));
    const auto& elements = Report::labelElements();
    for (int k = 0; k < Report::labelCount; ++k) {
        const Report::LabelElement& element = elements[std::size_t(k)];
        QLabel* label = Label1[std::size_t(k)];
        const QRectF twips = labelTwips(k);
        label->setGeometry(scaled(twips.left(), twips.top(), twips.width(), twips.height()));
        QFont font = screenFont(element);
        font.setPointSizeF(element.pointSize * zoom_);
        label->setFont(font);
    }
    Image1->setGeometry(scaled(Report::imageTwips.left(), Report::imageTwips.top(),
                               Report::imageTwips.width(), Report::imageTwips.height()));
    SSCommand1->setGeometry(scaled(6810, 30, 765, 555));
    // The clamp returns exactly 0.5 or 3.0 at the ends, so these comparisons switch the keys off
    // there.
    cmdZoomOut->setEnabled(zoom_ > 0.5);
    cmdZoomIn->setEnabled(zoom_ < 3.0);
    // The table is painted, not a widget, so it follows the new zoom through a repaint.
    page_->update();
}

FormPreview::~FormPreview() = default;

// Creates the page's widgets at zoom 1 with their design texts; load fills in the values and
// setZoom places them again.
void FormPreview::buildControls()
{
    const auto& elements = Report::labelElements();
    for (int k = 0; k < Report::labelCount; ++k) {
        const Report::LabelElement& element = elements[std::size_t(k)];
        auto* label = new QLabel(element.designText, page_);
        label->setObjectName(QStringLiteral("Label1_%1").arg(k));
        // Spoken as its caption ("MAX:"); what it shows now is its description.
        label->setAccessibleName(element.designText.section(u':', 0, 0).trimmed());
        const QRectF twips = labelTwips(k);
        label->setGeometry(Twips::rect(twips.left(), twips.top(), twips.width(), twips.height()));
        label->setFont(screenFont(element));
        label->setAutoFillBackground(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label1[std::size_t(k)] = label;
    }

    Image1 = new QLabel(page_);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Graph picture"));
    Image1->setGeometry(Twips::rect(Report::imageTwips.left(), Report::imageTwips.top(),
                                    Report::imageTwips.width(), Report::imageTwips.height()));
    // The pixmap is rendered at twice the screen's size and the label changes with the zoom;
    // scaling fits one to the other without drawing the graph again.
    Image1->setScaledContents(true);

    CWGraph1 = new QCustomPlot(page_);
    CWGraph1->setObjectName(QStringLiteral("CWGraph1"));
    CWGraph1->setAccessibleName(QStringLiteral("Trend graph"));
    CWGraph1->setGeometry(Twips::rect(1200, 810, 7275, 5475));
    // The plot stays hidden because ReDraw renders it to a pixmap and the user sees that picture.
    CWGraph1->hide();
    // The order is the one ReDraw fills: readings, high limit, low limit, second reading.
    const std::array<QColor, 4> colours{QColor(Qt::blue), QColor(Qt::red), QColor(Qt::darkGreen),
                                        QColor(Qt::magenta)};
    for (const QColor& colour : colours)
        CWGraph1->addGraph()->setPen(QPen(colour));
    // The ticker takes the keys as seconds. Hours and minutes are not padded and seconds have two
    // digits, so 65 shows as 0:1:05.
    auto ticker = QSharedPointer<QCPAxisTickerTime>::create();
    ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));
    ticker->setFieldWidth(QCPAxisTickerTime::tuHours, 1);
    ticker->setFieldWidth(QCPAxisTickerTime::tuMinutes, 1);
    ticker->setFieldWidth(QCPAxisTickerTime::tuSeconds, 2);
    ticker->setTickCount(5);
    CWGraph1->xAxis->setTicker(ticker);
    CWGraph1->xAxis->setLabel(QStringLiteral("Elapsed Time [Sec]"));

    SSCommand1 = new QPushButton(QStringLiteral("Print"), page_);
    SSCommand1->setObjectName(QStringLiteral("SSCommand1"));
    SSCommand1->setAccessibleName(SSCommand1->text());
    SSCommand1->setGeometry(Twips::rect(6810, 30, 765, 555));
    connect(SSCommand1, &QPushButton::clicked, this, [this] { SSCommand1_Click(); });
}

// Fills the controls from sources_ and settles the column fit. ReDraw sets labels 1 to 6 and the
// picture; labels 7 to 10 come from the sources.
void FormPreview::load()
{
    // Starts at 1: label 0, the header that also names the document, is not switched off.
    for (int k = 1; k < Report::labelCount; ++k)
        Label1[std::size_t(k)]->setVisible(Report::labelShown(k, sources_.showGraph, sources_.showData));
    Image1->setVisible(sources_.showGraph);

    if (sources_.showGraph)
        ReDraw();
    if (sources_.showData) {
        const auto& d = sources_.labelData;
        // Caption and value share one label. The captions are not in the labels' order: the memo's
        // is d[1], the start time's d[0].
        Label1[7]->setText(d[1] + sources_.memo);
        Label1[8]->setText(d[0] + sources_.startTime);
        Label1[9]->setText(d[2] + sources_.endTime);
        Label1[10]->setText(d[3] + sources_.filter);
    }
    // Must follow the label texts above, since ReDraw ran before them and may not have run at all.
    describeLabels();
    // The table is painted by paintTable from sources_.grid, its columns fitted once, as the
    // printer's page holds them.
    const double room = Report::pageWidthTwips(*printer_) - Report::tableLeft;
    // A fit made beforehand (on the record-job worker) stands when it is for this page.
    if (sources_.showData && !(sources_.grid.layout && sources_.fittedRoom == room))
        sources_.grid.layout = Report::layoutTable(sources_.grid, room);
    // Kept for a reused fit as well as a new one, because fitHolds compares the printer's later
    // page with it.
    fitRoom_ = room;
    update();
}

// The spoken descriptions do not follow setText by themselves, so this runs after each change of
// the labels.
void FormPreview::describeLabels()
{
    for (QLabel* label : Label1)
        label->setAccessibleDescription(label->text());
}

// Empties all the curves, because ReDraw fills the limit and second curves just when the trace has
// them.
void FormPreview::ClearGraph()
{
    trace_.ClearGraph();
    for (int g = 0; g < CWGraph1->graphCount(); ++g)
        CWGraph1->graph(g)->data()->clear();
    CWGraph1->xAxis->setRange(0, 100);
}

// Gets the trace, handed over or read here, puts its statistics into labels 1 to 6 and renders the
// curves into the picture.
void FormPreview::ReDraw()
{
    ClearGraph();
    std::array<QString, Report::labelCount> captions;
    // The trace starts from the texts now shown, so a caption it does not touch keeps its wording.
    for (int k = 0; k < Report::labelCount; ++k)
        captions[std::size_t(k)] = Label1[std::size_t(k)]->text();
    // Without a database the trace stays empty; the captions still show the empty counts.
    QString failed;
    if (read_) {
        // The handed-over trace is used up here; a later call would read the database.
        trace_ = std::move(*read_);
        read_.reset();
        trace_.captionsInto(captions);
    } else {
        failed = trace_.ReDraw(TraceStore(Database::connectionName(ctx_)), sources_.limits, captions);
    }
    if (!failed.isEmpty()) {
        // A failed read may leave part of a trace behind. It is dropped and the statistics show
        // zero counts, so that curves and captions agree.
        trace_.ClearGraph();
        captions[4] = QStringLiteral("Match condition:0");
        captions[1] = QStringLiteral("Total sample times:0");
        captions[2] = QStringLiteral("interval:1sec");
        captions[3] = QStringLiteral("Total Time:") + TraceTime::ElapsedTimeText(0);
        captions[5] = Report::labelElements()[5].designText;
        captions[6] = Report::labelElements()[6].designText;
    }
    // Labels 0 and 7 to 10 are not statistics and are not written back.
    for (int k = 1; k <= 6; ++k)
        Label1[std::size_t(k)]->setText(captions[std::size_t(k)]);

    QList<double> keys = trace_.Keys;
    // A trace without keys of its own is drawn over the sample's index: three values get the keys
    // 0, 1 and 2.
    if (keys.isEmpty()) {
        keys.resize(trace_.Values.size());
        for (qsizetype i = 0; i < keys.size(); ++i)
            keys[i] = double(i);
    }
    // The last argument tells QCustomPlot that the keys already ascend, which spares a sort; keys
    // out of order would draw wrongly.
    CWGraph1->graph(0)->setData(keys, trace_.Values, true);
    if (trace_.hasHigh)
        CWGraph1->graph(1)->setData(keys, trace_.HighLimits, true);
    if (trace_.hasLow)
        CWGraph1->graph(2)->setData(keys, trace_.LowLimits, true);
    if (trace_.hasRel)
        CWGraph1->graph(3)->setData(keys, trace_.RelValues, true);

    // The ranges come from the sources and are not fitted to the data. They must be set before the
    // picture is rendered below.
    CWGraph1->yAxis->setRange(sources_.valueLower, sources_.valueUpper);
    CWGraph1->xAxis->setRange(sources_.timeLower, sources_.timeUpper);
    // Drawn at the picture's place and aspect, at twice the screen's resolution for the page.
    Image1->setPixmap(CWGraph1->toPixmap(Twips::toPixels(Report::imageTwips.width()),
                                         Twips::toPixels(Report::imageTwips.height()), 2.0));
    describeLabels();
}

// Takes captions and picture from the widgets, so the paper carries what the preview shows.
// pagesNeeded and PrintOut both build on it, and so both follow summaryOnly_.
Report::ReportData FormPreview::reportData() const
{
    Report::ReportData page;
    page.title = documentTitle();
    page.creator = documentCreator();
    page.showGraph = sources_.showGraph;
    page.showData = sources_.showData;
    for (int k = 0; k < Report::labelCount; ++k)
        page.captions[std::size_t(k)] = Label1[std::size_t(k)]->text();
    // isHidden, not isVisible: the constructor counts pages before the dialog is shown, when no
    // child is visible yet though the picture belongs to the report.
    if (!Image1->isHidden())
        page.graphPicture = Image1->pixmap().toImage();
    page.grid = sources_.grid;
    // The page chosen in the print dialog may differ from the one the preview was fitted to; the
    // fit (which reads every row) is kept when it does not.
    if (!fitHolds())
        page.grid.layout.reset();
    if (summaryOnly_) {
        // The header row alone: the summary page without the samples.
        page.grid.rows = page.grid.rows.mid(0, 1);
        // The fit was made over all the samples. Clearing rowAt and extraRows as well keeps
        // further rows from being fetched, since they are not part of rows.
        page.grid.layout.reset();
        page.grid.rowAt = {};
        page.grid.extraRows = 0;
    }
    return page;
}

// The header label's text, or the window's title when the header is blank.
QString FormPreview::documentTitle() const
{
    const QString header = Label1[0]->text().trimmed();
    return header.isEmpty() ? windowTitle() : header;
}

QString FormPreview::documentCreator()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("qtv5170") : QStringLiteral("qtv5170 ") + version;
}

// Prints the report and leaves the page count in pagesPrinted_. On failure it returns false and
// puts the message into error, which may be null.
bool FormPreview::PrintOut(QString* error)
{
    pagesPrinted_ = 0;
    // The name a print queue shows, and the Title and Creator of a PDF.
    printer_->setDocName(documentTitle());
    printer_->setCreator(documentCreator());
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
        // Asked before any page is made: a non-empty answer is the reason this file must not be
        // written, and it goes into the message.
        if (const QString refused = OutputGuard::refusal(ctx_, printer_->outputFileName());
            !refused.isEmpty()) {
            if (error != nullptr)
                *error = errorMessage(printerErrorNumber, QStringLiteral("Printer error (%1)").arg(refused));
            return false;
        }
        // The painter reports success whatever became of the file (a full disk gave a 0-byte
        // PDF): the page is made in memory and the file written whole, or the old one kept.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QString reason;
        {
            // The inner block ends the writer before the buffer is closed and its bytes are used.
            QPdfWriter writer(&pdf);
            // Resolution and page layout come from the chosen printer, so the rows break as on its
            // page and the column fit stays usable.
            writer.setResolution(printer_->resolution());
            writer.setPageLayout(printer_->pageLayout());
            writer.setCreator(printer_->creator());
            writer.setTitle(printer_->docName());
            if (!Report::printReport(writer, reportData(), &pagesPrinted_))
                reason = QStringLiteral("the page could not be made");
        }
        pdf.close();
        // The file is touched just when the page was made. Otherwise the reason set above goes
        // into the message.
        if (reason.isEmpty() && SafeWrite::writeFile(printer_->outputFileName(), pdf.data(), &reason))
            return true;
        if (error != nullptr)
            *error = errorMessage(printerErrorNumber,
                                  QStringLiteral("Printer error (the file %1 could not be written: %2)")
                                      .arg(QDir::toNativeSeparators(printer_->outputFileName()), reason));
        return false;
    }
    // Reached for a real printer, and for PDF output without a file name.
    if (Report::printReport(*printer_, reportData(), &pagesPrinted_))
        return true;
    if (error != nullptr) {
        QString text = QStringLiteral("Printer error");
        if (printer_->outputFormat() == QPrinter::PdfFormat)
            text += QStringLiteral(" (the file %1 could not be written)")
                        .arg(QDir::toNativeSeparators(printer_->outputFileName()));
        *error = errorMessage(printerErrorNumber, text);
    }
    return false;
}

// True when a fit exists and the printer's table width differs from the fitted one by less than a
// twip, 1/1440 inch. The tolerance absorbs rounding between page sizes.
bool FormPreview::fitHolds() const
{
    return sources_.grid.layout &&
           std::abs(Report::pageWidthTwips(*printer_) - Report::tableLeft - fitRoom_) < 1.0;
}

// Returns the exact count up to three pages and an estimate beyond. With fittedHere the caller
// vouches that the present fit belongs to this printer's page.
int FormPreview::pagesNeeded(bool fittedHere) const
{
    Report::ReportData report = reportData();
    NullPage page(*printer_);
    // Device pixels to twips, 1440 to the inch: 6600 pixels at 600 dpi are 15840 twips.
    const double pageBottom = page.height() * 1440.0 / page.logicalDpiY();
    const double pageRight = page.width() * 1440.0 / page.logicalDpiX();
    // Fitting the columns reads every row: once, or not at all when the preview's own fit is for
    // this page.
    if (report.showData)
        report.grid.layout = (fittedHere || fitHolds()) && sources_.grid.layout
                                 ? *sources_.grid.layout
                                 : Report::layoutTable(report.grid, pageRight - Report::tableLeft);
    // The rows of the first page and of the next two; the rest of a long table is estimated from
    // those, so counting costs three pages however long the table is.
    auto rowsOn = [&](int pages, int* made) {
        QPainter painter(&page);
        Report::scaleToTwips(painter);
        int started = 1;
        // The callback is asked for each further page and refuses once the allowed number has
        // started, which ends the painting. With 3 allowed it agrees twice.
        const Report::TableResult result = Report::paintPage(
            painter, report, Report::Parts::Everything, pageBottom,
            [&] { return started < pages ? (++started, true) : false; }, pageRight);
        *made = result.pages;
        return result.rowsDrawn - result.pages; // without the header row of each page
    };
    int firstPages = 0;
    const qsizetype first = rowsOn(1, &firstPages);
    int threePages = 0;
    const qsizetype three = rowsOn(3, &threePages);
    // The grid's first row is the header and not a sample.
    const qsizetype rows = std::max<qsizetype>(0, report.grid.rowCount() - 1);
    // The table ended within three pages, or there is no table, so the painted count is the true
    // one.
    if (!report.showData || threePages < 3 || three >= rows)
        return threePages;
    // Page one holds fewer rows because of the graph and labels, so the average of pages two and
    // three stands for the rest. With 20 rows on page one and 100 on three pages, a page holds 40,
    // and 1000 rows need 1 + 25 = 26 pages. The minimum of 1 prevents a division by zero.
    const qsizetype perPage = std::max<qsizetype>(1, (three - first) / 2);
    return int(1 + (rows - first + perPage - 1) / perPage);
}

// The Print key: choose the printer, ask about a long table, print, then tell the outcome. Each
// way out tells the user something.
void FormPreview::SSCommand1_Click()
{
    // choosePrinter, when set, stands in for the dialog; both change the same printer_ that is
    // used below.
    const bool chosen = choosePrinter ? choosePrinter(*printer_) : [this] {
        QPrintDialog dialog(printer_.get(), this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen) {
        ctx_.messageBoxes.information(
            this, windowTitle(), errorMessage(cancelErrorNumber, QStringLiteral("Cancel was selected.")));
        return;
    }
    // A long table asks first: how many pages, and the summary page without the table instead.
    summaryOnly_ = false;
    // Counted without fittedHere, since the dialog may have changed the paper or the printer.
    const int needed = pagesNeeded();
    // Up to and including 50 pages are printed without a question.
    if (needed > 50) {
        const QMessageBox::StandardButton answer = ctx_.messageBoxes.choose(
            this, QMessageBox::Question, windowTitle(),
            QStringLiteral(
                "The report needs about %1 pages for its %2 samples.\n\nPrint them all, or only the "
                "summary page (the graph, the statistics and the times, without the sample table)?")
                .arg(needed)
                .arg(std::max<qsizetype>(0, sources_.grid.rowCount() - 1)),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            {{QMessageBox::Yes, QStringLiteral("All %1 pages").arg(needed)},
             {QMessageBox::No, QStringLiteral("Summary only")},
             {QMessageBox::Cancel, QStringLiteral("Cancel")}});
        if (answer == QMessageBox::Cancel) {
            ctx_.told(QStringLiteral("Nothing was printed."));
            return;
        }
        // Yes prints the whole table, No the summary page; PrintOut reads the flag through
        // reportData.
        summaryOnly_ = answer == QMessageBox::No;
    }
    QString error;
    if (!PrintOut(&error)) {
        ctx_.messageBoxes.information(this, windowTitle(), error);
        return;
    }
    const QString pages =
        pagesPrinted_ == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pagesPrinted_);
    ctx_.told(printer_->outputFormat() == QPrinter::PdfFormat
                  ? QStringLiteral("The report (%1) was written to %2.")
                        .arg(pages, QDir::toNativeSeparators(printer_->outputFileName()))
                  : QStringLiteral("The report (%1) was sent to the printer %2.")
                        .arg(pages, printer_->printerName()));
}

// Runs inside the page's own paint event, where painting on it is permitted. Returning true ends
// that event here; the labels and the picture are child widgets and paint themselves on top.
bool FormPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == page_ && event->type() == QEvent::Paint) {
        paintTable();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FormPreview::paintTable()
{
    {
        // In a block of its own: a widget takes one painter at a time, so this one must end before
        // the table's begins.
        QPainter background(page_);
        background.fillRect(page_->rect(), Qt::white);
    }
    if (!sources_.showData)
        return;
    // The labels and the picture are widgets; the table is painted by the printer's routine.
    QPainter painter(page_);
    Report::scaleToTwips(painter);
    // Applied after the twips scale, so the drawing code keeps working in design twips at any
    // zoom.
    painter.scale(zoom_, zoom_);
    Report::ReportData page;
    page.showGraph = sources_.showGraph;
    page.showData = true;
    page.grid = sources_.grid;
    // The page's pixel height already includes the zoom. Dividing it out gives the bottom in
    // design twips: at zoom 2 about 17190 / 2 = 8595.
    Report::paintPage(painter, page, Report::Parts::TableOnly, Twips::fromPixels(page_->height()) / zoom_);
}

namespace Report {

int pictureColumns()
{
    // The picture is drawn at twice the screen's resolution.
    return 2 * Twips::toPixels(imageTwips.width());
}

void cmdPrint_Click(AppContext& ctx, const ReportLinks& links, QWidget* parent)
{
    // What the preview shows is taken as the key is pressed; the trace is read as of then too.
    showPreview(ctx, links, links.previewSources(), parent);
}

namespace {

// What a record job read for the preview: the trace, the table's fit, or both.
struct PreviewRead {
    // Empty when the trace was short enough for the preview to read it itself.
    std::optional<PreviewTrace> trace;
    std::optional<TableLayout> layout;
};

// The table's room on the page the preview's printer starts with.
double startingRoom()
{
    // Must be set up like the preview's own printer, resolution and PDF fallback included. load
    // compares the two widths for equality and would otherwise fit all the rows again.
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    return pageWidthTwips(printer) - tableLeft;
}

} // namespace

// Opens the preview, here or after a record job when the trace or the table reaches
// backgroundPreviewSamples. In the job's case it returns before the dialog opens.
void showPreview(AppContext& ctx, const ReportLinks& links, PreviewSources sources, QWidget* parent)
{
    const QString file = Database::connection(ctx).databaseName();
    const TraceStore store(Database::connectionName(ctx));
    // SeqNo counts from 0, so the highest plus one is the number of samples. No database, no
    // graph, a clear still pending or no number found all give 0, and the trace then counts as
    // short.
    const qint64 samples =
        file.isEmpty() || !sources.showGraph || store.clearPending() ? 0 : store.maxSeqNo().value_or(-1) + 1;
    const bool longTrace = samples >= backgroundPreviewSamples;
    // Fitting the printed columns reads every row of the table.
    const bool longTable = !file.isEmpty() && sources.showData && sources.gridRowsOn && sources.grid.rowAt &&
                           sources.grid.extraRows >= backgroundPreviewSamples;
    if (!longTrace && !longTable) {
        FormPreview preview(ctx, std::move(sources), parent);
        preview.exec();
        return;
    }
    const TraceLimits limits = sources.limits;
    const double lower = sources.timeLower;
    const double upper = sources.timeUpper;
    const int columns = pictureColumns();
    const double room = longTable ? startingRoom() : 0.0;
    ReportGrid grid;
    // The job gets the header row and the column settings. rowAt is left out, since the job makes
    // its own for its own connection.
    if (longTable) {
        grid.font = sources.grid.font;
        grid.widths = sources.grid.widths;
        grid.wrapColumn = sources.grid.wrapColumn;
        grid.rows = sources.grid.rows.mid(0, 1);
        grid.extraRows = sources.grid.extraRows;
    }
    // The parent may be destroyed while the job runs. A null guard alone cannot tell that from a
    // call without a parent, hence hadParent in the ending below.
    QPointer<QWidget> guard(parent);
    const bool handled = links.startJob(
        parent, QStringLiteral("Building the print preview"),
        [file, longTrace, limits, lower, upper, columns, longTable, room, grid,
         rowsOn = sources.gridRowsOn](RecordJobContext& job) mutable {
            QString why;
            // A database connection belongs to the thread that opened it, so the job needs one of
            // its own.
            const QString local = job.localConnection(file, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            PreviewRead read;
            if (longTrace) {
                PreviewTrace trace;
                // The false leaves the connection as it is instead of opening it. The callback
                // reports progress and stops the read by returning false.
                const bool whole = trace.read(QSqlDatabase::database(local, false), limits, &why,
                                              [&job](qint64 done, qint64 total) {
                                                  job.progress(done, total);
                                                  return !job.cancelled();
                                              });
                if (!whole)
                    return why.isEmpty() ? RecordJobResult::cancelled() : RecordJobResult::failed(why);
                // Thinned on the worker, for the time range shown and the picture's pixel columns,
                // so the dialog has less to draw.
                trace.thin(lower, upper, columns);
                read.trace = std::move(trace);
            }
            if (longTable) {
                // The rows as the table lists them, read here; a cancel makes the rest empty.
                const std::function<QStringList(qsizetype)> rowAt = rowsOn(local);
                const qint64 total = grid.extraRows;
                grid.rowAt = [&job, rowAt, total](qsizetype r) {
                    // Progress is reported once per chunk of rows, not for each row.
                    if (r % CopySteps::chunk == 0)
                        job.progress(r, total);
                    return job.cancelled() ? QStringList() : rowAt(r);
                };
                read.layout = layoutTable(grid, room);
                // After a cancel the fit rests partly on empty rows and must not be used.
                if (job.cancelled())
                    return RecordJobResult::cancelled();
            }
            RecordJobResult result;
            result.value = std::move(read);
            return result;
        },
        [&ctx, guard, hadParent = parent != nullptr, sources, room,
         longTrace](const RecordJobResult& result) {
            // Cancelled, or the window gone: nothing opens.
            if (result.status == RecordJobResult::Status::Cancelled || (hadParent && !guard))
                return;
            // A trace that could not be read shows as an empty one, as it does when read here.
            PreviewRead read;
            // If the job failed for a long table alone, both parts stay empty and the preview
            // reads and fits by itself.
            if (result.ok())
                read = std::any_cast<const PreviewRead&>(result.value);
            else if (longTrace)
                read.trace = PreviewTrace();
            PreviewSources ready = sources;
            if (read.layout) {
                // The layout travels with the width it was made for; load accepts it when that
                // equals its own.
                ready.grid.layout = read.layout;
                ready.fittedRoom = room;
            }
            // Opened from the event loop, not from inside the job's ending.
            QObject* context = hadParent ? static_cast<QObject*>(guard.data()) : QCoreApplication::instance();
            // The context object cancels the call if the parent goes before the timer fires.
            QTimer::singleShot(
                0, context, [&ctx, guard, ready = std::move(ready), read = std::move(read)]() mutable {
                    // With a trace the dialog skips the database read; without one, just the table
                    // was long and the trace is read as the dialog is built.
                    if (read.trace) {
                        FormPreview preview(ctx, std::move(ready), std::move(*read.trace), guard.data());
                        preview.exec();
                    } else {
                        FormPreview preview(ctx, std::move(ready), guard.data());
                        preview.exec();
                    }
                });
        });
    if (handled)
        return;
    // Reached when startJob did not take the work. The job's lambdas hold copies, so sources is
    // still whole and the preview does all its reading here.
    FormPreview preview(ctx, std::move(sources), parent);
    preview.exec();
}

} // namespace Report
