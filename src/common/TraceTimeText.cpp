#include "common/TraceTimeText.h"

#include <cmath>

namespace TraceTime {

namespace {

struct Parts {
    bool negative;
    long long days;
    int hours;
    int minutes;
    int seconds;
};

Parts split(double seconds)
{
    const double rounded = std::round(seconds);
    // A time axis can be panned far; keep the arithmetic in range.
    const double bounded = std::fmin(std::fabs(rounded), 9.0e15);
    const long long t = std::isfinite(bounded) ? static_cast<long long>(bounded) : 0;
    return {rounded < 0 && t != 0, t / 86400, int(t / 3600 % 24), int(t / 60 % 60), int(t % 60)};
}

QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString dayPrefix(const Parts& p)
{
    return p.days > 0 ? QString::number(p.days) + QStringLiteral("D ") : QString();
}

} // namespace

QString ElapsedTimeText(std::int32_t n)
{
    const Parts p = split(n < 0 ? 0 : n);
    // The day count stands in front whenever there is one, also when the hour part is 0, so that
    // 86400 s does not read as 0:0:0.
    return dayPrefix(p) + QString::number(p.hours) + QLatin1Char(':') + QString::number(p.minutes) +
           QLatin1Char(':') + QString::number(p.seconds);
}

QString durationText(double seconds)
{
    const Parts p = split(seconds);
    return (p.negative ? QStringLiteral("-") : QString()) + dayPrefix(p) + two(p.hours) + QLatin1Char(':') +
           two(p.minutes) + QLatin1Char(':') + two(p.seconds);
}

QString axisLabel(double seconds)
{
    const Parts p = split(seconds);
    return (p.negative ? QStringLiteral("-") : QString()) + dayPrefix(p) + QString::number(p.hours) +
           QLatin1Char(':') + QString::number(p.minutes) + QLatin1Char(':') + two(p.seconds);
}

} // namespace TraceTime
