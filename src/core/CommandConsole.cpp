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
    return !ctx_.bInTick && !ctx_.meterLink->call([](clsQTV5710& meter) { return meter.bExecuting; });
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

QStringList CommandConsole::send(const QString& typed)
{
    const QString command = typed.trimmed();
    if (command.isEmpty())
        return {};
    const auto stamp = [this] { return TimeText::timeOfDay(ctx_.clock->now().time()) + u' '; };
    if (hasControlBytes(command)) {
        return {stamp() + QStringLiteral("> ") + visible(command),
                stamp() + QStringLiteral("! not sent: one command per line; this one holds a line break or a "
                                         "control character")};
    }
    if (history_.isEmpty() || history_.constLast() != command)
        history_.append(command);
    position_ = history_.size();
    typing_.clear();

    QStringList lines{stamp() + QStringLiteral("> ") + command};
    const bool changesFunction = clsQTV5710::changesFunction(command);
    if (changesFunction && ctx_.bRunning) {
        lines << stamp() +
                     QStringLiteral("! not sent: it changes the function or range during a run; Stop first");
        return lines;
    }
    struct Sent {
        bool sent = false;
        QString reply;
        QString error;
        std::optional<QString> function; // read back after a command that changes it
    };
    const Sent s = ctx_.meterLink->call([command, changesFunction](clsQTV5710& meter) {
        Sent r;
        r.sent = meter.SendRaw(command, &r.reply, &r.error);
        if (changesFunction && meter.lastAnswered()) {
            // What the meter measures now, read back: the panel follows it.
            r.function = meter.Func();
            meter.readModes();
        }
        return r;
    });
    if (!s.sent)
        lines << stamp() + QStringLiteral("! not sent: ") + s.error;
    else if (command.contains(u'?'))
        lines << stamp() + QStringLiteral("< ") + s.reply;
    if (s.function)
        lines << stamp() + QStringLiteral("= function now ") +
                     (s.function->isEmpty() ? QStringLiteral("unknown") : *s.function);
    return lines;
}

QString CommandConsole::previous(const QString& typing)
{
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
