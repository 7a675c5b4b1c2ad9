#pragma once

#include <QAccessibleWidget>

// The accessible side of a widget that shows one line of text: that line is offered through the
// text interface and, when the widget has no description or tool tip of its own, as its
// description; those are what the desktop's accessibility bus (AT-SPI) passes on. Qt's bridge
// passes no Value text of a static text role on, so without them a screen reader hears only the
// name. The Value text still gives valueText() to readers inside the process.
class ShownTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ShownTextAccessible(QWidget* widget, QAccessible::Role role = QAccessible::StaticText);

    // What the widget shows now.
    virtual QString shownText() const = 0;
    // The Value text; the shown text unless the widget says otherwise.
    virtual QString valueText() const { return shownText(); }

    // Tells accessibility tools that what `widget` shows went from `before` to `now`.
    static void notifyChanged(QWidget* widget, const QString& before, const QString& now);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    // Read only: no selection, the cursor stays at the start.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override { return int(shownText().size()); }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;
};
