#pragma once

// Whether a field shows a text whole: its text area holds the text's bounding box in the field's
// font, the area lies inside every parent up to the window, and no sibling stacked above it
// covers the area. Empty when whole, else why not (for the test's message).

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

inline QRect wholeTextArea(const QWidget* field)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(field)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins m = edit->textMargins();
        constexpr int lineEditMargin = 2; // QLineEdit's own horizontal margin beside its text
        return r.adjusted(m.left() + lineEditMargin, m.top(), -m.right() - lineEditMargin, -m.bottom());
    }
    if (const auto* label = qobject_cast<const QLabel*>(field)) {
        QRect r = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                 -label->margin());
        int inset = label->indent();
        if (inset < 0 && label->frameWidth() > 0)
            inset = label->fontMetrics().horizontalAdvance(u'x') / 2 - label->margin();
        if (inset > 0) {
            const Qt::Alignment a = label->alignment();
            if (a & Qt::AlignLeft)
                r.setLeft(r.left() + inset);
            if (a & Qt::AlignRight)
                r.setRight(r.right() - inset);
        }
        return r;
    }
    return field->contentsRect();
}

inline QString wholeTextProblem(const QWidget* field, const QString& text)
{
    const QFontMetrics fm(field->font());
    const QRect area = wholeTextArea(field);
    const int need = std::max(fm.horizontalAdvance(text), fm.boundingRect(text).width());
    if (need > area.width() || fm.ascent() + fm.descent() > area.height())
        return QStringLiteral("%1: \"%2\" needs %3×%4 px, its text area is %5×%6")
            .arg(field->objectName(), text)
            .arg(need)
            .arg(fm.ascent() + fm.descent())
            .arg(area.width())
            .arg(area.height());
    // Inside every parent, and not under a sibling stacked above it.
    const QWidget* w = field;
    QRect r = area.translated(field->pos());
    while (const QWidget* parent = w->parentWidget()) {
        if (!parent->rect().contains(r))
            return QStringLiteral("%1: its text area sticks out of %2")
                .arg(field->objectName(), parent->objectName());
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (above != nullptr && !above->isWindow() && !above->isHidden() &&
                above->geometry().intersects(r))
                return QStringLiteral("%1: %2 covers its text").arg(field->objectName(), above->objectName());
        }
        if (parent->isWindow())
            break;
        r.translate(parent->pos());
        w = parent;
    }
    return {};
}
