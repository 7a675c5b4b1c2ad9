#pragma once

#include <QString>

struct CoreContext;

// What went wrong with the link to the meter and what to do about it, for the messages and the
// DEAD field's tool tip: the device tried, the system's reason and the fix, as sentences.
namespace LinkAdvice {

// "serial port 1 (/dev/ttyUSB7)", "GPIB address 4 over linux-gpib board 0" for the method
// ("RS232" or "GPIB"), or empty for none.
QString device(const CoreContext& ctx, const QString& method);

// The reason as a sentence; a generic one for an empty reason.
QString reason(const QString& method, const QString& why);

// What a user can do about that reason.
QString fix(const QString& method, const QString& why);

// Device, reason and fix in one text.
QString describe(const CoreContext& ctx, const QString& method, const QString& why);

// The same for the driver's last connection step.
QString explain(const CoreContext& ctx);

// A number that tells the reasons apart, as the system numbers them: 2 no such device, 13 no
// permission, 16 in use by another program, 110 no answer in time, 22 anything else.
int errorNumber(const QString& why);

// A library's message as sentences: trimmed, a capital first, a full stop at the end and between
// lines it ran together ("Connection refused\nIs the server running" becomes two sentences).
QString sentences(const QString& text);

} // namespace LinkAdvice
