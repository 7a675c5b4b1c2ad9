/*
 * Builds the text that tells a user what failed on the way to the meter and what to do next.
 * explain takes the driver's method and error to describe, which joins the device, the reason and
 * the fix. The fix is picked by a number that errorNumber derives from the wording of the error,
 * so a changed wording can change the advice. device and explain read ctx.Meter directly, so they
 * belong on the thread that owns the driver.
 */
#include "core/LinkAdvice.h"

#include "common/Sentences.h"
#include "core/CoreContext.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"

#include <QStringList>

QString LinkAdvice::device(const CoreContext& ctx, const QString& method)
{
    if (method == u"RS232") {
        // The cast gives null when the driver's serial object is of another class; the port then
        // stays 0 and the text reads "serial port 0".
        const auto* serial = qobject_cast<const SerialIo*>(ctx.Meter.CWSerial1);
        const int port = serial != nullptr ? serial->portNumber() : 0;
        QString path;
        // Ports count from 1 and the table from 0: port 1 reads entry 0. A port outside the table
        // leaves the path empty, so only the number is shown.
        if (port >= 1 && port <= int(ctx.io.serialPorts.size()))
            path = ctx.io.devicePath(ctx.io.serialPorts[std::size_t(port - 1)]);
        return path.isEmpty() ? QStringLiteral("serial port %1").arg(port)
                              : QStringLiteral("serial port %1 (%2)").arg(port).arg(path);
    }
    if (method == u"GPIB") {
        const auto* gpib = qobject_cast<const GpibIo*>(ctx.Meter.CWGPIB1);
        const QString address =
            gpib != nullptr ? QString::number(gpib->primaryAddress()) : QStringLiteral("?");
        QString over = IoConfig::interfaceName(ctx.io.gpibInterface);
        // An interface not listed here adds nothing to its name.
        switch (ctx.io.gpibInterface) {
        case IoConfig::GpibInterface::LibGpib:
            over += QStringLiteral(" board %1").arg(ctx.io.gpibBoard);
            break;
        case IoConfig::GpibInterface::PrologixSerial:
            over += QStringLiteral(" on %1").arg(ctx.io.prologixDevice);
            break;
        case IoConfig::GpibInterface::PrologixTcp:
            over += QStringLiteral(" at %1:%2").arg(ctx.io.prologixHost).arg(ctx.io.prologixPort);
            break;
        default:
            break;
        }
        return QStringLiteral("GPIB address %1 over %2").arg(address, over);
    }
    return {};
}

QString LinkAdvice::reason(const QString& method, const QString& why)
{
    // The method is tested first, so with no method the text in why is ignored.
    if (method.isEmpty())
        return QStringLiteral("No connection to the meter is chosen yet.");
    if (why.trimmed().isEmpty())
        return QStringLiteral("The meter did not answer.");
    return sentences(why);
}

QString LinkAdvice::fix(const QString& method, const QString& why)
{
    // Starts in lower case because it is appended after "then ".
    const QString choose =
        QStringLiteral("choose the meter's port in Setting > Setting... and press \"Connect Test\".");
    if (method.isEmpty())
        return QStringLiteral(
            "Choose the meter's port in Setting > Setting..., or start the program with --demo "
            "to try it with the virtual meter.");
    // Numbers 110 and 22 have no case of their own and both get the general advice.
    switch (errorNumber(why)) {
    case 13:
        return QStringLiteral(
            "Give your user the right to open the port: sudo adduser $USER dialout, then log "
            "out and in again.");
    case 16:
        return QStringLiteral("Close the other program that uses the port, then try again.");
    case 2:
        return QStringLiteral("Check that the meter's cable is plugged in, then ") + choose;
    default:
        return QStringLiteral("Check that the meter is switched on and its cable, then ") + choose;
    }
}

QString LinkAdvice::describe(const CoreContext& ctx, const QString& method, const QString& why)
{
    // No device means no method that device knows, so the text shrinks to one line of reason and
    // fix.
    const QString where = device(ctx, method);
    if (where.isEmpty())
        return reason(method, why) + u' ' + fix(method, why);
    return QStringLiteral("Device: %1.\nReason: %2\nWhat to do: %3")
        .arg(where, reason(method, why), fix(method, why));
}

QString LinkAdvice::explain(const CoreContext& ctx)
{
    // With no connection chosen the method is passed as empty, which leaves out the device and
    // leads reason and fix to their texts for a first setup.
    const QString method = ctx.Meter.connectMethod();
    const QString why = ctx.Meter.connectError();
    // The driver's own words for no method chosen.
    return describe(ctx, why == u"No connection chosen" ? QString() : method, why);
}

int LinkAdvice::errorNumber(const QString& why)
{
    // The first match wins, and the short word "time" is tested last: "Device not found in time"
    // gives 2, not 110. An empty text counts as no answer.
    const QString text = why.toLower();
    if (text.contains(u"permission denied") || text.contains(u"adduser"))
        return 13; // EACCES
    if (text.contains(u"in use"))
        return 16; // EBUSY
    if (text.contains(u"no such device") || text.contains(u"not found") || text.contains(u"no device set"))
        return 2; // ENOENT
    if (text.isEmpty() || text.contains(u"time"))
        return 110; // ETIMEDOUT
    return 22;      // EINVAL
}

QString LinkAdvice::sentences(const QString& text)
{
    return asSentences(text);
}
