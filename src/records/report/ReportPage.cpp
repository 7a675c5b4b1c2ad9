#include "records/report/ReportPage.h"

#include "coreui/Twips.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>
#include <vector>

namespace Report {

namespace {

const QString uiFace = QStringLiteral("細明體");

LabelElement label(double left, double top, double width, const QString& text)
{
    return {QRectF(left, top, width, 285), uiFace, 9.75, false, text};
}

double pointSizeOf(const QFont& font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    if (font.pixelSize() > 0)
        return Twips::fromPixels(font.pixelSize()) / 20.0;
    return 9.75;
}

void drawTextAt(QPainter& painter, const QFontMetricsF& fm, double x, double y, const QString& text)
{
    if (!text.isEmpty())
        painter.drawText(QPointF(x, y + fm.ascent()), text);
}

} // namespace

const std::array<LabelElement, labelCount>& labelElements()
{
    static const std::array<LabelElement, labelCount> elements = {
        LabelElement{QRectF(900, 480, 3735, 375), QStringLiteral("Arial"), 14.25, true,
                     QStringLiteral("Modal:ZR DMM5170")},
        label(960, 6330, 2595, QStringLiteral("Total sampling:")),
        label(960, 6690, 2595, QStringLiteral("Interval:")),
        label(4020, 6690, 2595, QStringLiteral("Total Time:")),
        label(4020, 6330, 2595, QStringLiteral("Match condition:")),
        label(6960, 6330, 2595, QStringLiteral("MAX:")),
        label(6960, 6690, 2595, QStringLiteral("MIN:")),
        label(960, 7170, 8595, QStringLiteral("Memo:")),
        label(960, 7470, 4245, QStringLiteral("Start Time:")),
        label(960, 7770, 4275, QStringLiteral("End Time:")),
        label(5520, 7470, 2595, QStringLiteral("Sample Condition:")),
    };
    return elements;
}

double tableTop(bool showGraph)
{
    if (showGraph)
        return tableTopWithGraph;
    return std::max(tableTopWithoutGraph, labelElements()[0].twips.bottom());
}

bool labelShown(int index, bool showGraph, bool showData)
{
    if (index == 0)
        return true;
    if (index >= 1 && index <= 6)
        return showGraph;
    return showData;
}

ReportData emptyReport()
{
    ReportData data;
    for (int k = 0; k < labelCount; ++k)
        data.captions[std::size_t(k)] = labelElements()[std::size_t(k)].designText;
    return data;
}

QFont twipsFont(const QString& family, double pointSize, bool italic)
{
    QFont font(family);
    // One point is 20 twips; the painter's coordinates are twips.
    font.setPixelSize(std::max(1, int(std::lround(pointSize * 20.0))));
    font.setItalic(italic);
    return font;
}

QString FitText(const QFontMetricsF& fm, const QString& text, double width)
{
    QString fitted = text;
    while (!fitted.isEmpty() && fm.horizontalAdvance(fitted) > width)
        fitted.chop(1);
    return fitted;
}

QStringList wrapText(const QFontMetricsF& fm, const QString& text, double width)
{
    // A line break typed into the text is kept; each of its lines is wrapped on its own.
    if (text.contains(u'\n') || text.contains(u'\r')) {
        QString normal = text;
        normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QStringList lines;
        for (const QString& paragraph : normal.split(u'\n'))
            lines += wrapText(fm, paragraph, width);
        return lines;
    }
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ')) {
        const QString candidate = line.isEmpty() ? word : line + u' ' + word;
        if (fm.horizontalAdvance(candidate) <= width) {
            line = candidate;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        // A word wider than the column alone is broken where it has to be.
        QString rest = word;
        while (rest.size() > 1 && fm.horizontalAdvance(rest) > width) {
            qsizetype n = rest.size() - 1;
            while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
                --n;
            lines.append(rest.left(n));
            rest = rest.mid(n);
        }
        line = rest;
    }
    lines.append(line);
    return lines;
}

double tableWidth(const QList<double>& widths)
{
    double width = cellGap;
    for (double w : widths)
        width += w + 2 * cellGap;
    return width;
}

namespace {

// The widest of many texts under one face. Measuring a text costs about a microsecond, too much
// for a million rows; the sum of its characters' advances (cached) is its width but for kerning,
// so only a text whose sum beats every sum before it is measured, and the result keeps a margin
// for what kerning may add.
class WidestText {
public:
    explicit WidestText(const QFontMetricsF& fm)
        : fm_(fm)
    {
        latin_.fill(-1.0);
    }

    void add(const QString& text)
    {
        if (text.isEmpty())
            return;
        const double estimate = estimateOf(text);
        if (estimate < 0) {
            widest_ = std::max(widest_, fm_.horizontalAdvance(text));
        } else if (estimate > widestEstimate_) {
            widestEstimate_ = estimate;
            widest_ = std::max(widest_, fm_.horizontalAdvance(text));
        }
    }
    double widest() const
    {
        constexpr double kerningMargin = 1.02;
        return std::max(widest_, widestEstimate_) * kerningMargin;
    }

private:
    // -1 for a text beyond Latin-1, which is measured whole.
    double estimateOf(const QString& text)
    {
        double sum = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u > 0xFF)
                return -1;
            double& advance = latin_[u];
            if (advance < 0)
                advance = fm_.horizontalAdvance(ch);
            sum += advance;
        }
        return sum;
    }

    const QFontMetricsF& fm_;
    std::array<double, 256> latin_{};
    double widest_ = 0;
    double widestEstimate_ = 0;
};

} // namespace

QList<double> fittedWidths(const QFontMetricsF& fm, const ReportGrid& grid, double room)
{
    const qsizetype columns = grid.widths.size();
    std::vector<WidestText> measures(std::size_t(columns), WidestText{fm});
    const qsizetype rows = grid.rowCount();
    for (qsizetype r = 0; r < rows; ++r) {
        const QStringList cells = grid.row(r);
        for (qsizetype c = 0; c < columns && c < cells.size(); ++c)
            measures[std::size_t(c)].add(cells[c]);
    }
    QList<double> widest(columns, 0.0);
    for (qsizetype c = 0; c < columns; ++c)
        widest[c] = measures[std::size_t(c)].widest();
    QList<double> widths(columns);
    for (qsizetype c = 0; c < columns; ++c)
        widths[c] = std::max(grid.widths[c], widest[c]);
    if (room <= 0 || tableWidth(widths) <= room)
        return widths;

    // Too wide for the page: every column only as wide as its texts, the room left over going to
    // the wrap column (or the last one).
    widths = widest;
    const qsizetype wrap = grid.wrapColumn >= 0 && grid.wrapColumn < columns ? grid.wrapColumn : -1;
    const qsizetype spareTo = wrap >= 0 ? wrap : columns - 1;
    if (spareTo < 0)
        return widths;
    const double others = tableWidth(widths) - widths[spareTo];
    if (wrap >= 0) {
        // The wrap column keeps at least its header whole.
        const double header =
            grid.rowCount() > 0 && wrap < grid.row(0).size() ? fm.horizontalAdvance(grid.row(0)[wrap]) : 0.0;
        widths[wrap] = std::max(room - others, header);
    } else if (tableWidth(widths) < room) {
        widths[spareTo] = room - others;
    }
    return widths;
}

TableLayout layoutTable(const ReportGrid& grid, double room)
{
    TableLayout layout;
    layout.pointSize = pointSizeOf(grid.font);
    layout.widths = fittedWidths(QFontMetricsF(twipsFont(grid.font.family(), layout.pointSize)), grid, room);
    // Columns whose texts cannot wrap and still pass the page's edge: a smaller face, rather than
    // cut texts. The gaps do not shrink with the face, hence a few rounds.
    for (int round = 0; round < 4 && room > 0 && tableWidth(layout.widths) > room; ++round) {
        layout.pointSize *= room / tableWidth(layout.widths) * 0.99;
        layout.widths =
            fittedWidths(QFontMetricsF(twipsFont(grid.font.family(), layout.pointSize)), grid, room);
    }
    return layout;
}

double firstTableBottom(bool showGraph, bool showData)
{
    if (showGraph || !showData)
        return 0;
    // A gap of one cell's margin above the Memo label.
    return labelElements()[7].twips.top() - cellGap;
}

QRectF pictureTwips(const QSize& picture)
{
    if (picture.isEmpty())
        return imageTwips;
    const double scale =
        std::min(imageTwips.width() / picture.width(), imageTwips.height() / picture.height());
    QRectF place(0, 0, picture.width() * scale, picture.height() * scale);
    place.moveCenter(imageTwips.center());
    return place;
}

TableResult PrintFlexGrid(QPainter& ptr, const ReportGrid& flxdata, double xmin, double ymin,
                          double pageBottom, const std::function<bool()>& newPage, double continuedTop,
                          double pageRight, double firstBottom)
{
    const double g = cellGap;
    const TableLayout layout =
        flxdata.layout ? *flxdata.layout : layoutTable(flxdata, pageRight > 0 ? pageRight - xmin : 0);
    const QList<double>& widths = layout.widths;
    ptr.setFont(twipsFont(flxdata.font.family(), layout.pointSize));
    const QFontMetricsF fm(ptr.font());
    const double lineHeight = fm.height();

    double right = xmin + g;
    for (double w : widths)
        right += w + 2 * g;

    TableResult result;
    double pieceTop = ymin;
    double y = ymin;
    int rowsInPiece = 0;

    // A row's cells as they print: the wrap column's texts on as many lines as they need.
    struct PrintedRow {
        QList<QStringList> cells;
        qsizetype lines = 1;
    };
    const auto prepare = [&](const QStringList& texts) {
        PrintedRow row;
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const QString text = c < texts.size() ? texts[c] : QString();
            row.cells.append(c == flxdata.wrapColumn ? wrapText(fm, text, widths[c])
                                                     : QStringList{FitText(fm, text, widths[c])});
            row.lines = std::max(row.lines, row.cells.last().size());
        }
        return row;
    };
    const auto heightOf = [&](const PrintedRow& row) { return 2 * g + lineHeight * double(row.lines); };

    const auto finishPiece = [&](double bottom) {
        ptr.drawRect(QRectF(QPointF(xmin, pieceTop), QPointF(right, bottom)));
        double x = xmin;
        for (qsizetype c = 0; c + 1 < widths.size(); ++c) {
            x += widths[c] + 2 * g;
            ptr.drawLine(QPointF(x, pieceTop), QPointF(x, bottom));
        }
        result.bottom = bottom;
    };
    const auto drawRow = [&](const PrintedRow& row) {
        if (rowsInPiece > 0)
            ptr.drawLine(QPointF(xmin, y), QPointF(right, y));
        y += g;
        double x = xmin + g;
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const QStringList& lines = row.cells[c];
            for (qsizetype k = 0; k < lines.size(); ++k)
                drawTextAt(ptr, fm, x, y + lineHeight * double(k), lines[k]);
            x += widths[c] + 2 * g;
        }
        y += g + lineHeight * double(row.lines);
        ++rowsInPiece;
        ++result.rowsDrawn;
    };

    const bool paging = pageBottom > 0 && bool(newPage);
    const qsizetype rowCount = flxdata.rowCount();
    const PrintedRow header = prepare(flxdata.row(0));
    for (qsizetype r = 0; r < rowCount; ++r) {
        const PrintedRow row = r == 0 ? header : prepare(flxdata.row(r));
        const double bottom = result.pages == 1 && firstBottom > 0
                                  ? (pageBottom > 0 ? std::min(pageBottom, firstBottom) : firstBottom)
                                  : pageBottom;
        if (bottom > 0 && r > 0 && y + heightOf(row) > bottom) {
            // A continued piece holds its repeated header; break only once it holds a data row
            // too, so a page too short for two rows cannot loop forever.
            const bool pieceHasData = result.pages == 1 ? rowsInPiece >= 1 : rowsInPiece >= 2;
            if (!paging) {
                // The preview shows one page: what falls below it is not drawn.
                break;
            }
            if (pieceHasData) {
                finishPiece(y);
                if (!newPage())
                    return result;
                ++result.pages;
                pieceTop = y = continuedTop;
                rowsInPiece = 0;
                drawRow(header);
            }
        }
        drawRow(row);
    }
    finishPiece(y);
    return result;
}

void scaleToTwips(QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    painter.scale(device->logicalDpiX() / 1440.0, device->logicalDpiY() / 1440.0);
}

TableResult paintPage(QPainter& painter, const ReportData& data, Parts parts, double pageBottom,
                      const std::function<bool()>& newPage, double pageRight)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    if (parts == Parts::Everything) {
        for (int k = 0; k < labelCount; ++k) {
            if (!labelShown(k, data.showGraph, data.showData))
                continue;
            // Only the face and the size go to the page, as the printer takes them.
            const LabelElement& element = labelElements()[std::size_t(k)];
            painter.setFont(twipsFont(element.fontFamily, element.pointSize));
            const QFontMetricsF fm(painter.font());
            drawTextAt(painter, fm, element.twips.left(), element.twips.top(), data.captions[std::size_t(k)]);
        }
        // At the picture's own aspect: a stretched graph misstates its slopes.
        if (data.showGraph && !data.graphPicture.isNull())
            painter.drawImage(pictureTwips(data.graphPicture.size()), data.graphPicture);
    }
    TableResult result;
    if (data.showData) {
        result =
            PrintFlexGrid(painter, data.grid, tableLeft, tableTop(data.showGraph), pageBottom, newPage,
                          tableTopWithoutGraph, pageRight, firstTableBottom(data.showGraph, data.showData));
    }
    return result;
}

bool printReport(QPagedPaintDevice& device, const ReportData& data, int* pages)
{
    if (auto* pdf = dynamic_cast<QPdfWriter*>(&device)) {
        if (!data.title.isEmpty())
            pdf->setTitle(data.title);
        if (!data.creator.isEmpty())
            pdf->setCreator(data.creator);
    }
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    scaleToTwips(painter);
    const double pageBottom = device.height() * 1440.0 / device.logicalDpiY();
    const TableResult made = paintPage(
        painter, data, Parts::Everything, pageBottom, [&device] { return device.newPage(); },
        pageWidthTwips(device));
    if (pages != nullptr)
        *pages = made.pages;
    return painter.end();
}

double pageWidthTwips(const QPagedPaintDevice& device)
{
    return device.width() * 1440.0 / device.logicalDpiX();
}

} // namespace Report
