#include "SimCore.h"

#include "ReplyQueue.h"

SimCore::SimCore(const SimOptions& options)
    : options_(options)
    , meter_(nullptr, options.seed)
    , random_(options.seed)
    , garbleRandom_(options.seed + 1)
{
    meter_.setDialect(options.scpiDialect ? VirtualMeter::Dialect::Scpi : VirtualMeter::Dialect::Native);
    meter_.setIdentity(options.identity.toUtf8());
}

bool SimCore::openLog(QString* error)
{
    if (options_.logPath.isEmpty())
        return true;
    log_.setFileName(options_.logPath);
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot open the log %1: %2").arg(options_.logPath, log_.errorString());
        return false;
    }
    return true;
}

void SimCore::logLine(const QByteArray& line)
{
    if (!log_.isOpen())
        return;
    log_.write(line + '\n');
    log_.flush();
}

bool SimCore::toggleSilent()
{
    silent_ = !silent_;
    return silent_;
}

bool SimCore::togglePower()
{
    poweredOff_ = !poweredOff_;
    if (!poweredOff_)
        meter_.powerCycle();
    return poweredOff_;
}

bool SimCore::draw(double p)
{
    const double u = std::generate_canonical<double, 53>(random_);
    return u < p;
}

QByteArray SimCore::garble(QByteArray reply)
{
    static constexpr char junk[] = "#@!?%&*~^$";
    const qsizetype body = reply.endsWith('\n') ? reply.size() - 1 : reply.size();
    for (qsizetype i = 0; i < body; ++i) {
        // Its own generator, so garbling leaves the fault draws alone.
        if (i % 2 == 0 || garbleRandom_() % 2 == 0)
            reply[i] = junk[garbleRandom_() % (sizeof(junk) - 1)];
    }
    return reply;
}

void SimCore::handleMeterCommand(const QByteArray& command, ReplyQueue& replies)
{
    ++meterCommands_;
    // A meter that is off hears nothing: its settings stay as the power-on left them.
    if (poweredOff_)
        return;
    const std::optional<QByteArray> reply = meter_.execute(command);
    // Every command draws for all three faults, so one fault's probability does not shift the
    // draws of another: a seed gives the same silent commands with or without --fault-garble.
    const bool silentDraw = draw(options_.silentP);
    const bool lateDraw = draw(options_.lateP);
    const bool garbleDraw = draw(options_.garbleP);
    if (!reply)
        return;
    if (silent_ || silentDraw)
        return;
    if (options_.silentAfter > 0 && meterCommands_ > options_.silentAfter &&
        (options_.silentFor == 0 || meterCommands_ <= options_.silentAfter + options_.silentFor))
        return;
    const QByteArray bytes = garbleDraw ? garble(*reply) : *reply;
    replies.post(bytes, options_.lateMs > 0 && lateDraw ? options_.lateMs : 0);
}
