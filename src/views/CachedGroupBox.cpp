/*
 * Paints the group box into a pixmap when its look has changed or no pixmap exists yet, then
 * copies the damaged part of it to the widget. Whatever else comes to affect the style's drawing
 * must be added to Look, or an old picture stays on screen.
 */
#include "views/CachedGroupBox.h"

#include <QPaintEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

void CachedGroupBox::paintEvent(QPaintEvent* event)
{
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatio();
    const Look look{option.rect.size(), ratio,        option.state, option.palette.cacheKey(),
                    option.text,        font().key(), style(),      layoutDirection()};
    if (!(look == look_) || painted_.isNull()) {
        painted_ = QPixmap(option.rect.size() * ratio);
        painted_.setDevicePixelRatio(ratio);
        painted_.fill(Qt::transparent);
        // A painter on a widget starts from the widget's font, pen and background; one on a
        // pixmap does not.
        QStylePainter painter(&painted_, this);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        painter.setBackground(palette().brush(backgroundRole()));
        painter.setLayoutDirection(layoutDirection());
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
        look_ = look;
    }
    QPainter painter(this);
    const QRect damaged = event->rect();
    // The target is in widget units, the source in pixmap pixels: at a ratio of 1.5 a damaged 20 ×
    // 10 area is read from 30 × 15 pixels.
    painter.drawPixmap(damaged, painted_,
                       QRectF(QPointF(damaged.topLeft()) * ratio, QSizeF(damaged.size()) * ratio));
}
