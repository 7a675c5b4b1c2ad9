/*
 * Shows a message box and returns the button chosen; when ask is set, its answer is returned
 * instead and no box is built.
 */
#include "core/MessageBoxes.h"

QMessageBox::StandardButton MessageBoxes::show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons) const
{
    if (ask)
        return ask(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}
