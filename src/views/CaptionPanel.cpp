/*
 * A label that shows a caption with a reading, can be pressed by mouse, keyboard or assistive
 * tools, and reports its text changes to accessibility. textArea is the shared measure: elided,
 * reserveWidthFor and paintEvent rely on it, so the test for a cut text, the reserved width and
 * the drawing agree. A text that is too long is drawn with an ellipsis and given in full by the
 * tooltip. shownValue strips the caption that the constructor stored.
 */
#include "views/CaptionPanel.h"

#include "coreui/ShownTextAccessible.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolTip>

#include <mutex>

namespace {

// The name is the fixed caption ("MAX:"), the text what the panel shows ("MAX:9.5"), the value
// what follows the caption ("9.5"); a focusable panel also offers the press action.
class CaptionPanelAccessible final : public ShownTextAccessible {
public:
    explicit CaptionPanelAccessible(CaptionPanel* panel)
        : ShownTextAccessible(panel)
    {
    }
    QString shownText() const override { return panel()->text(); }
    QString valueText() const override { return panel()->shownValue(); }
    QStringList actionNames() const override
    {
        if (panel()->focusPolicy() & Qt::TabFocus)
            return {pressAction()};
        return {};
    }
    // Checks the focus policy again, since it may have changed after the action names were read.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && (panel()->focusPolicy() & Qt::TabFocus))
            Q_EMIT panel()->pressed();
    }

private:
    CaptionPanel* panel() const { return static_cast<CaptionPanel*>(widget()); }
};

// Returning nullptr lets Qt go on to its other factories for objects of other classes.
QAccessibleInterface* panelAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CaptionPanel") && object && object->isWidgetType())
        return new CaptionPanelAccessible(static_cast<CaptionPanel*>(object));
    return nullptr;
}

} // namespace

CaptionPanel::CaptionPanel(const QString& objectName, const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
    , caption_(caption)
{
    // Installed factories serve the whole process, so one installation covers all panels.
    static std::once_flag factoryInstalled;
    std::call_once(factoryInstalled, [] { QAccessible::installFactory(panelAccessibleFactory); });
    setObjectName(objectName);
    setAccessibleName(caption.isEmpty() ? objectName : caption);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(2);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // What it shows is a caption and a reading, never markup.
    setTextFormat(Qt::PlainText);
}

// QLabel::setText is not virtual: a call made through a QLabel pointer passes this by and sends no
// notice. The old text must be read before it is replaced.
void CaptionPanel::setText(const QString& text)
{
    const QString before = QLabel::text();
    QLabel::setText(text);
    ShownTextAccessible::notifyChanged(this, before, text);
}

// Any mouse button counts as a press, and the signal comes on the way down, not on release.
void CaptionPanel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    Q_EMIT pressed();
}

void CaptionPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT pressed();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

// Follows QLabel's own layout, where the indent applies only at the edges the text is aligned to.
// A left-aligned text in contents 100 wide with indent 2 has 98 left.
QRect CaptionPanel::textArea() const
{
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const int align = int(QStyle::visualAlignment(direction, alignment()));
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int inset = indent();
    // A negative indent is QLabel's automatic one: half the width of an x, less the margin, when
    // there is a frame.
    if (inset < 0 && frameWidth() > 0)
        inset = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (inset > 0) {
        if (align & Qt::AlignLeft)
            area.setLeft(area.left() + inset);
        if (align & Qt::AlignRight)
            area.setRight(area.right() - inset);
        if (align & Qt::AlignTop)
            area.setTop(area.top() + inset);
        if (align & Qt::AlignBottom)
            area.setBottom(area.bottom() - inset);
    }
    return area;
}

bool CaptionPanel::elided() const
{
    return fontMetrics().horizontalAdvance(text()) > textArea().width();
}

// chrome is what frame, margin and indent take from the width. With a width of 104 and a text area
// of 98 it is 6, so a text 60 wide reserves 67. The current font is measured, so call it again
// after a font change.
void CaptionPanel::reserveWidthFor(const QString& widest)
{
    const int chrome = width() - textArea().width();
    setMinimumWidth(fontMetrics().horizontalAdvance(widest) + chrome + 1);
}

void CaptionPanel::paintEvent(QPaintEvent* event)
{
    const bool cut = elided();
    if (cut || contentsRect().contains(event->rect())) {
        // A new text damages only the contents (QLabel updates no more), so the sunken frame
        // around them is left as it was painted: the statistics panels change at every sample.
        // The text is drawn where and as QLabel draws a plain one; one too long for the panel is
        // cut with "…" rather than at a digit, where it would read as another number.
        QPainter painter(this);
        // The frame is drawn only when the damage reaches beyond the contents, which here happens
        // only with a cut text.
        if (!contentsRect().contains(event->rect()))
            drawFrame(&painter);
        const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int align = int(QStyle::visualAlignment(direction, alignment()));
        const QRect area = textArea();
        const int flags =
            align | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        const QString shown = cut ? fontMetrics().elidedText(text(), Qt::ElideRight, area.width()) : text();
        style()->drawItemText(&painter, area, flags, palette(), isEnabled(), shown, foregroundRole());
    } else {
        // An uncut text with damage reaching the frame is left to QLabel, which draws both.
        QLabel::paintEvent(event);
    }
    if (!hasFocus())
        return;
    // A widget can have only one active painter; the one above ended with its block. The focus
    // frame comes last so that it lies over the text in both cases.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

bool CaptionPanel::event(QEvent* event)
{
    // Only a cut text needs this: the full text comes first, then the panel's own tooltip if it
    // has one. Otherwise QLabel handles the event.
    if (event->type() == QEvent::ToolTip && elided()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(),
                           toolTip().isEmpty() ? text() : text() + QLatin1Char('\n') + toolTip(), this);
        return true;
    }
    return QLabel::event(event);
}

// With the caption "MAX:", "MAX:9.5" gives "9.5". A text that does not start with the caption
// comes back whole, as does any text when the caption is empty.
QString CaptionPanel::shownValue() const
{
    const QString shown = text();
    return shown.startsWith(caption_) ? shown.mid(caption_.size()) : shown;
}
