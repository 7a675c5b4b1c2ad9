#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every message box of the program goes through one of these, so a test can answer it.
struct MessageBoxes {
    using Ask = std::function<QMessageBox::StandardButton(QWidget* parent, QMessageBox::Icon icon,
                                                          const QString& title, const QString& text,
                                                          QMessageBox::StandardButtons buttons)>;
    Ask ask;
    // Nobody is there to answer (the quit step of a signal or the session's end): a box is not
    // shown but written to standard error, and answered with its safest key (No, Cancel, or OK).
    bool unattended = false;

    QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok) const;
    // The same with the keys captioned for what they do ("Setting...", "Virtual meter"); a test's
    // ask sees the standard keys.
    QMessageBox::StandardButton
    choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           QMessageBox::StandardButtons buttons,
           const QList<QPair<QMessageBox::StandardButton, QString>>& captions) const;
    void information(QWidget* parent, const QString& title, const QString& text) const
    {
        show(parent, QMessageBox::Information, title, text);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) const
    {
        show(parent, QMessageBox::Warning, title, text);
    }
    void critical(QWidget* parent, const QString& title, const QString& text) const
    {
        show(parent, QMessageBox::Critical, title, text);
    }
};
