// The page painter on plain data: the ruled table's geometry, text fitting, the page's elements
// and the table running on over further pages, on a recording device and on a real PDF.

#include "RecordingDevice.h"
#include "ReportPdf.h"
#include "records/report/ReportPage.h"

#include <QFontMetricsF>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace Report;

namespace {

ReportGrid smallGrid()
{
    ReportGrid grid;
    grid.font = QFont(QStringLiteral("DejaVu Sans"));
    grid.font.setPointSizeF(8);
    grid.widths = {1600, 2400, 1200};
    grid.rows = {{"Sampling Time", "Interval", "Comment"},
                 {"0", "2026/01/02 10:00:00", ""},
                 {"1", "2026/01/02 10:00:01", "a comment far wider than its column"}};
    return grid;
}

QList<double> sorted(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

class tst_ReportPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitText_data();
    void fitText();
    void wrapText_data();
    void wrapText();
    void tableGeometry();
    void tableCellsFitAndEmptyCellsPrintNothing();
    void tableKeepsWithinThePage_data();
    void tableKeepsWithinThePage();
    void tableTopFollowsGraph_data();
    void tableTopFollowsGraph();
    void longTableContinuesOnNextPage();
    void longTableOnPdfEveryRowOnceInOrder();
};

void tst_ReportPage::fitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("cut");

    QTest::newRow("fits") << "1.234 V" << 5000.0 << false;
    QTest::newRow("too wide") << "2026/01/02 10:00:00 and more" << 900.0 << true;
    QTest::newRow("empty") << "" << 1000.0 << false;
    QTest::newRow("no room at all") << "abc" << 0.0 << true;
}

void tst_ReportPage::fitText()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(bool, cut);

    const QFontMetricsF fm(twipsFont(QStringLiteral("DejaVu Sans"), 9.75));
    const QString fitted = FitText(fm, text, width);
    QVERIFY(text.startsWith(fitted)); // only ever cut from the right
    QVERIFY(fm.horizontalAdvance(fitted) <= width);
    QCOMPARE(fitted != text, cut);
    if (cut && fitted.size() < text.size())
        QVERIFY(fm.horizontalAdvance(text.left(fitted.size() + 1)) > width); // the longest that fits
}

void tst_ReportPage::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("breaks");
    QTest::newRow("fits") << "probe moved" << 5000.0 << false;
    QTest::newRow("breaks at blanks") << "probe moved to the second terminal" << 1500.0 << true;
    QTest::newRow("a word wider than the column") << "2026/01/02T10:00:00.000000" << 900.0 << true;
    QTest::newRow("empty") << "" << 1000.0 << false;
    QTest::newRow("its own line breaks") << "probe\nmoved" << 5000.0 << true;
}

void tst_ReportPage::wrapText()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(bool, breaks);
    const QFontMetricsF fm(twipsFont(QStringLiteral("DejaVu Sans"), 9.75));
    const QStringList wrapped = Report::wrapText(fm, text, width);
    QCOMPARE(wrapped.size() > 1, breaks);
    for (const QString& line : wrapped)
        QVERIFY2(fm.horizontalAdvance(line) <= width, qPrintable(line));
    // Nothing is lost: the lines give the text back, with the blanks they were broken at.
    const QString joined = text.contains(u'\n')  ? wrapped.join(u'\n')
                           : text.contains(u' ') ? wrapped.join(u' ')
                                                 : wrapped.join(QString());
    QCOMPARE(joined, text);
}

void tst_ReportPage::tableGeometry()
{
    RecordingDevice device;
    QPainter painter(&device);
    ReportGrid grid = smallGrid();
    // Texts that fit their design widths: the columns keep them.
    grid.rows[2][2] = QStringLiteral("ok");
    const double xmin = 390, ymin = 720, g = cellGap;
    const TableResult result = PrintFlexGrid(painter, grid, xmin, ymin);
    painter.end();
    const RecordingEngine& e = device.engine();

    const double right = xmin + g + (1600 + 2 * g) + (2400 + 2 * g) + (1200 + 2 * g);
    QCOMPARE(e.rects.size(), 1);
    QCOMPARE(e.rects[0].topLeft(), QPointF(xmin, ymin));
    QCOMPARE(e.rects[0].right(), right);
    QCOMPARE(e.rects[0].bottom(), result.bottom);

    QList<double> rowLines, columnLines;
    for (const QLineF& line : e.lines) {
        if (line.y1() == line.y2()) {
            QCOMPARE(line.x1(), xmin);
            QCOMPARE(line.x2(), right);
            rowLines.append(line.y1());
        } else {
            QCOMPARE(line.x1(), line.x2());
            QCOMPARE(line.y1(), ymin);
            QCOMPARE(line.y2(), result.bottom);
            columnLines.append(line.x1());
        }
    }
    // A line above every row but the header; the rows are all of one height.
    QCOMPARE(rowLines.size(), 2);
    const double rowHeight = (result.bottom - ymin) / 3;
    QCOMPARE(sorted(rowLines), (QList<double>{ymin + rowHeight, ymin + 2 * rowHeight}));
    QVERIFY(rowHeight > 2 * g);
    // A line after every column but the last.
    QCOMPARE(sorted(columnLines), (QList<double>{xmin + 1600 + 2 * g, xmin + 4000 + 4 * g}));
}

void tst_ReportPage::tableCellsFitAndEmptyCellsPrintNothing()
{
    RecordingDevice device;
    QPainter painter(&device);
    const ReportGrid grid = smallGrid();
    PrintFlexGrid(painter, grid, 390, 720);
    const QFontMetricsF fm(painter.font());
    painter.end();
    const auto& texts = device.engine().texts;

    // Eight cells, one of them empty.
    QCOMPARE(texts.size(), 8);
    QCOMPARE(texts[0].text, QStringLiteral("Sampling Time"));
    QCOMPARE(texts[0].at.x(), 390 + cellGap);
    QCOMPARE(texts[1].at.x(), 390 + cellGap + 1600 + 2 * cellGap);
    QCOMPARE(texts[3].text, QStringLiteral("0"));
    QCOMPARE(texts[4].text, QStringLiteral("2026/01/02 10:00:00"));
    QCOMPARE(texts[5].text, QStringLiteral("1")); // the empty comment printed nothing
    // A text wider than its design width widens its column: it prints whole.
    QCOMPARE(texts[7].text, grid.rows[2][2]);
    const QRectF table = device.engine().rects.at(0);
    QVERIFY(table.right() >= texts[7].at.x() + fm.horizontalAdvance(grid.rows[2][2]) + cellGap);
}

// A page edge the fitted columns would pass: the wrap column's texts wrap, or else the face gets
// smaller; every text comes out whole and the table keeps within the page.
void tst_ReportPage::tableKeepsWithinThePage_data()
{
    QTest::addColumn<int>("wrapColumn");
    QTest::addColumn<double>("pageRight");
    QTest::addColumn<bool>("wraps");
    QTest::addColumn<bool>("smallerFace");
    QTest::newRow("wide page: one line") << 2 << 20000.0 << false << false;
    QTest::newRow("the comment wraps") << 2 << 6000.0 << true << false;
    QTest::newRow("nothing may wrap: a smaller face") << -1 << 6000.0 << false << true;
    QTest::newRow("too narrow to wrap enough") << 2 << 4000.0 << true << true;
}

void tst_ReportPage::tableKeepsWithinThePage()
{
    QFETCH(int, wrapColumn);
    QFETCH(double, pageRight);
    QFETCH(bool, wraps);
    QFETCH(bool, smallerFace);

    RecordingDevice device;
    QPainter painter(&device);
    ReportGrid grid = smallGrid();
    grid.wrapColumn = wrapColumn;
    const double xmin = 390;
    PrintFlexGrid(painter, grid, xmin, 720, 0, {}, tableTopWithoutGraph, pageRight);
    const double printedSize = painter.font().pixelSize() / 20.0;
    painter.end();
    const RecordingEngine& e = device.engine();

    QVERIFY(e.rects.at(0).right() <= pageRight);
    QCOMPARE(printedSize < 8.0, smallerFace);
    QStringList printed;
    for (const RecordedText& t : e.texts)
        printed << t.text;
    // Every text but the comment on one line, whole; the comment's lines give it back in order.
    for (const QString& text :
         {QStringLiteral("Sampling Time"), QStringLiteral("Interval"), QStringLiteral("Comment"),
          QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("2026/01/02 10:00:01")})
        QVERIFY2(printed.contains(text), qPrintable(text));
    const QString comment = grid.rows[2][2];
    QCOMPARE(printed.contains(comment), !wraps);
    QString rejoined;
    for (qsizetype i = printed.indexOf(QStringLiteral("2026/01/02 10:00:01")) + 1; i < printed.size(); ++i)
        rejoined += (rejoined.isEmpty() ? QString() : QStringLiteral(" ")) + printed[i];
    QCOMPARE(rejoined, comment);
}

void tst_ReportPage::tableTopFollowsGraph_data()
{
    QTest::addColumn<bool>("graph");
    QTest::addColumn<double>("top");
    QTest::newRow("Graph and Data") << true << 8100.0;
    // Below the title, not across it.
    QTest::newRow("Data only") << false << 855.0;
}

void tst_ReportPage::tableTopFollowsGraph()
{
    QFETCH(bool, graph);
    QFETCH(double, top);

    ReportData data = emptyReport();
    data.showGraph = graph;
    data.graphPicture = QImage(40, 30, QImage::Format_RGB32);
    data.grid = smallGrid();
    RecordingDevice device;
    QPainter painter(&device);
    paintPage(painter, data);
    painter.end();
    const RecordingEngine& e = device.engine();
    QCOMPARE(e.rects.size(), 1);
    QCOMPARE(e.rects[0].topLeft(), QPointF(tableLeft, top));
    QCOMPARE(e.images.size(), graph ? 1 : 0);
    if (graph) {
        // Inside the picture's place, centred, at the picture's own 4:3, not stretched to fill.
        const QRectF drawn = e.images[0];
        QVERIFY(imageTwips.contains(drawn));
        QCOMPARE(drawn.center(), imageTwips.center());
        QCOMPARE(drawn.width() / drawn.height(), 40.0 / 30.0);
        QVERIFY(drawn.height() == imageTwips.height() || drawn.width() == imageTwips.width());
    }
}

void tst_ReportPage::longTableContinuesOnNextPage()
{
    ReportGrid grid = smallGrid();
    grid.rows.resize(1);
    for (int r = 0; r < 200; ++r)
        grid.rows.append({QString::number(r), QStringLiteral("t"), QString()});

    RecordingDevice device;
    QPainter painter(&device);
    const double pageBottom = 15000;
    QList<int> breaksAt; // texts drawn before each new page
    const TableResult result = PrintFlexGrid(painter, grid, 390, 8100, pageBottom, [&] {
        breaksAt.append(int(device.engine().texts.size()));
        return true;
    });
    painter.end();
    const RecordingEngine& e = device.engine();

    QVERIFY(result.pages > 1);
    QCOMPARE(result.pages, breaksAt.size() + 1);
    QCOMPARE(e.rects.size(), result.pages); // each piece has its own frame
    for (const QRectF& r : e.rects)
        QVERIFY(r.bottom() <= pageBottom);
    QCOMPARE(e.rects[1].top(), tableTopWithoutGraph);

    // Column 0: a header at the top of every piece, and every row once, in order.
    QStringList numbers;
    int headers = 0;
    for (const RecordedText& t : e.texts) {
        if (t.at.x() != 390 + cellGap)
            continue;
        if (t.text == u"Sampling Time")
            ++headers;
        else
            numbers.append(t.text);
    }
    QCOMPARE(headers, result.pages);
    QStringList expected;
    for (int r = 0; r < 200; ++r)
        expected.append(QString::number(r));
    QCOMPARE(numbers, expected);
    for (int at : breaksAt)
        QCOMPARE(e.texts[at].text, QStringLiteral("Sampling Time"));
}

void tst_ReportPage::longTableOnPdfEveryRowOnceInOrder()
{
    ReportData page = emptyReport();
    page.grid = smallGrid();
    page.grid.rows.resize(1);
    QStringList times;
    for (int r = 0; r < 200; ++r) {
        times.append(QStringLiteral("2026/01/02 %1:%2:%3")
                         .arg(10 + r / 3600, 2, 10, QChar(u'0'))
                         .arg(r / 60 % 60, 2, 10, QChar(u'0'))
                         .arg(r % 60, 2, 10, QChar(u'0')));
    }
    // Rows read on demand, as the sample table hands them over.
    page.grid.extraRows = times.size();
    page.grid.rowAt = [&times](qsizetype r) {
        return QStringList{QString::number(r - 1), times[r - 1], QString()};
    };

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    {
        QPdfWriter writer(file);
        QVERIFY(printReport(writer, page));
    }
    const ReportPdf::Result pdf = ReportPdf::read(file);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QVERIFY(pdf.pages > 1);
    QCOMPARE(pdf.text.count(QStringLiteral("Sampling Time")), pdf.pages);
    for (const QString& t : times)
        QCOMPARE(pdf.text.count(t), 1);
    QCOMPARE(ReportPdf::missingInOrder(pdf.text, times), QString());
}

QTEST_MAIN(tst_ReportPage)
#include "tst_ReportPage.moc"
