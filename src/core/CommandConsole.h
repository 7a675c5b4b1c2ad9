#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct CoreContext;
class QObject;
class clsQTV5710;

// The command console without its window: a line typed by the user goes to the meter as it
// stands, through the driver, so the execution log has it like every other command; a query's
// reply comes back with the time. While a sampling tick talks to the meter a command must wait
// (canSendNow), so it never lands between a tick's queries. Up and Down walk the history.
// One command per line: a line holding a line break or another control byte would reach the
// meter as several commands the window never showed, so it is refused. A command that changes the
// function or range is refused during a run (the trace would go on in another function); when
// idle the meter is read back after it, so the panel shows what the meter now measures.
class CommandConsole {
public:
    explicit CommandConsole(CoreContext& ctx);

    // No sampling tick of a run on this thread is talking to the meter.
    bool canSendNow() const;
    // Sends one command now and returns the lines to show: "hh:mm:ss > COMMAND", then for a query
    // "hh:mm:ss < REPLY", or "hh:mm:ss ! not sent: WHY" when it failed. An empty line does nothing.
    QStringList send(const QString& command);
    // The same without waiting for the meter: done(lines) comes on this thread once it answered
    // (not when receiver is gone by then). done(empty) means the driver was in the middle of
    // another command: nothing was sent, and the command is to be asked again.
    void sendLater(const QString& command, QObject* receiver, std::function<void(QStringList)> done);

    // The history, oldest first; a command equal to the one before is kept once.
    const QStringList& history() const { return history_; }
    // The command before / after the one shown; after the newest, the text being typed again.
    QString previous(const QString& typing);
    QString next();

private:
    // What the meter's side did with a command.
    struct Sent {
        bool busy = false; // the driver was executing another command: nothing sent
        bool sent = false;
        QString reply;
        QString error;
        std::optional<QString> function; // read back after a command that changes it
    };
    // The lines shown at once, and the command to send when one is to be sent.
    struct Prepared {
        QStringList lines;
        std::optional<QString> command;
        bool changesFunction = false;
    };
    Prepared prepare(const QString& typed);
    static Sent sendOnMeter(clsQTV5710& meter, const QString& command, bool changesFunction);
    QStringList finish(QStringList lines, const QString& command, const Sent& sent) const;
    QString stamp() const;

    CoreContext& ctx_;
    QStringList history_;
    qsizetype position_ = 0; // history_.size() while typing a new command
    QString typing_;
};
