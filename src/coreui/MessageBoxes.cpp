/*
 * Answers a question to the user from one of three sources, tried in the same order by both entry
 * points: the ask hook, the unattended answer, and last a modal box on the screen. The hook comes
 * first, so it decides even while unattended is set.
 */
#include "coreui/MessageBoxes.h"

#include <QAbstractButton>

namespace {

QMessageBox::StandardButton unattendedAnswer(const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons)
{
    qWarning("%s%s%s", qPrintable(title), title.isEmpty() ? "" : ": ", qPrintable(text));
    // The order of the list decides: Yes, No and Cancel offered give No; Yes and Cancel give
    // Cancel. A set with none of the three falls through to NoButton.
    for (QMessageBox::StandardButton safest : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
        if (buttons.testFlag(safest))
            return safest;
    return QMessageBox::NoButton;
}

} // namespace

QMessageBox::StandardButton MessageBoxes::show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons) const
{
    if (ask)
        return ask(parent, icon, title, text, buttons);
    if (unattended)
        return unattendedAnswer(title, text, buttons);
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
    if (unattended)
        return unattendedAnswer(title, text, buttons);
    QMessageBox box(icon, title, text, buttons, parent);
    // button() returns null for a key that is not among the buttons, so a caption for such a key
    // is skipped.
    for (const auto& [key, caption] : captions)
        if (QAbstractButton* button = box.button(key))
            button->setText(caption);
    return QMessageBox::StandardButton(box.exec());
}
