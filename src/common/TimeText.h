#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

// The date and time texts every stored and shown time uses.
namespace TimeText {

// "YYYY/MM/DD HH:MM:SS"
QString dateTime(const QDateTime& when);
// "HH:MM:SS", 24-hour clock
QString timeOfDay(const QTime& when);
// Parses "YYYY/MM/DD HH:MM:SS"; an invalid QDateTime when the text is not of that form.
QDateTime parseDateTime(const QString& text);

// Seconds since local midnight with fractions (wall clock). Not for measuring intervals: it
// jumps back at midnight; use a monotonic clock for those.
double secondsSinceMidnight();
double secondsSinceMidnight(const QTime& when);

} // namespace TimeText
