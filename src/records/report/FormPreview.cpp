#include "records/report/FormPreview.h"

#include "common/TraceTimeText.h"
#include "core/AppContext.h"
#include "core/QcpInclude.h"
#include "core/SafeWrite.h"
#include "core/Twips.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"
#include "records/report/ReportLinks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>

namespace {

// The common dialog's number for a cancelled dialog, and the one for a printer that failed.
constexpr int cancelErrorNumber = 32755;
constexpr int printerErrorNumber = 482;

QString errorMessage(int number, const QString& text)
{
    return QStringLiteral("Error happen cause by %1:%2").arg(number).arg(text);
}

QFont screenFont(const Report::LabelElement& element)
{
    QFont font(element.fontFamily);
    font.setPointSizeF(element.pointSize);
    font.setItalic(element.italic);
    return font;
}

} // namespace

FormPreview::FormPreview(AppContext& ctx, QWidget* parent)
    : FormPreview(ctx, makeReportLinks(ctx)->previewSources(), parent)
{
}

FormPreview::FormPreview(AppContext& ctx, PreviewSources sources, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
    , sources_(std::move(sources))
    , printer_(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("FormPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setAccessibleName(windowTitle());
    setModal(true);
    setFixedSize(Twips::toPixels(9270), Twips::toPixels(8595));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer on this machine: the page goes to a PDF file the dialog lets one rename.
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(ctx_.appFolder + QStringLiteral("/Report.pdf"));
    }

    buildControls();
    load();
}

FormPreview::~FormPreview() = default;

void FormPreview::buildControls()
{
    const auto& elements = Report::labelElements();
    for (int k = 0; k < Report::labelCount; ++k) {
        const Report::LabelElement& element = elements[std::size_t(k)];
        auto* label = new QLabel(element.designText, this);
        label->setObjectName(QStringLiteral("Label1_%1").arg(k));
        label->setAccessibleName(label->objectName());
        // The statistics labels reach to the next column (or the window's edge, which the design
        // width passes): at the design width a count of a million samples is cut to another number.
        double width = element.twips.width();
        if (k >= 1 && k <= 6) {
            double next = Twips::fromPixels(Twips::toPixels(9270)) - 120;
            for (const Report::LabelElement& other : elements) {
                if (other.twips.top() == element.twips.top() && other.twips.left() > element.twips.left())
                    next = std::min(next, other.twips.left() - 120);
            }
            width = next - element.twips.left();
        }
        label->setGeometry(
            Twips::rect(element.twips.left(), element.twips.top(), width, element.twips.height()));
        label->setFont(screenFont(element));
        label->setAutoFillBackground(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label1[std::size_t(k)] = label;
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(Image1->objectName());
    Image1->setGeometry(Twips::rect(Report::imageTwips.left(), Report::imageTwips.top(),
                                    Report::imageTwips.width(), Report::imageTwips.height()));
    Image1->setScaledContents(true);

    CWGraph1 = new QCustomPlot(this);
    CWGraph1->setObjectName(QStringLiteral("CWGraph1"));
    CWGraph1->setAccessibleName(CWGraph1->objectName());
    CWGraph1->setGeometry(Twips::rect(1200, 810, 7275, 5475));
    CWGraph1->hide();
    const std::array<QColor, 4> colours{QColor(Qt::blue), QColor(Qt::red), QColor(Qt::darkGreen),
                                        QColor(Qt::magenta)};
    for (const QColor& colour : colours)
        CWGraph1->addGraph()->setPen(QPen(colour));
    auto ticker = QSharedPointer<QCPAxisTickerTime>::create();
    ticker->setTimeFormat(QStringLiteral("%h:%m:%s"));
    ticker->setFieldWidth(QCPAxisTickerTime::tuHours, 1);
    ticker->setFieldWidth(QCPAxisTickerTime::tuMinutes, 1);
    ticker->setFieldWidth(QCPAxisTickerTime::tuSeconds, 2);
    ticker->setTickCount(5);
    CWGraph1->xAxis->setTicker(ticker);
    CWGraph1->xAxis->setLabel(QStringLiteral("Elapsed Time [Sec]"));

    SSCommand1 = new QPushButton(QStringLiteral("Print"), this);
    SSCommand1->setObjectName(QStringLiteral("SSCommand1"));
    SSCommand1->setAccessibleName(SSCommand1->text());
    SSCommand1->setGeometry(Twips::rect(6810, 30, 765, 555));
    connect(SSCommand1, &QPushButton::clicked, this, [this] { SSCommand1_Click(); });
}

void FormPreview::load()
{
    for (int k = 1; k < Report::labelCount; ++k)
        Label1[std::size_t(k)]->setVisible(Report::labelShown(k, sources_.showGraph, sources_.showData));
    Image1->setVisible(sources_.showGraph);

    if (sources_.showGraph)
        ReDraw();
    if (sources_.showData) {
        const auto& d = sources_.labelData;
        Label1[7]->setText(d[1] + sources_.memo);
        Label1[8]->setText(d[0] + sources_.startTime);
        Label1[9]->setText(d[2] + sources_.endTime);
        Label1[10]->setText(d[3] + sources_.filter);
    }
    describeLabels();
    // The table is painted by paintEvent from sources_.grid, its columns fitted once, as the
    // printer's page holds them.
    if (sources_.showData)
        sources_.grid.layout =
            Report::layoutTable(sources_.grid, Report::pageWidthTwips(*printer_) - Report::tableLeft);
    update();
}

void FormPreview::describeLabels()
{
    for (QLabel* label : Label1)
        label->setAccessibleDescription(label->text());
}

void FormPreview::ClearGraph()
{
    trace_.ClearGraph();
    for (int g = 0; g < CWGraph1->graphCount(); ++g)
        CWGraph1->graph(g)->data()->clear();
    CWGraph1->xAxis->setRange(0, 100);
}

void FormPreview::ReDraw()
{
    ClearGraph();
    std::array<QString, Report::labelCount> captions;
    for (int k = 0; k < Report::labelCount; ++k)
        captions[std::size_t(k)] = Label1[std::size_t(k)]->text();
    // Without a database the trace stays empty; the captions still show the empty counts.
    const TraceStore store(Database::connectionName(ctx_));
    if (!trace_.ReDraw(store, sources_.limits, captions).isEmpty()) {
        trace_.ClearGraph();
        captions[4] = QStringLiteral("Match condition:0");
        captions[1] = QStringLiteral("Total sample times:0");
        captions[2] = QStringLiteral("interval:1sec");
        captions[3] = QStringLiteral("Total Time:") + TraceTime::ElapsedTimeText(0);
        captions[5] = Report::labelElements()[5].designText;
        captions[6] = Report::labelElements()[6].designText;
    }
    for (int k = 1; k <= 6; ++k)
        Label1[std::size_t(k)]->setText(captions[std::size_t(k)]);

    QList<double> keys(trace_.Values.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        keys[i] = double(i);
    CWGraph1->graph(0)->setData(keys, trace_.Values, true);
    if (trace_.hasHigh)
        CWGraph1->graph(1)->setData(keys, trace_.HighLimits, true);
    if (trace_.hasLow)
        CWGraph1->graph(2)->setData(keys, trace_.LowLimits, true);
    if (trace_.hasRel)
        CWGraph1->graph(3)->setData(keys, trace_.RelValues, true);

    CWGraph1->yAxis->setRange(sources_.valueLower, sources_.valueUpper);
    CWGraph1->xAxis->setRange(sources_.timeLower, sources_.timeUpper);
    // Drawn at the picture's place and aspect, at twice the screen's resolution for the page.
    Image1->setPixmap(CWGraph1->toPixmap(Twips::toPixels(Report::imageTwips.width()),
                                         Twips::toPixels(Report::imageTwips.height()), 2.0));
    describeLabels();
}

Report::ReportData FormPreview::reportData() const
{
    Report::ReportData page;
    page.title = documentTitle();
    page.creator = documentCreator();
    page.showGraph = sources_.showGraph;
    page.showData = sources_.showData;
    for (int k = 0; k < Report::labelCount; ++k)
        page.captions[std::size_t(k)] = Label1[std::size_t(k)]->text();
    if (!Image1->isHidden())
        page.graphPicture = Image1->pixmap().toImage();
    page.grid = sources_.grid;
    // The page chosen in the print dialog may differ from the one the preview was fitted to.
    page.grid.layout.reset();
    return page;
}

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

bool FormPreview::PrintOut(QString* error)
{
    // The name a print queue shows, and the Title and Creator of a PDF.
    printer_->setDocName(documentTitle());
    printer_->setCreator(documentCreator());
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
        // The painter reports success whatever became of the file (a full disk gave a 0-byte
        // PDF): the page is made in memory and the file written whole, or the old one kept.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QString reason;
        {
            QPdfWriter writer(&pdf);
            writer.setResolution(printer_->resolution());
            writer.setPageLayout(printer_->pageLayout());
            writer.setCreator(printer_->creator());
            writer.setTitle(printer_->docName());
            if (!Report::printReport(writer, reportData()))
                reason = QStringLiteral("the page could not be made");
        }
        pdf.close();
        if (reason.isEmpty() && SafeWrite::writeFile(printer_->outputFileName(), pdf.data(), &reason))
            return true;
        if (error != nullptr)
            *error = errorMessage(printerErrorNumber,
                                  QStringLiteral("Printer error (the file %1 could not be written: %2)")
                                      .arg(QDir::toNativeSeparators(printer_->outputFileName()), reason));
        return false;
    }
    if (Report::printReport(*printer_, reportData()))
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

void FormPreview::SSCommand1_Click()
{
    const bool chosen = choosePrinter ? choosePrinter(*printer_) : [this] {
        QPrintDialog dialog(printer_.get(), this);
        return dialog.exec() == QDialog::Accepted;
    }();
    if (!chosen) {
        ctx_.messageBoxes.information(
            this, windowTitle(), errorMessage(cancelErrorNumber, QStringLiteral("Cancel was selected.")));
        return;
    }
    QCoreApplication::processEvents();
    QString error;
    if (!PrintOut(&error))
        ctx_.messageBoxes.information(this, windowTitle(), error);
}

void FormPreview::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (!sources_.showData)
        return;
    // The labels and the picture are widgets; the table is painted by the printer's routine.
    QPainter painter(this);
    Report::scaleToTwips(painter);
    Report::ReportData page;
    page.showGraph = sources_.showGraph;
    page.showData = true;
    page.grid = sources_.grid;
    Report::paintPage(painter, page, Report::Parts::TableOnly, Twips::fromPixels(height()));
}

namespace Report {

void cmdPrint_Click(AppContext& ctx, QWidget* parent)
{
    FormPreview preview(ctx, parent);
    preview.exec();
}

} // namespace Report
