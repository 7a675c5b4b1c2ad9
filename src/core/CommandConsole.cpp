#include "core/CommandConsole.h"

#include "common/TimeText.h"
#include "core/CoreContext.h"

CommandConsole::CommandConsole(CoreContext& ctx)
    : ctx_(ctx)
{
}

bool CommandConsole::canSendNow() const
{
    return !ctx_.bInTick && !ctx_.meterLink->call([](clsQTV5710& meter) { return meter.bExecuting; });
}

QStringList CommandConsole::send(const QString& typed)
{
    const QString command = typed.trimmed();
    if (command.isEmpty())
        return {};
    if (history_.isEmpty() || history_.constLast() != command)
        history_.append(command);
    position_ = history_.size();
    typing_.clear();

    const auto stamp = [this] { return TimeText::timeOfDay(ctx_.clock->now().time()) + u' '; };
    QStringList lines{stamp() + QStringLiteral("> ") + command};
    struct Sent {
        bool sent = false;
        QString reply;
        QString error;
    };
    const auto [sent, reply, error] = ctx_.meterLink->call([command](clsQTV5710& meter) {
        Sent s;
        s.sent = meter.SendRaw(command, &s.reply, &s.error);
        return s;
    });
    if (!sent)
        lines << stamp() + QStringLiteral("! not sent: ") + error;
    else if (command.contains(u'?'))
        lines << stamp() + QStringLiteral("< ") + reply;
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
