// The print preview: what its page holds for "Graph", "Data" and both, its own trace rebuilt from
// datatemp, and the print key's dialog, cancel and failure, checked on the PDF it writes.

#include "ReportPdf.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/data/Database.h"
#include "records/data/RecordJobs.h"
#include "records/data/Statements.h"
#include "records/report/FormPreview.h"
#include "records/report/ReportLinks.h"
#include "support/CapturedBoxes.h"
#include "support/SmallDisk.h"
#include "support/WholeText.h"

#include <QAccessible>
#include <QLabel>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names the one connection that init() opens and cleanup() closes. The context gets the same name,
// so the rows a test stores are the ones its preview reads.
const QString connectionName = QStringLiteral("tst_FormPreview");

// The first row is the heading and the second the one sample. Tests of longer tables keep the
// heading and put their own samples in place of the second row.
Report::ReportGrid sampleGrid()
{
    Report::ReportGrid grid;
    grid.font = QFont(QStringLiteral("DejaVu Sans"));
    grid.font.setPointSizeF(8);
    grid.widths = {1600, 1600, 1600, 1650, 1600, 2000};
    grid.rows = {{"Sampling Time", "Interval", "primary reading [ V ]", "second reading [  ] ", "Condition",
                  "    Comment   "},
                 {"0", "2026/01/02 10:00:00", "1.5 V", "", "Time", ""}};
    return grid;
}

// Links that start a record job on the test's own worker, as the program's do on its.
class JobLinks final : public ReportLinks {
public:
    // Only a reference is kept, so the RecordJobs must outlive the links.
    explicit JobLinks(RecordJobs& jobs)
        : jobs_(jobs)
    {
    }
    PreviewSources previewSources() const override { return {}; }
    // Hands the job and its callback on to the test's RecordJobs and reports it as started; the
    // widget is not needed for that.
    bool startJob(QWidget*, const QString& label, RecordJob job,
                  std::function<void(const RecordJobResult&)> done) const override
    {
        jobs_.start(label, std::move(job), std::move(done));
        return true;
    }

private:
    RecordJobs& jobs_;
};

} // namespace

// Most tests follow one path: fill the temporary table if samples are wanted, build a FormPreview
// from sources(), press the print key through printTo() and read the written PDF back with
// ReportPdf. Message boxes are captured in boxes_, so a test can check what the user would have
// been told, and can queue answers, without a box waiting for a click.
class tst_FormPreview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sections_data();
    void sections();
    void emptyTraceKeepsDesignTexts();
    void traceIsRebuiltFromStoredRows();
    void overloadIsAGapAndNoExtreme();
    void cancelledDialogPrintsNothing();
    void failedPrintIsTold();
    void fullDiskKeepsTheOldPdf_data();
    void fullDiskKeepsTheOldPdf();
    void withoutPrinterThePageGoesToPdf();
    void longReportAsksFirst_data();
    void previewScrollsZoomsAndCounts();
    void longReportAsksFirst();
    void printedPageKeepsTextsApart_data();
    void printedPageKeepsTextsApart();
    void statisticsLabelsHoldLongNumbers();
    void thinnedCurveKeepsExtremesAndGaps();
    void longTraceIsReadAsAJob_data();
    void longTraceIsReadAsAJob();

private:
    void store(const QList<double>& values);
    // count rows of a trace cycling 0 to 9.99 V, one transaction.
    void storeMany(int count);
    PreviewSources sources(bool graph, bool data) const;
    // Prints through the print key into file; returns the messages told.
    QStringList printTo(FormPreview& preview, const QString& file);

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppContext> ctx_;
    CapturedBoxes boxes_;
    // Refers to the list inside boxes_, so boxes_ must be declared before it, and clearing told_
    // clears the captured messages themselves.
    QStringList& told_ = boxes_.texts;
};

// Runs before each test and each data row, so every one starts with a new folder, an empty message
// list and a database of its own.
void tst_FormPreview::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    ctx_ = std::make_unique<AppContext>();
    ctx_->appFolder = dir_->path();
    // Database::open() answers with an error text; an empty one means that it opened.
    QCOMPARE(Database::open(dir_->filePath(QStringLiteral("QTV5170.db")), connectionName), QString());
    ctx_->dbConnection = connectionName;
    boxes_.clear();
    boxes_.otherwise = QMessageBox::Ok;
    boxes_.attach(ctx_->messageBoxes);
}

// The context goes before the connection it names is closed. The folder stays until the next
// init() replaces it, by which time the database in it is closed.
void tst_FormPreview::cleanup()
{
    ctx_.reset();
    Database::close(connectionName);
}

// Stores one row per value, stamped a second apart: the fourth value gets 10:00:03. Seconds are
// filled in as two digits, so the stamps are valid times for up to 60 values. The reading is
// stored as text with its unit, 1.5 as "1.5 V", and the preview has to parse it back. A failed
// QVERIFY leaves this helper but not the calling test, which runs on marked as failed.
void tst_FormPreview::store(const QList<double>& values)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName);
    for (qsizetype i = 0; i < values.size(); ++i) {
        QSqlQuery query(db);
        QVERIFY(Database::run(query, Statements::InsertTemp,
                              {int(i), QStringLiteral("2026/01/02 10:00:%1").arg(i, 2, 10, QChar(u'0')),
                               QString::number(values[i]) + QStringLiteral(" V"), QStringLiteral(""),
                               QStringLiteral("0"), int(i), i == 0 ? 0 : 1}));
    }
}

// The remainder is taken before the division, so row 999 holds 9.99 and row 1000 starts again at
// 0. From 1000 rows on, the highest value is therefore 9.99 and the lowest 0, which
// longTraceIsReadAsAJob() relies on. The shared transaction spares a commit for each of the many
// rows.
void tst_FormPreview::storeMany(int count)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName);
    Database::Transaction transaction(db);
    QSqlQuery query(db);
    for (int i = 0; i < count; ++i)
        QVERIFY(Database::run(query, Statements::InsertTemp,
                              {i, QStringLiteral("2026/01/02 10:00:00"),
                               QString::number(i % 1000 / 100.0) + QStringLiteral(" V"), QString(),
                               QStringLiteral("0"), i, 1}));
    QVERIFY(transaction.commit());
}

// Gives the texts that sections() later looks for on the page. Limits and axis ranges keep their
// defaults; tests that depend on them set them on the returned copy before building the preview.
PreviewSources tst_FormPreview::sources(bool graph, bool data) const
{
    PreviewSources s;
    s.showGraph = graph;
    s.showData = data;
    s.memo = QStringLiteral("bench run");
    s.startTime = QStringLiteral("2026/01/02 10:00:00");
    s.endTime = QStringLiteral("2026/01/02 10:05:00");
    s.filter = QStringLiteral("Total");
    s.grid = sampleGrid();
    return s;
}

// Replaces the print dialog by a hook that picks a PDF file and returns true, as if the user had
// accepted. The file name is captured by value because the hook stays in the preview after this
// call. Messages from before are cleared, so an empty result means this print had nothing to tell.
QStringList tst_FormPreview::printTo(FormPreview& preview, const QString& file)
{
    preview.choosePrinter = [file](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    };
    told_.clear();
    preview.SSCommand1_Click();
    return told_;
}

// Each row lists what must follow in that order on the page and what must not appear at all. The
// parts of a section left out go to the absent list, so a section printed by mistake fails the
// test too.
void tst_FormPreview::sections_data()
{
    QTest::addColumn<bool>("graph");
    QTest::addColumn<bool>("data");
    QTest::addColumn<QStringList>("present"); // in this order on the page
    QTest::addColumn<QStringList>("absent");

    const QStringList stats{
        "Total sample times:0", "Match condition:0", "MAX:", "interval:1sec", "Total Time:0:0:0", "MIN:"};
    // Caption and value are joined without a space, so the memo "bench run" reads "MEMObench run"
    // on the page.
    const QStringList texts{"MEMObench run", "Start Time:2026/01/02 10:00:00", "Match:Total",
                            "End Time:2026/01/02 10:05:00"};
    const QStringList table{"Sampling Time", "1.5 V"};
    QTest::newRow("Graph only") << true << false << QStringList{"Modal:ZR DMM5170"} + stats << texts + table;
    // Without the graph the table starts at the top, above the memo lines.
    QTest::newRow("Data only") << false << true << QStringList{"Modal:ZR DMM5170"} + table + texts << stats;
    QTest::newRow("both") << true << true << QStringList{"Modal:ZR DMM5170"} + stats + texts + table
                          << QStringList{};
}

// Checks the same choice of sections twice: first on the labels of the dialog, then in the text of
// the printed PDF.
void tst_FormPreview::sections()
{
    QFETCH(bool, graph);
    QFETCH(bool, data);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    FormPreview preview(*ctx_, sources(graph, data));
    QCOMPARE(preview.windowTitle(), QStringLiteral("Print Preview"));
    // The preview is never shown here, so isVisible() would be false for every label. isHidden()
    // tells whether a label was hidden on its own account.
    QVERIFY(!preview.Label1[0]->isHidden());
    // Labels 1 to 6 are the statistics and go with the graph; 7 to 10 hold the memo, times and
    // match and go with the data.
    for (int k = 1; k <= 6; ++k)
        QCOMPARE(preview.Label1[std::size_t(k)]->isHidden(), !graph);
    for (int k = 7; k <= 10; ++k)
        QCOMPARE(preview.Label1[std::size_t(k)]->isHidden(), !data);
    QCOMPARE(preview.Image1->isHidden(), !graph);
    if (data)
        QCOMPARE(preview.Label1[7]->text(), QStringLiteral("MEMObench run"));

    const QString file = dir_->filePath(QStringLiteral("report.pdf"));
    QCOMPARE(printTo(preview, file), QStringList{});
    const ReportPdf::Result pdf = ReportPdf::read(file);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages, 1);
    // An empty answer means that all parts were found in order. Otherwise the message names the
    // first missing part and shows the whole text of the page.
    QVERIFY2(ReportPdf::missingInOrder(pdf.text, present).isEmpty(),
             qPrintable(ReportPdf::missingInOrder(pdf.text, present) + u'\n' + pdf.text));
    for (const QString& text : absent)
        QVERIFY2(!pdf.text.contains(text), qPrintable(text));
    // Extracted text doesn't prove that anything can be seen, so the page is also rendered and
    // must have at least one dark pixel.
    QVERIFY(ReportPdf::renders(file, dir_->path()));
}

// Without stored rows the counts read 0 and MAX and MIN stay bare captions rather than showing a
// made-up extreme. The graph picture must exist all the same, so that the page has something to
// draw in its place.
void tst_FormPreview::emptyTraceKeepsDesignTexts()
{
    FormPreview preview(*ctx_, sources(true, false));
    QCOMPARE(preview.trace().SampleCount, 0);
    QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:0"));
    QCOMPARE(preview.Label1[4]->text(), QStringLiteral("Match condition:0"));
    QCOMPARE(preview.Label1[3]->text(), QStringLiteral("Total Time:0:0:0"));
    QCOMPARE(preview.Label1[5]->text(), QStringLiteral("MAX:"));
    QCOMPARE(preview.Label1[6]->text(), QStringLiteral("MIN:"));
    QVERIFY(!preview.Image1->pixmap().isNull());
}

// Four stored readings pass through the whole path: parsed from the table, counted against the
// limits, summed up in the labels and put into the plot.
void tst_FormPreview::traceIsRebuiltFromStoredRows()
{
    store({1.5, -2, 3, 0.25});
    PreviewSources s = sources(true, false);
    // High limit, low limit and reference value, as texts; an empty one is not set. Of the four
    // readings 3 lies above 2.5 and -2 below -1, which leaves two that match.
    s.limits = {QStringLiteral("2.5"), QStringLiteral("-1"), QString()};
    s.valueLower = -5;
    s.valueUpper = 5;
    s.timeLower = 0;
    s.timeUpper = 200;
    FormPreview preview(*ctx_, s);

    QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:4"));
    QCOMPARE(preview.Label1[4]->text(), QStringLiteral("Match condition:2")); // 1.5 and 0.25
    // Four samples make 4 seconds, although their stamps run only from 10:00:00 to 10:00:03.
    QCOMPARE(preview.Label1[3]->text(), QStringLiteral("Total Time:0:0:4"));
    QCOMPARE(preview.Label1[5]->text(), QStringLiteral("MAX:3"));
    QCOMPARE(preview.Label1[6]->text(), QStringLiteral("MIN:-2"));
    // A screen reader hears what the page shows, not just the element's name.
    QAccessibleInterface* max = QAccessible::queryAccessibleInterface(preview.Label1[5]);
    QCOMPARE(max->text(QAccessible::Name), QStringLiteral("MAX"));
    QCOMPARE(max->text(QAccessible::Description), QStringLiteral("MAX:3"));

    QCustomPlot& plot = *preview.CWGraph1;
    QCOMPARE(plot.graph(0)->dataCount(), 4);
    QCOMPARE(plot.graph(0)->data()->at(2)->value, 3.0);
    QCOMPARE(plot.graph(1)->dataCount(), 4); // the high limit, flat
    QCOMPARE(plot.graph(1)->data()->at(3)->value, 2.5);
    QCOMPARE(plot.graph(2)->data()->at(0)->value, -1.0);
    QCOMPARE(plot.graph(3)->dataCount(), 0); // no reference value: no line
    // The axes take exactly the ranges given in the sources. Fitted to the data, the value axis
    // would run from about -2 to 3.
    QCOMPARE(plot.yAxis->range(), QCPRange(-5, 5));
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 200));
}

// Readings of 9.9e37 of either sign stand for an overload. They count as samples, so the total is
// 5, but not as matches or extremes: 1.5 and 0.25 match, MAX is 3 and MIN 0.25. In the curve they
// keep their place as NaN, where QCustomPlot breaks the line.
void tst_FormPreview::overloadIsAGapAndNoExtreme()
{
    store({1.5, 9.9e37, 3, -9.9e37, 0.25});
    PreviewSources s = sources(true, false);
    s.limits = {QStringLiteral("2.5"), QStringLiteral("-1"), QString()};
    FormPreview preview(*ctx_, s);
    QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:5"));
    QCOMPARE(preview.Label1[4]->text(), QStringLiteral("Match condition:2"));
    QCOMPARE(preview.Label1[5]->text(), QStringLiteral("MAX:3"));
    QCOMPARE(preview.Label1[6]->text(), QStringLiteral("MIN:0.25"));
    QCustomPlot& plot = *preview.CWGraph1;
    QCOMPARE(plot.graph(0)->dataCount(), 5);
    // NaN is unequal even to itself, so it has to be asked for with isnan().
    QVERIFY(std::isnan(plot.graph(0)->data()->at(1)->value));
    QVERIFY(std::isnan(plot.graph(0)->data()->at(3)->value));
}

// A cancelled dialog is told as an error with its number, and nothing is written.
void tst_FormPreview::cancelledDialogPrintsNothing()
{
    FormPreview preview(*ctx_, sources(true, true));
    const QString file = dir_->filePath(QStringLiteral("never.pdf"));
    // The printer is given a working PDF target beforehand. If the page were printed in spite of
    // the cancel, the file would be there and the last check would fail.
    preview.printer().setOutputFormat(QPrinter::PdfFormat);
    preview.printer().setOutputFileName(file);
    preview.choosePrinter = [](QPrinter&) { return false; };
    preview.SSCommand1_Click();
    QCOMPARE(told_, QStringList{QStringLiteral("Error happen cause by 32755:Cancel was selected.")});
    QVERIFY(!QFileInfo::exists(file));
}

// The folders in the path don't exist, so the PDF can't be created. One message must come, and it
// must name the file; the number and reason between are left open.
void tst_FormPreview::failedPrintIsTold()
{
    FormPreview preview(*ctx_, sources(false, true));
    const QString file = dir_->filePath(QStringLiteral("no/such/folder/report.pdf"));
    const QStringList told = printTo(preview, file);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("Error happen cause by ")), qPrintable(told[0]));
    QVERIFY2(told[0].contains(file), qPrintable(told[0]));
}

// With no room the write fails at once; with 8 KiB it can begin and runs out part of the way
// through, which is the harder case for keeping the old file.
void tst_FormPreview::fullDiskKeepsTheOldPdf_data()
{
    QTest::addColumn<int>("freeKiB");
    QTest::newRow("full disk") << 0;
    QTest::newRow("room for part of it") << 8;
}

// Prints once with room to spare, fills the disk and prints again to the same name. The second
// print must fail with one message and leave the first PDF byte for byte as it was, which rules
// out writing straight over it.
void tst_FormPreview::fullDiskKeepsTheOldPdf()
{
    QFETCH(int, freeKiB);
    SmallDisk disk(256);
    // Where the small disk can't be set up the test is skipped with the reason, not failed.
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    FormPreview preview(*ctx_, sources(true, true));
    const QString file = disk.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(printTo(preview, file), QStringList{});
    const ReportPdf::Result written = ReportPdf::read(file);
    QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();
    // The row with 8 KiB free proves something only if the report needs more than that.
    QVERIFY(earlierBytes.size() > 8 * 1024);
    disk.fill(qint64(freeKiB) * 1024);

    const QStringList told = printTo(preview, file);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(file), qPrintable(told[0]));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), earlierBytes);
    // The failed print must not leave a half-written file beside the report either.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"report.pdf"});
}

// Accepting the dialog unchanged, where no printer is installed, must still give a report: the
// page goes to a PDF and nothing is told.
void tst_FormPreview::withoutPrinterThePageGoesToPdf()
{
    // With a printer installed the accepted defaults could send a real page to it.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("a printer is installed here");
    FormPreview preview(*ctx_, sources(true, true));
    preview.choosePrinter = [](QPrinter&) { return true; }; // the dialog's defaults, accepted
    preview.SSCommand1_Click();
    QCOMPARE(told_, QStringList{});
    QCOMPARE(preview.printer().outputFormat(), QPrinter::PdfFormat);
    // The test chose no file name, so it asks the printer where the page went.
    const ReportPdf::Result pdf = ReportPdf::read(preview.printer().outputFileName());
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QVERIFY(pdf.text.contains(QStringLiteral("MEMObench run")));
}

void tst_FormPreview::longReportAsksFirst_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("answer"); // to the question; 0 for none asked
    QTest::newRow("a short table prints at once") << 20 << 0;
    QTest::newRow("long: all pages") << 4000 << int(QMessageBox::Yes);
    QTest::newRow("long: the summary") << 4000 << int(QMessageBox::No);
    QTest::newRow("long: cancelled") << 4000 << int(QMessageBox::Cancel);
}

// Over 50 pages the print key says how many and offers the summary page without the table.
void tst_FormPreview::longReportAsksFirst()
{
    QFETCH(int, samples);
    QFETCH(int, answer);
    PreviewSources s = sources(false, true);
    // The sample row is saved before the list is cut down to the heading. rowAt then returns it
    // for any index and extraRows says how often, so 4000 samples need no 4000 stored rows.
    const QStringList row = s.grid.rows.value(1);
    s.grid.rows = s.grid.rows.mid(0, 1);
    s.grid.rowAt = [row](qsizetype) { return row; };
    s.grid.extraRows = samples;
    FormPreview preview(*ctx_, s);
    // An answer is queued just where a question is expected. In the short case a question would
    // turn up among the messages and fail the test.
    if (answer != 0)
        boxes_.answers = {QMessageBox::StandardButton(answer)};
    const QString file = dir_->filePath(QStringLiteral("long.pdf"));
    const QStringList said = printTo(preview, file);
    if (answer == 0) {
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'|')));
        QVERIFY(preview.pagesPrinted() >= 1 && preview.pagesPrinted() <= 50);
        return;
    }
    QCOMPARE(said.size(), 1);
    // The sample count is put into the pattern, so the question must name it, and the page count
    // is captured for comparison with what is printed.
    const QRegularExpressionMatch asked =
        QRegularExpression(QStringLiteral("needs about (\\d+) pages for its %1 samples").arg(samples))
            .match(said.at(0));
    QVERIFY2(asked.hasMatch(), qPrintable(said.at(0)));
    const int estimated = asked.captured(1).toInt();
    QVERIFY(estimated > 50);
    if (answer == QMessageBox::Yes) {
        // The estimate is the count within a page or two.
        QVERIFY2(
            std::abs(preview.pagesPrinted() - estimated) <= 2,
            qPrintable(QStringLiteral("%1 printed, %2 told").arg(preview.pagesPrinted()).arg(estimated)));
    } else if (answer == QMessageBox::No) {
        // The summary leaves out the table, so a single page remains however many samples there
        // are.
        QCOMPARE(preview.pagesPrinted(), 1);
    } else {
        QVERIFY(!QFile::exists(file));
    }
}

// The page scrolls inside a dialog that fits the screen, zooms with its texts, and the dialog
// tells how many pages the report needs.
void tst_FormPreview::previewScrollsZoomsAndCounts()
{
    PreviewSources s = sources(false, true);
    const QStringList row = s.grid.rows.value(1);
    s.grid.rows = s.grid.rows.mid(0, 1);
    s.grid.rowAt = [row](qsizetype) { return row; };
    s.grid.extraRows = 4000;
    FormPreview preview(*ctx_, s);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The pattern covers the whole label, so it may hold nothing but the count.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^(\\d+) pages$")).match(preview.lblPages->text());
    QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() > 50, qPrintable(preview.lblPages->text()));
    QVERIFY(preview.screen()->availableGeometry().contains(preview.frameGeometry()));

    // Size and font are noted before the first click, as the measure for the zoomed page.
    const QSize design = preview.page()->size();
    const double point = preview.Label1[0]->font().pointSizeF();
    preview.cmdZoomIn->click();
    QCOMPARE(preview.zoom(), 1.25);
    QVERIFY(preview.page()->width() > design.width() && preview.page()->height() > design.height());
    // The texts must grow by the same factor as the zoom; otherwise they would no longer fit their
    // places on the larger page.
    QCOMPARE(preview.Label1[0]->font().pointSizeF(), point * 1.25);
    auto* area = preview.findChild<QScrollArea*>();
    QVERIFY(area != nullptr);
    // Larger than its view, the page can be scrolled to its foot.
    if (preview.page()->height() > area->viewport()->height())
        QVERIFY(area->verticalScrollBar()->maximum() >=
                preview.page()->height() - area->viewport()->height());
    // Ten clicks are more than needed to reach the smallest zoom. It must stop at 0.5 and disable
    // the button, and a click on a disabled button does nothing.
    for (int i = 0; i < 10; ++i)
        preview.cmdZoomOut->click();
    QCOMPARE(preview.zoom(), 0.5);
    QVERIFY(!preview.cmdZoomOut->isEnabled());
}

// The page as printed to a real PDF and read back: no two texts share a place (a long table stops
// above the Data labels and goes on on the next page), the comment keeps its line breaks, the
// graph is at one resolution across and down, and the file names its title and maker.
void tst_FormPreview::printedPageKeepsTextsApart_data()
{
    QTest::addColumn<bool>("graph");
    QTest::addColumn<bool>("data");
    QTest::addColumn<int>("rows");
    QTest::newRow("Data only, 40 rows") << false << true << 40;
    QTest::newRow("Graph and Data, 40 rows") << true << true << 40;
    QTest::newRow("Graph only") << true << false << 0;
}

void tst_FormPreview::printedPageKeepsTextsApart()
{
    QFETCH(bool, graph);
    QFETCH(bool, data);
    QFETCH(int, rows);
    store({1.5, -0.5, 2.25});
    PreviewSources s = sources(graph, data);
    // Keeps the heading and drops the sample that sampleGrid() supplied.
    s.grid.rows.resize(1);
    // Each row gets a minute of its own, from 11:00 to 11:39, so its time can be found and counted
    // in the PDF. Row 1 alone has a comment, with a line break in it.
    for (int r = 0; r < rows; ++r)
        s.grid.rows.append({QString::number(r),
                            QStringLiteral("2026/01/02 11:%1:00").arg(r, 2, 10, QChar(u'0')),
                            QStringLiteral("1.5 V"), QString(), QStringLiteral("Time"),
                            r == 1 ? QStringLiteral("probe moved\nrange changed") : QString()});
    // Counted from 0, this is the Comment column.
    s.grid.wrapColumn = 5;
    FormPreview preview(*ctx_, s);
    // The statistics at their longest.
    preview.Label1[1]->setText(QStringLiteral("Total sample times:99999999"));
    // These replace the short texts of the three stored samples, so the overlap check meets wide
    // ones. The time belongs to the count above it: 99999999 seconds are 1157 days, or 99964800
    // seconds, and 35199 more, which is 9:46:39.
    preview.Label1[3]->setText(QStringLiteral("Total Time:1157D 9:46:39"));
    preview.Label1[4]->setText(QStringLiteral("Match condition:99999999"));
    preview.Label1[5]->setText(QStringLiteral("MAX:-1.234567E-05"));
    preview.Label1[6]->setText(QStringLiteral("MIN:-1.234567E-05"));
    const QString file = dir_->filePath(QStringLiteral("page.pdf"));
    QCOMPARE(printTo(preview, file), QStringList{});

    const QList<ReportPdf::Word> words = ReportPdf::words(file);
    // An empty word list would have no overlaps and pass the next check without proving anything.
    QVERIFY(!words.isEmpty());
    const QString clash = ReportPdf::overlap(words);
    QVERIFY2(clash.isEmpty(), qPrintable(clash));
    const ReportPdf::Result pdf = ReportPdf::read(file);
    // Exactly one hit per time shows that the page break neither loses a row nor prints it twice.
    for (int r = 0; r < rows; ++r)
        QCOMPARE(pdf.text.count(QStringLiteral("2026/01/02 11:%1:00").arg(r, 2, 10, QChar(u'0'))), 1);
    if (rows > 1) {
        // Two lines of one cell: "range" under "probe".
        auto find = [&](const QString& text) {
            // The first word with this text is taken; "probe" and "range" occur in the comment of
            // row 1 alone.
            for (const ReportPdf::Word& w : words)
                if (w.text == text)
                    return w.box;
            return QRectF();
        };
        // Positions grow downwards. Half a point of slack lets the two line boxes touch: if
        // "probe" ends at 100, "range" may start just below 99.5. Equal left edges show that the
        // second line begins where the first does.
        QVERIFY(find(QStringLiteral("range")).top() > find(QStringLiteral("probe")).bottom() - 0.5);
        QCOMPARE(find(QStringLiteral("range")).left(), find(QStringLiteral("probe")).left());
    }

    const QMap<QString, QString> fields = ReportPdf::info(file);
    QCOMPARE(fields.value(QStringLiteral("Title")), preview.Label1[0]->text());
    // Only the start of the maker's name is fixed; what follows it may vary.
    QVERIFY2(fields.value(QStringLiteral("Creator")).startsWith(QStringLiteral("qtv5170")),
             qPrintable(fields.value(QStringLiteral("Creator"))));
    const QList<QPair<int, int>> ppi = ReportPdf::picturePpi(file);
    // The graph is the one picture on the page, so without it the PDF must hold none.
    QCOMPARE(ppi.size(), graph ? 1 : 0);
    // One step of difference is allowed because the resolutions are listed as whole numbers.
    for (const auto& [across, down] : ppi)
        QVERIFY2(std::abs(across - down) <= 1,
                 qPrintable(QStringLiteral("%1 x %2 ppi").arg(across).arg(down)));
}

// On screen the statistics labels hold their longest texts whole, each clear of its neighbour.
void tst_FormPreview::statisticsLabelsHoldLongNumbers()
{
    FormPreview preview(*ctx_, sources(true, false));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    // The empty first entry makes the index equal to the label number, since label 0 is not one of
    // the statistics. The interval shown is just short of the 86400 seconds of a day.
    const QStringList longest{QString(),
                              QStringLiteral("Total sample times:99999999"),
                              QStringLiteral("interval:86399.99sec"),
                              QStringLiteral("Total Time:1157D 9:46:39"),
                              QStringLiteral("Match condition:99999999"),
                              QStringLiteral("MAX:-1.234567E-05"),
                              QStringLiteral("MIN:-1.234567E-05")};
    for (int k = 1; k <= 6; ++k) {
        QLabel* label = preview.Label1[std::size_t(k)];
        // The helper answers with a description of what is wrong, or with an empty text when the
        // label holds the given text whole.
        const QString problem = wholeTextProblem(label, longest[k]);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

// Thins 100000 points to 100 columns, so each column covers 1000 samples. The curve must shrink a
// lot and still keep its ends, its spikes and its gaps, or the picture would differ from the full
// trace.
void tst_FormPreview::thinnedCurveKeepsExtremesAndGaps()
{
    Report::PreviewTrace trace;
    const qsizetype n = 100000;
    trace.Values.fill(1.0, n);
    // Samples 40000 to 40999 share a column, so both the spike and the dip fall into it. Keeping
    // one point per column, or an average, would lose at least one of them.
    trace.Values[40001] = 7.0;  // a spike inside a column
    trace.Values[40002] = -3.0; // and a dip beside it
    trace.Values[70000] = std::numeric_limits<double>::quiet_NaN();
    trace.SampleCount = int(n);
    // With a high limit set, thin() must also supply its line, with as many points as the thinned
    // curve.
    trace.hasHigh = true;
    trace.thin(0, double(n), 100);

    // This leaves fewer than 20 points per column on average.
    QVERIFY(trace.Values.size() < 2000);
    QCOMPARE(trace.Keys.size(), trace.Values.size());
    // Keys are sample positions and must stay in order, as the line is drawn from one to the next.
    QVERIFY(std::is_sorted(trace.Keys.begin(), trace.Keys.end()));
    QCOMPARE(trace.Keys.first(), 0.0);
    QCOMPARE(trace.Keys.last(), double(n - 1));
    // A missing key gives an empty optional, so a point that was dropped can't be mistaken for one
    // with a wrong value. Keys are whole numbers here, so the exact search is sound.
    const auto valueAt = [&](double key) {
        const qsizetype at = trace.Keys.indexOf(key);
        return at < 0 ? std::optional<double>() : std::optional<double>(trace.Values[at]);
    };
    QCOMPARE(valueAt(40001), std::optional<double>(7.0));
    QCOMPARE(valueAt(40002), std::optional<double>(-3.0));
    // The first half asks whether the gap kept its key, the second whether it is still a gap.
    QVERIFY(valueAt(70000) && std::isnan(*valueAt(70000)));
    QCOMPARE(trace.HighLimits.size(), trace.Values.size());
}

void tst_FormPreview::longTraceIsReadAsAJob_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("read") << false;
    QTest::newRow("cancelled half-way") << true;
}

// A trace this long must be read on the worker while the window thread keeps running. The test
// starts it through showPreview(), watches with two timers from the event loop and checks the
// opened preview, in one data row after a first attempt was cancelled.
void tst_FormPreview::longTraceIsReadAsAJob()
{
    QFETCH(bool, cancel);
    // Taken from the program's own threshold, so the trace stays long enough for the worker if
    // that number changes.
    const int samples = int(Report::backgroundPreviewSamples) + 100000;
    storeMany(samples);
    PreviewSources shown = sources(true, false);
    shown.timeUpper = samples; // the whole trace across the picture
    RecordJobs jobs;
    // Declared after jobs, which it refers to, so it is destroyed first.
    const JobLinks links(jobs);

    // The window thread's own timer, and what an opened preview showed (read from inside its
    // modal loop, which is then closed).
    int ticksWhileRead = 0;
    QTimer tick;
    // With an interval of 0 the timer fires whenever the event loop is free. If the trace were
    // read on this thread, the loop would stand still while the job is busy and the count would
    // stay 0.
    connect(&tick, &QTimer::timeout, this, [&] { ticksWhileRead += jobs.busy() ? 1 : 0; });
    tick.start(0);
    int opened = 0;
    QStringList captions;
    int points = -1;
    double highest = 0;
    QTimer look;
    // The preview runs its own modal loop and is not handed to the test, so this timer searches
    // the top-level windows for it. Everything needed is copied out before reject(), because the
    // dialog may be gone afterwards.
    connect(&look, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<FormPreview*>(widget);
            if (preview == nullptr || !preview->isVisible())
                continue;
            ++opened;
            captions = {preview->Label1[1]->text(), preview->Label1[5]->text(), preview->Label1[6]->text()};
            const QCPGraph& curve = *preview->CWGraph1->graph(0);
            points = curve.dataCount();
            for (int i = 0; i < points; ++i)
                highest = std::max(highest, curve.data()->at(i)->value);
            preview->reject();
        }
    });
    look.start(5);

    Report::showPreview(*ctx_, links, shown, nullptr);
    QVERIFY(jobs.busy()); // the key returned at once: the trace is read on the worker
    // Asked before its first chunk ends, so that it stops there whatever the machine's speed.
    if (cancel)
        jobs.cancel();
    // Waiting this way keeps the event loop turning, which both timers need in order to fire.
    QTRY_VERIFY_WITH_TIMEOUT(!jobs.busy(), 60000);
    QVERIFY(ticksWhileRead > 0);
    if (cancel) {
        // Nothing opens, nothing is told, and the next press reads again.
        QTest::qWait(50);
        // The wait covers about ten rounds of the 5 ms search, so a preview opened in spite of the
        // cancel would have been counted.
        QCOMPARE(opened, 0);
        QCOMPARE(told_, QStringList{});
        // This second reading is left to finish, so both data rows end in the same checks below.
        Report::showPreview(*ctx_, links, shown, nullptr);
        QVERIFY(jobs.busy());
    }
    // The job can be over before its preview is on the screen, so the wait is for the opened
    // dialog and not for the worker.
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 60000);
    // The total counts the stored samples, not the fewer points left in the curve.
    QCOMPARE(captions, (QStringList{QStringLiteral("Total sample times:%1").arg(samples),
                                    QStringLiteral("MAX:9.99"), QStringLiteral("MIN:0")}));
    // The curve is thinned, its peaks kept.
    QVERIFY2(points > 0 && points < 50000, qPrintable(QString::number(points)));
    // The 9.99 at the top of each cycle must survive the thinning exactly.
    QCOMPARE(highest, 9.99);
    QCOMPARE(told_, QStringList{});
}

// Creates the application object that widgets need and runs the private slots, with init() and
// cleanup() around each data row. The moc output is included after it because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(tst_FormPreview)
#include "tst_FormPreview.moc"
