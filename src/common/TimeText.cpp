/*
 * Formats and parses times with fixed patterns of whole seconds, so milliseconds are lost on the
 * way through text.
 */
#include "common/TimeText.h"

namespace TimeText {

QString dateTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString timeOfDay(const QTime& when)
{
    return when.toString(QStringLiteral("HH:mm:ss"));
}

QDateTime parseDateTime(const QString& text)
{
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

double secondsSinceMidnight(const QTime& when)
{
    // Dividing by a double keeps the fraction: 00:01:30.500 is 90500 ms and gives 90.5.
    return when.msecsSinceStartOfDay() / 1000.0;
}

double secondsSinceMidnight()
{
    return secondsSinceMidnight(QTime::currentTime());
}

} // namespace TimeText
