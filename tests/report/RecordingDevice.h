/*
 * Lets a test paint with an ordinary QPainter and afterwards look at the drawing as plain lists of
 * lines, rectangles, picture frames and texts. The device owns the engine and hands it to the
 * painter through paintEngine(); the engine maps what it keeps through the painter's transform at
 * the moment of the call, so later changes to the transform don't move earlier entries. The lists
 * are not cleared by begin() or end(), so a second painting on the same device adds to the first.
 */
#pragma once

// A paint device of 1440 dots per inch that keeps what was drawn on it, in device units, which
// are then twips.

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTextItem>

#include <memory>

struct RecordedText {
    QPointF at; // baseline start
    QString text;
};

class RecordingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating transforms or splitting shapes, so
    // calls arrive in logical coordinates and must be mapped here.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { images.append(map(r)); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        images.append(map(r));
    }
    void drawLines(const QLineF* in, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.append(painter()->transform().map(in[i]));
    }
    void drawLines(const QLine* in, int count) override
    {
        for (int i = 0; i < count; ++i)
            lines.append(painter()->transform().map(QLineF(in[i])));
    }
    void drawRects(const QRectF* in, int count) override
    {
        for (int i = 0; i < count; ++i)
            rects.append(map(in[i]));
    }
    void drawRects(const QRect* in, int count) override
    {
        for (int i = 0; i < count; ++i)
            rects.append(map(QRectF(in[i])));
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.append({painter()->transform().map(p), item.text()});
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

    QList<QLineF> lines;
    QList<QRectF> rects;
    QList<QRectF> images;
    QList<RecordedText> texts;

private:
    // mapRect() gives the bounding rectangle, so under a rotation the stored one is larger than
    // the drawn one.
    QRectF map(const QRectF& r) const { return painter()->transform().mapRect(r); }
};

class RecordingDevice : public QPaintDevice {
public:
    // A letter page by default.
    explicit RecordingDevice(QSize twips = QSize(12240, 15840))
        : size_(twips)
    {
    }
    QPaintEngine* paintEngine() const override { return engine_.get(); }
    RecordingEngine& engine() const { return *engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            // The fraction is cut off: 12240 twips are 215.9 mm and give 215.
            return int(size_.width() * 25.4 / 1440);
        case PdmHeightMM:
            return int(size_.height() * 25.4 / 1440);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Logical and physical resolution agree, so an 8 point font is 160 units high.
            return 1440;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    std::unique_ptr<RecordingEngine> engine_ = std::make_unique<RecordingEngine>();
};
