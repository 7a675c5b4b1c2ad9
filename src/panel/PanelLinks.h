#pragma once

#include "acquisition/run/SamplingRun.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <memory>

class QAbstractButton;
class QRadioButton;
class QWidget;

// What the front panel and the status bar ask of the other windows, handed to each when it is
// made. The program's (app/wiring) go through the AppContext pointers and skip a window that is
// not loaded.
class PanelLinks {
public:
    virtual ~PanelLinks() = default;

    // The operation file: read it and apply it (the load step); false when there was none to
    // apply.
    virtual bool loadOperation() = 0;
    virtual void restoreSetting() = 0;

    // Digital display: the primary display's format text, the secondary display's format, value
    // and colour.
    virtual QString primaryFormat() const = 0;
    virtual void setPrimaryFormat(const QString& format) = 0;
    virtual void setSecondaryFormat(const QString& format) = 0;
    virtual void setSecondaryValue(double value) = 0;
    virtual void setSecondaryColour(const QColor& colour) = 0;
    // The link is DEAD: the digital displays and the analog needle show that no reading is
    // current, until the next reading.
    virtual void showNoReading() = 0;
    // The front panel's Value box changed: the primary display shows its number.
    virtual void showValue(const QString& valueText) = 0;
    // The primary display's decimals and unit from a magnitude.
    virtual void changeBase(double magnitude) = 0;

    // Analog meter and trend graph.
    virtual void viewsChangeBase(double range) = 0;
    // An accepted limit (or its removal): the views draw it and the sample table classifies
    // against it (ctx.acceptedLimHigh, acceptedLimLow).
    virtual void setViewsLimHigh(const QString& analog, const QString& graph) = 0;
    virtual void setViewsLimLow(const QString& analog, const QString& graph) = 0;
    virtual void setViewsRel(const QString& text) = 0;
    virtual void setGraphValueAxisCaption(const QString& caption) = 0;

    // The Print key: the report preview, modal over parent. The Shutter key: the trend graph
    // as a JPEG file. The Quit key: the quit step, run once however the program is left.
    virtual void showPrintPreview(QWidget* parent) = 0;
    virtual void shutter() = 0;
    virtual void quit() = 0;

    // Where the panel's sampling run writes its results: the loaded windows, and the look of
    // startKey.
    virtual std::unique_ptr<RunReceivers> runReceivers(QAbstractButton* startKey) = 0;

    // The records frame the panel shows (a child of panel), its record list covering listArea
    // of the panel when open, and its "Continuous" option that the run reads. The panel knows it
    // only as a widget; the other windows reach it through the wiring.
    struct RecordFrame {
        QWidget* widget = nullptr;
        QRadioButton* continuous = nullptr;
    };
    virtual RecordFrame makeRecordFrame(QWidget* panel, const QRect& listArea) = 0;
};
