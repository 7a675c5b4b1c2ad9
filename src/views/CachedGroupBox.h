#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QStyle>

// A group box that keeps what its style painted and copies back only the part asked for. The
// statistics captions inside one repaint at every sample, and being see-through they have the
// box beneath them painted again each time; the Fusion style looks its frame image up on disk
// for every such paint. The box looks exactly as a QGroupBox does.
class CachedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style's painting depends on; the cache is painted again when any of it changes.
    struct Look {
        QSize size;
        qreal ratio = 0.0;
        QStyle::State state;
        qint64 palette = 0;
        QString title;
        QString font;
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Look&) const = default;
    };
    Look look_;
    QPixmap painted_;
};
