#include "records/report/ReportPage.h"

#include "core/Twips.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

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

TableResult PrintFlexGrid(QPainter& ptr, const ReportGrid& flxdata, double xmin, double ymin,
                          double pageBottom, const std::function<bool()>& newPage, double continuedTop)
{
    const double g = cellGap;
    ptr.setFont(twipsFont(flxdata.font.family(), pointSizeOf(flxdata.font)));
    const QFontMetricsF fm(ptr.font());
    const double lineHeight = fm.height();
    const double rowHeight = 2 * g + lineHeight;

    double right = xmin + g;
    for (double w : flxdata.widths)
        right += w + 2 * g;

    TableResult result;
    double pieceTop = ymin;
    double y = ymin;
    int rowsInPiece = 0;

    const auto finishPiece = [&](double bottom) {
        ptr.drawRect(QRectF(QPointF(xmin, pieceTop), QPointF(right, bottom)));
        double x = xmin;
        for (qsizetype c = 0; c + 1 < flxdata.widths.size(); ++c) {
            x += flxdata.widths[c] + 2 * g;
            ptr.drawLine(QPointF(x, pieceTop), QPointF(x, bottom));
        }
        result.bottom = bottom;
    };
    const auto drawRow = [&](const QStringList& cells) {
        if (rowsInPiece > 0)
            ptr.drawLine(QPointF(xmin, y), QPointF(right, y));
        y += g;
        double x = xmin + g;
        for (qsizetype c = 0; c < flxdata.widths.size(); ++c) {
            const double w = flxdata.widths[c];
            drawTextAt(ptr, fm, x, y, FitText(fm, c < cells.size() ? cells[c] : QString(), w));
            x += w + 2 * g;
        }
        y += g + lineHeight;
        ++rowsInPiece;
        ++result.rowsDrawn;
    };

    const bool paging = pageBottom > 0 && bool(newPage);
    const qsizetype rowCount = flxdata.rowCount();
    for (qsizetype r = 0; r < rowCount; ++r) {
        if (pageBottom > 0 && r > 0 && y + rowHeight > pageBottom) {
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
                drawRow(flxdata.row(0));
            }
        }
        drawRow(flxdata.row(r));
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
                      const std::function<bool()>& newPage)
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
        if (data.showGraph && !data.graphPicture.isNull())
            painter.drawImage(imageTwips, data.graphPicture);
    }
    TableResult result;
    if (data.showData) {
        result = PrintFlexGrid(painter, data.grid, tableLeft, tableTop(data.showGraph), pageBottom, newPage);
    }
    return result;
}

bool printReport(QPagedPaintDevice& device, const ReportData& data)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    scaleToTwips(painter);
    const double pageBottom = device.height() * 1440.0 / device.logicalDpiY();
    paintPage(painter, data, Parts::Everything, pageBottom, [&device] { return device.newPage(); });
    return painter.end();
}

} // namespace Report
