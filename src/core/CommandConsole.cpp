/*
 * Turns a typed line into at most one meter command and the timestamped lines to show for it.
 * prepare decides on the caller's side whether anything is sent, sendOnMeter runs as a job over
 * the meter link and hands back plain values, and finish turns those into lines. send waits for
 * that job, while sendLater gets its answer through a callback. Neither asks canSendNow, so that
 * is up to the caller.
 */
#include "core/CommandConsole.h"

#include "common/TimeText.h"
#include "core/CoreContext.h"

#include <optional>

CommandConsole::CommandConsole(CoreContext& ctx)
    : ctx_(ctx)
{
}

bool CommandConsole::canSendNow() const
{
    // A command that would land between a tick's queries waits for the tick; on the meter thread
    // a command is a job of its own and never lands inside one.
    return !ctx_.bInTick;
}

namespace {

bool hasControlBytes(const QString& text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// A control byte as the window can show it: "\n", "\r", or "\x1B".
QString visible(const QString& text)
{
    QString shown;
    // Line breaks are tested before the general range, which would also match them. Other codes
    // get two upper-case digits: 0x07 becomes \x07 and 0x1B becomes \x1B.
    for (const QChar c : text) {
        if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            shown +=
                QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
        else
            shown += c;
    }
    return shown;
}

} // namespace

QString CommandConsole::stamp() const
{
    return TimeText::timeOfDay(ctx_.clock->now().time()) + u' ';
}

CommandConsole::Prepared CommandConsole::prepare(const QString& typed)
{
    Prepared p;
    // Trimming comes first, so a line break at the end of pasted text is dropped and only one
    // inside the line leads to a refusal.
    const QString command = typed.trimmed();
    if (command.isEmpty())
        return p;
    if (hasControlBytes(command)) {
        p.lines = {stamp() + QStringLiteral("> ") + visible(command),
                   stamp() +
                       QStringLiteral("! not sent: one command per line; this one holds a line break or a "
                                      "control character")};
        return p;
    }
    // Only neighbours are compared: A, A, B, A is kept as A, B, A.
    if (history_.isEmpty() || history_.constLast() != command)
        history_.append(command);
    // Back to the newest end even when nothing was appended, so the next Up starts from the last
    // command.
    position_ = history_.size();
    typing_.clear();

    p.lines = QStringList{stamp() + QStringLiteral("> ") + command};
    p.changesFunction = clsQTV5710::changesFunction(command);
    // The command is already in the history here, so it can be recalled with Up once the run has
    // stopped.
    if (p.changesFunction && ctx_.bRunning) {
        p.lines << stamp() + QStringLiteral(
                                 "! not sent: it changes the function or range during a run; Stop first");
        return p;
    }
    p.command = command;
    return p;
}

CommandConsole::Sent CommandConsole::sendOnMeter(clsQTV5710& meter, const QString& command,
                                                 bool changesFunction)
{
    Sent r;
    if (meter.bExecuting) {
        r.busy = true;
        return r;
    }
    r.sent = meter.SendRaw(command, &r.reply, &r.error);
    // Without an answer there is nothing to read back; function then stays unset and finish adds
    // no function line.
    if (changesFunction && meter.lastAnswered()) {
        // What the meter measures now, read back: the panel follows it.
        r.function = meter.Func();
        meter.readModes();
    }
    return r;
}

// The reply is shown only for a command holding a question mark. These lines are stamped when the
// answer is handled, so their time can be later than that of the echoed command.
QStringList CommandConsole::finish(QStringList lines, const QString& command, const Sent& s) const
{
    if (!s.sent)
        lines << stamp() + QStringLiteral("! not sent: ") + s.error;
    else if (command.contains(u'?'))
        lines << stamp() + QStringLiteral("< ") + s.reply;
    if (s.function)
        lines << stamp() + QStringLiteral("= function now ") +
                     (s.function->isEmpty() ? QStringLiteral("unknown") : *s.function);
    return lines;
}

QStringList CommandConsole::send(const QString& typed)
{
    const Prepared p = prepare(typed);
    if (!p.command)
        return p.lines;
    const Sent s =
        ctx_.meterLink->call([command = *p.command, changes = p.changesFunction](clsQTV5710& meter) {
            return sendOnMeter(meter, command, changes);
        });
    return finish(p.lines, *p.command, s);
}

void CommandConsole::sendLater(const QString& typed, QObject* receiver, std::function<void(QStringList)> done)
{
    const Prepared p = prepare(typed);
    if (!p.command) {
        // With nothing to send, done runs before sendLater returns.
        done(p.lines);
        return;
    }
    // The answer calls finish on this console, and receiver is the only guard, so the console must
    // live at least as long as receiver.
    ctx_.meterLink->ask([command = *p.command, changes = p.changesFunction](
                            clsQTV5710& meter) { return sendOnMeter(meter, command, changes); },
                        receiver,
                        [this, lines = p.lines, command = *p.command, done = std::move(done)](const Sent& s) {
                            done(s.busy ? QStringList() : finish(lines, command, s));
                        });
}

QString CommandConsole::previous(const QString& typing)
{
    // The unfinished text is saved only when leaving the newest end. With history A, B, Up gives
    // B, then A, then A again; Down gives B, then the saved text.
    if (position_ == history_.size())
        typing_ = typing;
    if (position_ > 0)
        --position_;
    return position_ < history_.size() ? history_.at(position_) : typing_;
}

QString CommandConsole::next()
{
    if (position_ < history_.size())
        ++position_;
    return position_ < history_.size() ? history_.at(position_) : typing_;
}
