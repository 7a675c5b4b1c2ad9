#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct StoredSample;

// The JSON texts the bench publishes. Times are ISO 8601 with the local offset, so that a
// dashboard in another time zone reads the same instant.
namespace TelemetryMessages {

// What the panel shows about the meter: its identity, function, range and math mode.
struct MeterFacts {
    QString identity;
    QString function;
    QString range;
    QString math;
    bool operator==(const MeterFacts&) const = default;
};

// "2027-01-01T21:00:05+01:00"
QString isoTime(const QDateTime& when);
// One stored sample: seq, time, value (null for an overload, with "overload": "+" or "-"), unit,
// second and secondUnit (null and absent without a second reading), function, range, reason and
// its condition text.
QByteArray reading(const StoredSample& sample, const QString& function, const QString& range);
QByteArray meter(const MeterFacts& facts);

} // namespace TelemetryMessages
