#include "views/frmANALOGMETER.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "coreui/AppContext.h"
#include "coreui/Twips.h"
#include "views/Bands.h"
#include "views/MeterDial.h"
#include "views/ViewLinks.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

frmANALOGMETER::frmANALOGMETER(AppContext& ctx, std::unique_ptr<ViewLinks> links, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("frmANALOGMETER"));
    setWindowTitle(QStringLiteral("ANALOG METER"));
    setAccessibleName(windowTitle());
    resize(Twips::toPixels(3060), Twips::toPixels(3225));

    CWKnob1 = new MeterDial(this);
    CWKnob1->setObjectName(QStringLiteral("CWKnob1"));
    CWKnob1->setAccessibleName(QStringLiteral("Analog meter dial"));
    CWKnob1->setGeometry(0, 0, Twips::toPixels(3045), Twips::toPixels(2595));

    Value.setText(QStringLiteral("0"));
    txtRel.setText(QStringLiteral("3"));
    Value.setHandler([this] { onValue(); });
    LimHigh.setHandler([this] { onLimHigh(); });
    LimLow.setHandler([this] { onLimLow(); });
    txtRel.setHandler([this] { onRel(); });
    GridBase.setHandler([this] { onGridBase(); });
    GridMax.setHandler([this] { onGridMax(); });

    // Load: x100 on a ±12 dial, without a unit until the next refresh.
    GridBase.setText(QStringLiteral("100"));
    GridMax.setText(QStringLiteral("12"));
    CWKnob1->setCaption(QStringLiteral("x") + GridBase.text());
    CWKnob1->setPointer(4, CWKnob1->scaleBottom());
    meterMagnitude_ = 0.0;
}

frmANALOGMETER::~frmANALOGMETER() = default;

void frmANALOGMETER::ChangeBase(double& d)
{
    if (const auto band = Bands::meterDial(ctx_.meterLink->shown().unitPrimary, d)) {
        GridBase.setText(band->base);
        GridMax.setText(band->span);
    }
    refreshCaption();
}

void frmANALOGMETER::ClearData()
{
    // The needle's rest at 0 is no reading: whether one is current stays as it was.
    const bool current = CWKnob1->needleCurrent();
    meterMagnitude_ = 0.0;
    Value.setText(QStringLiteral("0"));
    CWKnob1->setPointer(1, 0.0);
    CWKnob1->setNeedleCurrent(current);
}

void frmANALOGMETER::showNoReading()
{
    CWKnob1->setNeedleCurrent(false);
}

void frmANALOGMETER::onValue()
{
    CWKnob1->setNeedleCurrent(true);
    const double v = Overload::readingValue(Value.text());
    if (Overload::isOverload(v)) {
        // Beyond the range: the needle rests at the end of the scale, and the scale stays.
        CWKnob1->setPointer(1, v > 0 ? CWKnob1->scaleTop() : CWKnob1->scaleBottom());
        return;
    }
    if (std::fabs(v) > meterMagnitude_) {
        meterMagnitude_ = std::fabs(v);
        ChangeBase(meterMagnitude_);
    }
    showNeedle();
}

void frmANALOGMETER::showNeedle()
{
    CWKnob1->setPointer(1, TextRules::numericValue(Value.text()) / dialBase_);
}

void frmANALOGMETER::placePointers()
{
    // The accepted limits (LimHigh, LimLow), not what the status bar holds typed but refused.
    CWKnob1->setPointer(3, pointerFor(LimHigh.text(), CWKnob1->scaleTop()));
    CWKnob1->setPointer(2, pointerFor(LimLow.text(), CWKnob1->scaleBottom()));
    CWKnob1->setPointer(4, pointerFor(relText_, CWKnob1->scaleBottom()));
}

void frmANALOGMETER::onGridBase()
{
    // Only "1000", "100", "10" or "1" are written here; anything that would round to 0 or not fit
    // keeps the dial dividing by 1 rather than by 0.
    const auto base = TextRules::roundHalfEven16(TextRules::numericValue(GridBase.text()));
    dialBase_ = base && *base != 0 ? *base : 1;
    refreshCaption();
    // Every pointer is a quantity divided by the multiplier: a new multiplier moves them all.
    placePointers();
    showNeedle();
}

void frmANALOGMETER::onGridMax()
{
    dialSpan_ = TextRules::numericValue(GridMax.text());
    CWKnob1->setScale(-dialSpan_, dialSpan_);
    placePointers();
    // A steady reading writes no new Value text: the needle keeps showing it on the new scale.
    showNeedle();
}

void frmANALOGMETER::onLimHigh()
{
    CWKnob1->setPointer(3, pointerFor(LimHigh.text(), CWKnob1->scaleTop()));
}

void frmANALOGMETER::onLimLow()
{
    CWKnob1->setPointer(2, pointerFor(LimLow.text(), CWKnob1->scaleBottom()));
}

void frmANALOGMETER::onRel()
{
    relText_ = links_->statusRel();
    CWKnob1->setPointer(4, pointerFor(relText_, CWKnob1->scaleBottom()));
}

void frmANALOGMETER::refreshCaption()
{
    CWKnob1->setCaption(QStringLiteral("x") + GridBase.text() + QLatin1Char(' ') +
                        ctx_.meterLink->shown().unitPrimary);
}

double frmANALOGMETER::pointerFor(const QString& text, double parked) const
{
    // Only an empty text parks the pointer at an end; a text that is not a number reads as 0.
    if (text.isEmpty())
        return parked;
    return TextRules::numericValue(text) / dialBase_;
}

void frmANALOGMETER::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width() - Twips::toPixels(100);
    int h = event->size().height() - Twips::toPixels(500);
    // A window placed lower than its design would leave a dial too small to read: it then takes
    // the whole height (and never reaches below the window's edge).
    constexpr int smallestDial = 100;
    if (h < smallestDial)
        h = event->size().height();
    CWKnob1->resize(std::max(w, 1), std::max(h, 1));
}
