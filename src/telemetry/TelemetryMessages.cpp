/*
 * Turns stored samples and meter facts into compact JSON. Reading texts are cut into number and
 * unit by split, and putValue then writes either a numeric value or a null with the overload's
 * sign. The functions keep no state.
 */
#include "telemetry/TelemetryMessages.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TimeText.h"
#include "records/data/SampleClassifier.h"
#include "records/data/TraceStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// "3.21 V" -> "3.21" and "V".
void split(const QString& reading, QString& number, QString& unit)
{
    // Cuts at the first space only; a text without one is all number and has an empty unit.
    const qsizetype space = reading.indexOf(QLatin1Char(' '));
    number = space < 0 ? reading : reading.left(space);
    unit = space < 0 ? QString() : reading.mid(space + 1).trimmed();
}

// The value of a reading text, or null with the overload's sign beside it.
void putValue(QJsonObject& o, const char* key, const char* overloadKey, const QString& number)
{
    // The overload key is present only for an overload, so a reader can tell it from a null that
    // means no reading.
    if (Overload::isOverload(QStringView(number))) {
        o.insert(QLatin1String(key), QJsonValue::Null);
        o.insert(QLatin1String(overloadKey),
                 Overload::readingValue(QStringView(number)) < 0 ? QStringLiteral("-") : QStringLiteral("+"));
        return;
    }
    o.insert(QLatin1String(key), TextRules::numericValue(number));
}

} // namespace

namespace TelemetryMessages {

QString isoTime(const QDateTime& when)
{
    // Qt's ISODate text carries an offset such as +01:00 only for a time held as an offset from
    // UTC; a plain local time would print without one.
    const QDateTime local = when.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray reading(const StoredSample& s, const QString& function, const QString& range)
{
    QJsonObject o;
    QString number;
    QString unit;
    o.insert(QStringLiteral("seq"), s.seqNo);
    o.insert(QStringLiteral("time"), isoTime(TimeText::parseDateTime(s.recTime)));
    split(s.primary, number, unit);
    putValue(o, "value", "overload", number);
    o.insert(QStringLiteral("unit"), unit);
    // number and unit are reused here, so the primary's must already be in the object.
    split(s.second, number, unit);
    if (s.second.trimmed().isEmpty()) {
        o.insert(QStringLiteral("second"), QJsonValue::Null);
    } else {
        putValue(o, "second", "secondOverload", number);
        o.insert(QStringLiteral("secondUnit"), unit);
    }
    o.insert(QStringLiteral("function"), function);
    o.insert(QStringLiteral("range"), range);
    // Made a string so that the JSON holds the character itself rather than its code.
    o.insert(QStringLiteral("reason"), QString(QLatin1Char(s.reason)));
    o.insert(QStringLiteral("condition"), conditionTextNew(s.reason));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Equal facts give equal bytes, so a byte comparison such as the one in MqttPublisher::setMeter
// recognises a repeat.
QByteArray meter(const MeterFacts& f)
{
    QJsonObject o;
    o.insert(QStringLiteral("identity"), f.identity);
    o.insert(QStringLiteral("function"), f.function);
    o.insert(QStringLiteral("range"), f.range);
    o.insert(QStringLiteral("math"), f.math);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace TelemetryMessages
