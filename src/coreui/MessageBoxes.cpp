#include "coreui/MessageBoxes.h"

#include <QAbstractButton>

QMessageBox::StandardButton MessageBoxes::show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons) const
{
    if (ask)
        return ask(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton
MessageBoxes::choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons,
                     const QList<QPair<QMessageBox::StandardButton, QString>>& captions) const
{
    if (ask)
        return ask(parent, icon, title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    for (const auto& [key, caption] : captions)
        if (QAbstractButton* button = box.button(key))
            button->setText(caption);
    return QMessageBox::StandardButton(box.exec());
}
