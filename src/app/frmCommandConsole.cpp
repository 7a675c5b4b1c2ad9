/*
 * Runs a small command window over a CommandConsole, with a queue between the input line and the
 * meter. Enter appends to the queue, and sendWaiting passes on its first command when none is in
 * flight and the console can send. The reply callback takes the answered command off, prints its
 * lines and calls sendWaiting again, so the queue drains in order. When the console is busy, a
 * timer calls sendWaiting until the command gets through.
 */
#include "app/frmCommandConsole.h"

#include "coreui/AppContext.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

frmCommandConsole::frmCommandConsole(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , console_(ctx)
{
    setObjectName(QStringLiteral("frmCommandConsole"));
    setWindowTitle(QStringLiteral("Command Console"));
    setAccessibleName(windowTitle());

    txtReplies = new QPlainTextEdit(this);
    txtReplies->setObjectName(QStringLiteral("txtReplies"));
    txtReplies->setAccessibleName(QStringLiteral("Replies"));
    txtReplies->setReadOnly(true);
    txtReplies->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Past 5000 lines the oldest are dropped, so a long session does not grow the text without
    // end.
    txtReplies->setMaximumBlockCount(5000);

    txtCommand = new QLineEdit(this);
    txtCommand->setObjectName(QStringLiteral("txtCommand"));
    txtCommand->setAccessibleName(QStringLiteral("Command"));
    txtCommand->setPlaceholderText(QStringLiteral("*IDN?"));
    // Key presses go to the line edit that has the focus, so Up and Down can only be caught by
    // watching it.
    txtCommand->installEventFilter(this);
    connect(txtCommand, &QLineEdit::returnPressed, this, &frmCommandConsole::txtCommand_Enter);

    auto* label = new QLabel(QStringLiteral("&Command:"), this);
    label->setBuddy(txtCommand);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtReplies, 1);
    layout->addWidget(label);
    layout->addWidget(txtCommand);
    resize(520, 320);

    // A tick lasts a few hundred milliseconds at most; look again soon rather than block.
    retry_ = new QTimer(this);
    retry_->setInterval(20);
    connect(retry_, &QTimer::timeout, this, &frmCommandConsole::sendWaiting);
}

void frmCommandConsole::txtCommand_Enter()
{
    const QString command = txtCommand->text().trimmed();
    txtCommand->clear();
    if (command.isEmpty())
        return;
    // Queued even when it could go at once: sendWaiting is the one place that sends, which keeps
    // the order typed.
    waiting_.append(command);
    sendWaiting();
}

// Called by Enter, by the timer and by the reply, so it has to cope with nothing to do; inFlight_
// keeps a second call from sending the first command twice.
void frmCommandConsole::sendWaiting()
{
    // One command at a time, in the order typed; the window goes on while the meter answers.
    if (inFlight_ || waiting_.isEmpty()) {
        if (waiting_.isEmpty())
            retry_->stop();
        return;
    }
    if (!console_.canSendNow()) {
        if (!retry_->isActive())
            retry_->start();
        return;
    }
    retry_->stop();
    inFlight_ = true;
    // Copied but left in the queue until its answer arrives, so waiting() still lists it and a
    // refused command needs no putting back.
    const QString command = waiting_.constFirst();
    console_.sendLater(command, this, [this](const QStringList& lines) {
        inFlight_ = false;
        if (lines.isEmpty()) {
            // The driver was busy with another command: the same one again, soon.
            retry_->start();
            return;
        }
        waiting_.removeFirst();
        for (const QString& line : lines)
            txtReplies->appendPlainText(line);
        // Goes on with the next command at once, without waiting for the timer.
        sendWaiting();
    });
}

bool frmCommandConsole::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtCommand && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            txtCommand->setText(console_.previous(txtCommand->text()));
            // True ends the event here, so the line edit does not handle the arrow key as well.
            return true;
        }
        if (key == Qt::Key_Down) {
            txtCommand->setText(console_.next());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
