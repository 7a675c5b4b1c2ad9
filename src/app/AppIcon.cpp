/*
 * Paints the program's icon in code, one pixmap for each size, and gathers them in a QIcon.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The picture of assets/qtv5170.svg at size x size pixels (its design is 64 x 64).
QPixmap drawn(int size)
{
    QPixmap picture(size, size);
    // A new QPixmap holds undefined pixels, so the corners outside the rounded body must be
    // cleared first.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 64 x 64 design: at size 16 the factor is 0.25 and the 52
    // x 60 body covers 13 x 15 pixels.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x5a, 0x4a, 0x10), 2));
    p.setBrush(QColor(0xf2, 0xc2, 0x30));
    p.drawRoundedRect(QRectF(6, 2, 52, 60), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x2b, 0x1c));
    p.drawRoundedRect(QRectF(12, 8, 40, 18), 2, 2);
    p.setPen(QColor(0x7d, 0xff, 0x7d));
    QFont digits(QStringLiteral("monospace"));
    digits.setPixelSize(12);
    p.setFont(digits);
    p.drawText(QRectF(12, 8, 40, 18), Qt::AlignCenter, QStringLiteral("1.234"));
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 2));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QPointF(32, 42), 11, 11);
    p.setPen(QPen(QColor(0xe0, 0xe0, 0xe0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 42), QPointF(40, 35));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0, 0));
    p.drawEllipse(QPointF(16, 56), 3, 3);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(QPointF(48, 56), 3, 3);
    return picture;
}

} // namespace

QIcon appIcon()
{
    QIcon icon;
    // Each size is painted anew from the design, so none of these is a scaled copy of another.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawn(size));
    return icon;
}
