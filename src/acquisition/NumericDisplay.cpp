/*
 * Turns a value, a format and a reading-is-current flag into one shown text, and paints it in two
 * fonts. The setters for value and format store their part and call refresh(), which rebuilds the
 * text and, only if it changed, tells accessibility clients, repaints and emits textChanged. The
 * colour setters just repaint. paintEvent derives number and unit again from the same state, since
 * each is drawn in its own size.
 */
#include "acquisition/NumericDisplay.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "coreui/ShownTextAccessible.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace {

// What the display shows is its accessible text and its value.
class NumericDisplayAccessible final : public ShownTextAccessible {
public:
    explicit NumericDisplayAccessible(QWidget* w)
        : ShownTextAccessible(w)
    {
    }
    // The cast holds because the factory below makes this object only for the class name
    // NumericDisplay.
    QString shownText() const override { return static_cast<const NumericDisplay*>(widget())->text(); }
};

QAccessibleInterface* numericDisplayFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("NumericDisplay") && object && object->isWidgetType())
        return new NumericDisplayAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

// The number pattern of the format with each digit a dash: as wide as a reading, read as none.
QString dashes(const DisplayFormat& format)
{
    // Formatting zero gives the shortest number with the right decimals: three decimals turn
    // "0.000" into "-.---".
    QString number = format.number(0.0);
    for (QChar& c : number) {
        if (c.isDigit())
            c = QLatin1Char('-');
    }
    return number;
}

QFont digitFont()
{
    const QString dseg = QStringLiteral("DSEG7 Classic");
    if (QFontDatabase::families().contains(dseg))
        return QFont(dseg);
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

} // namespace

NumericDisplay::NumericDisplay(QWidget* parent)
    : QWidget(parent)
{
    // A function-local static runs its initialiser once per process, so further displays do not
    // install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(numericDisplayFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    refresh();
}

NumericDisplay::~NumericDisplay() = default;

void NumericDisplay::setValue(double value)
{
    value_ = value;
    current_ = true;
    refresh();
}

void NumericDisplay::setNoReading()
{
    // value_ is kept, so value() still returns the last reading; readingCurrent() tells whether it
    // counts.
    current_ = false;
    refresh();
}

bool NumericDisplay::setValue(const QString& text)
{
    // Overload texts are accepted as well as numbers. A refused text changes neither the value nor
    // the current flag, so dashes stay dashes.
    if (!TextRules::isNumber(text) && !Overload::isOverload(text))
        return false;
    setValue(Overload::readingValue(text));
    return true;
}

void NumericDisplay::setFormat(const QString& formatText)
{
    format_ = DisplayFormat(formatText);
    refresh();
}

void NumericDisplay::setForeColor(const QColor& color)
{
    foreColor_ = color;
    update();
}

void NumericDisplay::setBackColor(const QColor& color)
{
    backColor_ = color;
    update();
}

QSize NumericDisplay::sizeHint() const
{
    return {240, 60};
}

void NumericDisplay::refresh()
{
    // An overload reads "OL" as the meter's own display does; the format (its decimals) stays.
    const QString overload = Overload::displayText(value_);
    // The missing reading is tested first, so an overload left in value_ does not show through the
    // dashes. With `.##0 "V"` and 1.5 the text is "1.500 V", without a reading "-.--- V".
    const QString shown = !current_            ? dashes(format_) + format_.suffix()
                          : overload.isEmpty() ? format_.apply(value_)
                                               : overload + format_.suffix();
    // Compares the text, not the value: with three decimals, going from 1.5001 to 1.5002 causes no
    // repaint and no signal.
    if (shown == shown_)
        return;
    const QString before = shown_;
    // Stored before the notification, so that a client asking for text() in response gets the new
    // one.
    shown_ = shown;
    ShownTextAccessible::notifyChanged(this, before, shown_);
    update();
    Q_EMIT textChanged(shown_);
}

void NumericDisplay::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.fillRect(rect(), backColor_);
    QColor pen = foreColor_;
    if (!current_)
        pen.setAlphaF(0.45);
    p.setPen(pen);

    const QRectF area = QRectF(rect()).adjusted(4, 2, -4, -2);
    const QString overload = Overload::displayText(value_);
    // Must choose by the same order of cases as refresh(), or the painted number would differ from
    // the accessible text.
    const QString number = !current_            ? dashes(format_)
                           : overload.isEmpty() ? format_.number(value_)
                                                : overload;
    const QString unit = format_.suffix();

    // The number takes about three quarters of the height, the unit beside it half of that.
    QFont digits = digitFont();
    // At the 240 by 60 size hint the area is 56 high, which gives 42 pixel digits and a 22 pixel
    // unit. The floor of 6 keeps the size valid in a tiny widget.
    digits.setPixelSize(qMax(6, int(area.height() * 0.75)));
    QFont unitFont = font();
    unitFont.setPixelSize(qMax(6, int(area.height() * 0.4)));

    QFontMetricsF dm(digits);
    QFontMetricsF um(unitFont);
    const double unitWidth = um.horizontalAdvance(unit);
    double numberWidth = dm.horizontalAdvance(number);
    // Shrink the digits when the text would not fit the width.
    const double room = area.width() - unitWidth;
    if (numberWidth > room && numberWidth > 0 && room > 0) {
        // Scales by the ratio of room to width: 42 pixel digits 300 wide with room for 200 become
        // 28 pixels. The metrics are then taken again because the position below depends on them.
        digits.setPixelSize(qMax(6, int(digits.pixelSize() * room / numberWidth)));
        dm = QFontMetricsF(digits);
        numberWidth = dm.horizontalAdvance(number);
    }

    // Right-aligned, as a meter's display is.
    const double unitLeft = area.right() - unitWidth;
    const double numberLeft = unitLeft - numberWidth;
    // Half of ascent minus descent below the middle centres the digits vertically; the unit shares
    // this baseline.
    const double baseline = area.center().y() + dm.ascent() / 2.0 - dm.descent() / 2.0;
    p.setFont(digits);
    p.drawText(QPointF(numberLeft, baseline), number);
    p.setFont(unitFont);
    p.drawText(QPointF(unitLeft, baseline), unit);
}
