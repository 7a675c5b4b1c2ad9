#pragma once

#include "coreui/MessageBoxes.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

// Answers every message box of the program at once and writes each one down, in order. A
// question (a box that offers Yes) takes the next of `answers`, `otherwise` when none is left;
// any other box is answered OK.
struct CapturedBoxes {
    struct Box {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        bool question() const { return buttons.testFlag(QMessageBox::Yes); }
    };

    QList<Box> boxes;
    QStringList texts;       // each box's text
    QStringList titledTexts; // each box as "title|text"
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton otherwise = QMessageBox::Yes;

    CapturedBoxes() = default;
    explicit CapturedBoxes(MessageBoxes& target) { attach(target); }
    CapturedBoxes(const CapturedBoxes&) = delete;
    CapturedBoxes& operator=(const CapturedBoxes&) = delete;

    void attach(MessageBoxes& target)
    {
        target.ask = [this](QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                            QMessageBox::StandardButtons buttons) {
            const Box box{icon, title, text, buttons};
            boxes.append(box);
            texts.append(text);
            titledTexts.append(title + u'|' + text);
            if (!box.question())
                return QMessageBox::Ok;
            return answers.isEmpty() ? otherwise : answers.takeFirst();
        };
    }

    QStringList questionTexts() const { return textsWhere(true); }
    QStringList otherTexts() const { return textsWhere(false); }

    void clear()
    {
        boxes.clear();
        texts.clear();
        titledTexts.clear();
        answers.clear();
    }

private:
    QStringList textsWhere(bool questions) const
    {
        QStringList out;
        for (const Box& box : boxes) {
            if (box.question() == questions)
                out << box.text;
        }
        return out;
    }
};
