#pragma once

// The report page: its elements in twips and the one routine that paints them on any paint
// device (the preview window, a printer, a PDF file). The painter only sees a ReportData, so it
// can be tested without the windows the data comes from.

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

class QPainter;
class QPagedPaintDevice;
class QFontMetricsF;

namespace Report {

// Label1(0) to Label1(10).
inline constexpr int labelCount = 11;

struct LabelElement {
    QRectF twips; // left, top, width, height
    QString fontFamily;
    double pointSize;
    bool italic;
    QString designText;
};

// The design of the page; the preview places its widgets from it, the painter its texts.
const std::array<LabelElement, labelCount>& labelElements();
inline constexpr QRectF imageTwips{1200, 1020, 7575, 5145};
inline constexpr double tableLeft = 390;
inline constexpr double tableTopWithGraph = 8100;
inline constexpr double tableTopWithoutGraph = 720;
// Gap between a cell's text and the ruled lines around it.
inline constexpr double cellGap = 60;

// Where the table of the first page begins: under the statistics with "Graph"; without it at
// 720 twips, but never across the title (Label1(0) reaches down to 855), whose white
// background would hide the header row.
double tableTop(bool showGraph);

// Label1(k) is shown with "Graph" for k in 1..6, with "Data" for k in 7..10; 0 always.
bool labelShown(int index, bool showGraph, bool showData);

// The face size and the column widths a table prints with.
struct TableLayout {
    double pointSize = 0;
    QList<double> widths;
};

// The sample list as the report prints it: row 0 is the header.
struct ReportGrid {
    QFont font;           // family and point size are used
    QList<double> widths; // design column widths in twips; a column is printed wider to fit its texts
    // The column of free text (the comment) whose texts may wrap onto more lines when the page is
    // too narrow for them on one; -1 for none.
    int wrapColumn = -1;
    // When set, the layout to print with as it is (layoutTable); the preview fits its table once
    // rather than at every paint.
    std::optional<TableLayout> layout;
    QList<QStringList> rows;
    // When set, the rows after the header are read on demand instead, so a long sample table is
    // not copied: rowAt(r) for r in 1..extraRows.
    std::function<QStringList(qsizetype)> rowAt;
    qsizetype extraRows = 0;

    qsizetype rowCount() const
    {
        return rowAt ? std::min<qsizetype>(rows.size(), 1) + extraRows : rows.size();
    }
    QStringList row(qsizetype r) const { return rowAt && r > 0 ? rowAt(r) : rows.value(r); }
};

struct ReportData {
    QString title;   // the PDF's Title
    QString creator; // the PDF's Creator
    bool showGraph = true;
    bool showData = true;
    std::array<QString, labelCount> captions; // Label1 captions
    QImage graphPicture;                      // stretched into Image1's rectangle
    ReportGrid grid;
};

// Design captions and empty grid.
ReportData emptyReport();

// A font of the given family and point size, measured in twips (the painters scale to twips).
QFont twipsFont(const QString& family, double pointSize, bool italic = false);

// text cut from the right, one character at a time, until its width under fm is at most width.
QString FitText(const QFontMetricsF& fm, const QString& text, double width);

// text broken into lines of at most width under fm: at its own line breaks, at blanks, and
// inside a word only when the word alone is wider. Empty text gives one empty line.
QStringList wrapText(const QFontMetricsF& fm, const QString& text, double width);

// The printed width of each column so that every text of the grid (header and rows) fits: the
// design width, or the widest text where that is wider. When room > 0 and the table would be
// wider than room (twips from its left edge), the design widths give way first and then the wrap
// column takes what is left; the result can still be wider than room when the other columns
// alone are.
QList<double> fittedWidths(const QFontMetricsF& fm, const ReportGrid& grid, double room = 0);

// Width of a table with these column widths, from its left edge to its right.
double tableWidth(const QList<double>& widths);

// The grid's face size and fitted widths (fittedWidths); when room > 0 and the columns still pass
// it, the face is made smaller until they keep within it.
TableLayout layoutTable(const ReportGrid& grid, double room = 0);

// Where the painter is on the page, in twips.
struct TableResult {
    double bottom = 0; // bottom edge of the last piece drawn
    int rowsDrawn = 0; // data and header rows, counting repeated headers
    int pages = 1;
};

// Draws the grid as a ruled table, top left at (xmin, ymin) twips, on a painter whose
// coordinates are twips, its columns as wide as their texts need (fittedWidths). When pageRight
// > 0 the table keeps within it: the wrap column's texts wrap, and if that is not enough the
// table's face is made smaller (layoutTable; the grid's own layout when it has one). When pageBottom > 0 and
// newPage is given, rows that would pass pageBottom go on further pages (newPage() starts one and returns
// false when it cannot), each piece beginning with the header row at continuedTop.
// firstBottom > 0 ends the first piece higher than pageBottom (the labels under it).
TableResult PrintFlexGrid(QPainter& ptr, const ReportGrid& flxdata, double xmin, double ymin,
                          double pageBottom = 0, const std::function<bool()>& newPage = {},
                          double continuedTop = tableTopWithoutGraph, double pageRight = 0,
                          double firstBottom = 0);

// Where the first page's table must end: above the Data labels (Label1(7) to (10)) when the table
// starts above them (no graph); 0 when nothing is below it.
double firstTableBottom(bool showGraph, bool showData);

// The picture's place on the page: inside imageTwips at the picture's own aspect, centred.
QRectF pictureTwips(const QSize& picture);

enum class Parts { Everything, TableOnly };

// Scales the painter from device pixels to twips (device DPI / 1440).
void scaleToTwips(QPainter& painter);

// Paints one page on a painter already scaled to twips: the visible labels in index order, the
// picture, the table. The table is cut at pageBottom only when newPage is given; it keeps within
// pageRight when that is > 0.
TableResult paintPage(QPainter& painter, const ReportData& data, Parts parts = Parts::Everything,
                      double pageBottom = 0, const std::function<bool()>& newPage = {}, double pageRight = 0);

// The width of a paged device's page in twips.
double pageWidthTwips(const QPagedPaintDevice& device);

// The whole report on a paged device (printer, PDF writer): the table goes on as many pages as
// it needs. False when painting could not start on the device.
bool printReport(QPagedPaintDevice& device, const ReportData& data);

} // namespace Report
