/*
 * Serves a widget's painted line to accessibility tools. Queries arrive through interface_cast(),
 * which hands out the text interface, or through text() by kind, and read shownText() afresh, so
 * no copy can go stale. Changes travel the other way, as events sent by notifyChanged().
 */
#include "coreui/ShownTextAccessible.h"

#include <QAccessible>
#include <QWidget>

#include <algorithm>

ShownTextAccessible::ShownTextAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

namespace {

// A widget without a description or a tool tip of its own is described by what it shows.
bool describedByShownText(const QWidget* widget)
{
    return widget->accessibleDescription().isEmpty() && widget->toolTip().isEmpty();
}

} // namespace

void ShownTextAccessible::notifyChanged(QWidget* widget, const QString& before, const QString& now)
{
    if (before == now || !QAccessible::isActive())
        return;
    QAccessibleTextUpdateEvent updated(widget, 0, before, now);
    QAccessible::updateAccessibility(&updated);
    // The description changes along with the text only where the text serves as the description.
    if (describedByShownText(widget)) {
        QAccessibleEvent described(widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}

void* ShownTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast to the base comes before the turn into void*: with two base classes the text
    // interface lies at another address than the object itself.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ShownTextAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return valueText();
    if (t == QAccessible::Description && describedByShownText(widget()))
        return shownText();
    return QAccessibleWidget::text(t);
}

void ShownTextAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString ShownTextAccessible::text(int startOffset, int endOffset) const
{
    const QString shown = shownText();
    // AT-SPI asks for "to the end" with -1.
    const qsizetype end = endOffset < 0 ? shown.size() : std::min<qsizetype>(endOffset, shown.size());
    // Clamping to 0..end keeps the length from going negative. For "12.345", 2 to -1 gives ".345",
    // and 9 to 20 gives an empty string.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, end);
    return shown.mid(start, end - start);
}

QRect ShownTextAccessible::characterRect(int) const
{
    // The text is painted in fonts of its own; the whole widget stands for each character.
    return rect();
}

int ShownTextAccessible::offsetAtPoint(const QPoint& point) const
{
    // A hit is offset 0, since characterRect() gives the same rectangle for each character.
    return rect().contains(point) && characterCount() > 0 ? 0 : -1;
}

QString ShownTextAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    // No attributes, over a range from 0 to the end: the text is one uniform run.
    return {};
}
