/*
 * Converts ranges to and from their 16-bit stored form and lists the connection methods the
 * settings choose.
 */
#include "core/OperationSettings.h"

#include "common/TextRules.h"

#include <cmath>

std::int16_t OperationSettings::storedRange(double range)
{
    if (!std::isfinite(range) || range < 0.0)
        return 0;
    if (const auto narrow = TextRules::roundHalfEven16(range))
        return *narrow;
    const auto wide = TextRules::roundHalfEven32(range);
    if (!wide || *wide > 0xFFFF)
        return 0;
    // 50000 becomes the pattern 0xC350, which reads as -15536; rangeFromStored turns it back into
    // 50000.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(*wide));
}

double OperationSettings::rangeFromStored(std::int16_t stored)
{
    return double(static_cast<std::uint16_t>(stored));
}

QStringList connectionSteps(const OperationSettings& settings)
{
    QStringList steps;
    const QString serial = settings.sUseSerial.value();
    // The two flags read in opposite ways: "1" here and "0" in sUseGPIB both add RS232.
    if (!serial.isEmpty())
        steps << (serial == QLatin1String("1") ? QStringLiteral("RS232") : QStringLiteral("GPIB"));
    const QString gpib = settings.sUseGPIB.value();
    if (!gpib.isEmpty())
        steps << (gpib == QLatin1String("1") ? QStringLiteral("GPIB") : QStringLiteral("RS232"));
    return steps;
}
