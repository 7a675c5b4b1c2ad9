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

// The sample list as the report prints it: row 0 is the header.
struct ReportGrid {
    QFont font;           // family and point size are used
    QList<double> widths; // column widths in twips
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

// Where the painter is on the page, in twips.
struct TableResult {
    double bottom = 0; // bottom edge of the last piece drawn
    int rowsDrawn = 0; // data and header rows, counting repeated headers
    int pages = 1;
};

// Draws the grid as a ruled table, top left at (xmin, ymin) twips, on a painter whose
// coordinates are twips. When pageBottom > 0 and newPage is given, rows that would pass
// pageBottom go on further pages (newPage() starts one and returns false when it cannot), each
// piece beginning with the header row at continuedTop.
TableResult PrintFlexGrid(QPainter& ptr, const ReportGrid& flxdata, double xmin, double ymin,
                          double pageBottom = 0, const std::function<bool()>& newPage = {},
                          double continuedTop = tableTopWithoutGraph);

enum class Parts { Everything, TableOnly };

// Scales the painter from device pixels to twips (device DPI / 1440).
void scaleToTwips(QPainter& painter);

// Paints one page on a painter already scaled to twips: the visible labels in index order, the
// picture, the table. The table is cut at pageBottom only when newPage is given.
TableResult paintPage(QPainter& painter, const ReportData& data, Parts parts = Parts::Everything,
                      double pageBottom = 0, const std::function<bool()>& newPage = {});

// The whole report on a paged device (printer, PDF writer): the table goes on as many pages as
// it needs. False when painting could not start on the device.
bool printReport(QPagedPaintDevice& device, const ReportData& data);

} // namespace Report
