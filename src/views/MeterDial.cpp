#include "views/MeterDial.h"

#include "common/TextRules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The dial sweeps 270°, from lower left (bottom end) clockwise to lower right (top end).
constexpr double startAngle = 225.0;
constexpr double sweep = 270.0;

// The needle's reading is offered through the value interface (on the scale's figures, as the
// needle stands) and, with the dial's multiplier and unit, as the Value text and the description:
// the desktop's accessibility bus passes on the value interface and the description, not the
// Value text.
class MeterDialAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MeterDialAccessible(MeterDial* dial)
        : QAccessibleWidget(dial, QAccessible::Dial)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return dial()->valueText();
        if (t == QAccessible::Description && dial()->accessibleDescription().isEmpty() &&
            dial()->toolTip().isEmpty())
            return dial()->valueText();
        return QAccessibleWidget::text(t);
    }

    // Read only: the needle follows the meter.
    QVariant currentValue() const override { return dial()->value(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return dial()->scaleTop(); }
    QVariant minimumValue() const override { return dial()->scaleBottom(); }
    QVariant minimumStepSize() const override { return 0.0; }

private:
    MeterDial* dial() const { return static_cast<MeterDial*>(widget()); }
};

// The description carries the caption too, so a caption change is one as well.
void announceDescription(MeterDial* dial)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent described(dial, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

QAccessibleInterface* dialAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("MeterDial") && object && object->isWidgetType())
        return new MeterDialAccessible(static_cast<MeterDial*>(object));
    return nullptr;
}

// Label step: the span divided into 10, 8, 6, 5 or 4 parts, whichever first gives a round step;
// a small dial tries the fewest even counts first, so its labels do not crowd and 0 keeps one.
double labelStep(double range, bool small)
{
    const std::initializer_list<int> large{10, 8, 6, 5, 4};
    const std::initializer_list<int> few{4, 6, 8, 10, 5};
    for (int parts : small ? few : large) {
        const double step = range / parts;
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double mantissa = step / magnitude;
        for (double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 10.0})
            if (std::fabs(mantissa - m) < 1e-9)
                return step;
    }
    return range / 8;
}

} // namespace

MeterDial::MeterDial(QWidget* parent)
    : QWidget(parent)
{
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(dialAccessibleFactory); });
    setMinimumSize(60, 40);
}

void MeterDial::setScale(double bottom, double top)
{
    bottom_ = bottom;
    top_ = top;
    changed();
}

void MeterDial::setCaption(const QString& caption)
{
    caption_ = caption;
    changed();
}

void MeterDial::setPointer(int k, double value)
{
    if (k < 1 || k > 4)
        return;
    pointers_[std::size_t(k - 1)] = value;
    if (k == 1 && QAccessible::isActive()) {
        QAccessibleValueChangeEvent valueChanged(this, value);
        QAccessible::updateAccessibility(&valueChanged);
        announceDescription(this);
    }
    update();
}

double MeterDial::pointer(int k) const
{
    return k >= 1 && k <= 4 ? pointers_[std::size_t(k - 1)] : 0.0;
}

void MeterDial::setNeedleCurrent(bool current)
{
    if (current == needleCurrent_)
        return;
    needleCurrent_ = current;
    changed();
}

QString MeterDial::valueText() const
{
    const QString v = needleCurrent_ ? TextRules::generalNumber(pointers_[0]) : QStringLiteral("no reading");
    return caption_.trimmed().isEmpty() ? v : v + QLatin1Char(' ') + caption_.trimmed();
}

QSize MeterDial::sizeHint() const
{
    return {204, 173};
}

void MeterDial::changed()
{
    announceDescription(this);
    update();
}

void MeterDial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    // Nothing is drawn in the gap of the sweep below the hub, so the face is cut off there: a
    // low, wide window still gets a large dial.
    const double depth = 1.0 + std::sin(qDegreesToRadians(startAngle - 180.0)) + 0.04;
    const double radius = std::min(width() / 2.0 - 4, (height() - 6) / depth);
    const QPointF centre(width() / 2.0, 3 + radius + std::max(0.0, (height() - 6 - radius * depth) / 2));
    if (radius < 20)
        return;

    const double range = top_ - bottom_;
    auto angleOf = [&](double v) {
        double t = range != 0 ? (v - bottom_) / range : 0.5;
        if (!std::isfinite(t))
            t = 0.5;
        t = std::clamp(t, 0.0, 1.0);
        return qDegreesToRadians(startAngle - sweep * t);
    };
    auto at = [&](double angle, double r) {
        return QPointF(centre.x() + r * std::cos(angle), centre.y() - r * std::sin(angle));
    };

    // Face and rim.
    p.setPen(QPen(palette().dark().color(), 2));
    p.setBrush(palette().base());
    const QRectF face(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    p.drawChord(face, int((startAngle - sweep) * 16), int(sweep * 16));

    // Ticks and labels.
    QFont f = font();
    f.setPointSizeF(std::max(6.0, radius / 11.0));
    p.setFont(f);
    const QFontMetricsF fm(f);
    p.setPen(QPen(palette().text().color(), 1));
    if (range > 0 && std::isfinite(range)) {
        const double step = labelStep(range, radius < 70);
        const int majors = int(std::llround(range / step));
        for (int i = 0; i <= majors * 5; ++i) {
            const double v = bottom_ + range * i / (majors * 5.0);
            const double a = angleOf(v);
            const bool major = i % 5 == 0;
            p.drawLine(at(a, radius - 2), at(a, radius - (major ? 10 : 5)));
            if (major) {
                const double shown = std::fabs(v) < step * 1e-9 ? 0.0 : v;
                const QString label = TextRules::generalNumber(shown);
                const QPointF c = at(a, radius - 12 - fm.height() * 0.8);
                const QRectF box(c.x() - fm.horizontalAdvance(label) / 2, c.y() - fm.height() / 2,
                                 fm.horizontalAdvance(label), fm.height());
                p.drawText(box, Qt::AlignCenter, label);
            }
        }
    }

    // Caption under the hub.
    QFont cf = font();
    cf.setPointSizeF(std::max(7.0, radius / 9.0));
    cf.setBold(true);
    p.setFont(cf);
    p.drawText(QRectF(centre.x() - radius, centre.y() + radius * 0.3, 2 * radius, radius * 0.35),
               Qt::AlignCenter, caption_);

    // Limit and reference pointers: coloured wedges on the rim.
    const QColor colours[] = {QColor(30, 90, 220), QColor(210, 30, 30), QColor(20, 150, 60)};
    for (int k = 2; k <= 4; ++k) {
        const double a = angleOf(pointers_[std::size_t(k - 1)]);
        QPainterPath wedge;
        wedge.moveTo(at(a, radius - 14));
        wedge.lineTo(at(a + 0.06, radius + 1));
        wedge.lineTo(at(a - 0.06, radius + 1));
        wedge.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colours[k - 2]);
        p.drawPath(wedge);
    }

    // The needle; faint and dashed while it shows no current reading.
    const double a = angleOf(pointers_[0]);
    const QColor needle = needleCurrent_ ? QColor(20, 20, 20) : QColor(20, 20, 20, 70);
    p.setPen(QPen(needle, 2.5, needleCurrent_ ? Qt::SolidLine : Qt::DashLine, Qt::RoundCap));
    p.drawLine(at(a + M_PI, radius * 0.12), at(a, radius - 8));
    p.setBrush(needle);
    p.drawEllipse(centre, radius * 0.06, radius * 0.06);
}
