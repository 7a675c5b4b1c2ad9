/*
 * Decides when a bench needs a person and words the message. AlarmConfig carries the rules from
 * the INI file to AlarmMonitor, whose reading(), link() and storing() each update their own
 * counters and raised flags and return the events that result, possibly none. The raised flags
 * make an alarm come once per episode, and its clearing once. The caller supplies the time and
 * passes the events on; an AlarmEvent then turns itself into text, environment variables or JSON.
 */
#include "telemetry/Alarms.h"

#include "common/Overload.h"
#include "telemetry/TelemetryMessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>

namespace {

// Twelve significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3, not
// 0.30000000000000004.
QString number(double v)
{
    return QString::number(v, 'g', 12);
}

std::optional<double> optionalNumber(const QSettings& ini, const QString& key)
{
    bool ok = false;
    const double v = ini.value(key).toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

} // namespace

AlarmConfig AlarmConfig::load(const QString& iniPath)
{
    AlarmConfig c;
    const QSettings ini(iniPath, QSettings::IniFormat);
    // A value outside 0..high is replaced by the default, not clamped: CommandTimeout=4000 gives
    // 30, not 3600.
    auto count = [&](const char* key, int fallback, int high) {
        bool ok = false;
        const int v =
            ini.value(QStringLiteral("Alarms/") + QLatin1String(key)).toString().trimmed().toInt(&ok);
        return ok && v >= 0 && v <= high ? v : fallback;
    };
    // Only a missing or empty key keeps the default; a word not listed here reads as false, even
    // where the default is true.
    auto flag = [&](const char* key, bool fallback) {
        const QString v =
            ini.value(QStringLiteral("Alarms/") + QLatin1String(key)).toString().trimmed().toLower();
        if (v.isEmpty())
            return fallback;
        return v == QLatin1String("true") || v == QLatin1String("on") || v == QLatin1String("1") ||
               v == QLatin1String("yes");
    };
    c.limitReadings = count("LimitReadings", c.limitReadings, 1000000);
    c.upperLimit = optionalNumber(ini, QStringLiteral("Alarms/UpperLimit"));
    c.lowerLimit = optionalNumber(ini, QStringLiteral("Alarms/LowerLimit"));
    c.deadSeconds = count("DeadSeconds", c.deadSeconds, 86400 * 7);
    c.notStored = flag("NotStored", c.notStored);
    c.command = ini.value(QStringLiteral("Alarms/Command")).toString().trimmed();
    // count() lets 0 through, so max() lifts it to 1 second.
    c.commandTimeoutSec = std::max(1, count("CommandTimeout", c.commandTimeoutSec, 3600));
    c.desktop = flag("Desktop", c.desktop);
    return c;
}

bool AlarmConfig::save(const QString& iniPath) const
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Alarms"));
    ini.setValue(QStringLiteral("LimitReadings"), limitReadings);
    // No limit is written as an empty value, which optionalNumber() reads back as none.
    ini.setValue(QStringLiteral("UpperLimit"), upperLimit ? number(*upperLimit) : QString());
    ini.setValue(QStringLiteral("LowerLimit"), lowerLimit ? number(*lowerLimit) : QString());
    ini.setValue(QStringLiteral("DeadSeconds"), deadSeconds);
    ini.setValue(QStringLiteral("NotStored"), notStored);
    ini.setValue(QStringLiteral("Command"), command);
    ini.setValue(QStringLiteral("CommandTimeout"), commandTimeoutSec);
    ini.setValue(QStringLiteral("Desktop"), desktop);
    ini.endGroup();
    // Writes now, so that status() can tell of a failure in this very write.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString AlarmEvent::name() const
{
    switch (kind) {
    case Kind::OverLimit:
        return QStringLiteral("OVER_LIMIT");
    case Kind::UnderLimit:
        return QStringLiteral("UNDER_LIMIT");
    case Kind::Dead:
        return QStringLiteral("DEAD");
    case Kind::NotStored:
        return QStringLiteral("NOT_STORED");
    }
    return {};
}

// With value "5.2", unit "V" and limit "5 V" a raised OverLimit reads "Over the upper limit: 5.2 V
// > 5 V". The limit already carries its unit, put there by AlarmMonitor::reading().
QString AlarmEvent::text() const
{
    const QString reading = (value + QLatin1Char(' ') + unit).trimmed();
    switch (kind) {
    case Kind::OverLimit:
        return raised ? QStringLiteral("Over the upper limit: %1 > %2").arg(reading, limit)
                      : QStringLiteral("Back under the upper limit %1: %2").arg(limit, reading);
    case Kind::UnderLimit:
        return raised ? QStringLiteral("Under the lower limit: %1 < %2").arg(reading, limit)
                      : QStringLiteral("Back over the lower limit %1: %2").arg(limit, reading);
    case Kind::Dead:
        return raised ? QStringLiteral("The meter does not answer (DEAD %1)").arg(detail)
                      : QStringLiteral("The meter answers again (LIVE)");
    case Kind::NotStored:
        return raised ? QStringLiteral("NOT STORED: %1").arg(detail)
                      : QStringLiteral("Readings are stored again");
    }
    return {};
}

// Starts from the program's own environment, so the command keeps PATH and the like. Each variable
// is set every time, empty where it does not apply, so an inherited one of the same name never
// shows through.
QProcessEnvironment AlarmEvent::environment(const QString& station) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QTV5170_ALARM"), name());
    env.insert(QStringLiteral("QTV5170_STATE"),
               raised ? QStringLiteral("raised") : QStringLiteral("cleared"));
    env.insert(QStringLiteral("QTV5170_VALUE"), value);
    env.insert(QStringLiteral("QTV5170_UNIT"), unit);
    env.insert(QStringLiteral("QTV5170_LIMIT"), limit);
    env.insert(QStringLiteral("QTV5170_SEQNO"), seqNo >= 0 ? QString::number(seqNo) : QString());
    env.insert(QStringLiteral("QTV5170_TIME"), TelemetryMessages::isoTime(time));
    env.insert(QStringLiteral("QTV5170_STATION"), station);
    env.insert(QStringLiteral("QTV5170_TEXT"), text());
    return env;
}

QByteArray AlarmEvent::json(const QString& station) const
{
    QJsonObject o;
    o.insert(QStringLiteral("alarm"), name());
    o.insert(QStringLiteral("state"), raised ? QStringLiteral("raised") : QStringLiteral("cleared"));
    o.insert(QStringLiteral("time"), TelemetryMessages::isoTime(time));
    o.insert(QStringLiteral("station"), station);
    o.insert(QStringLiteral("text"), text());
    // Unlike environment(), leaves out what does not apply: a DEAD event has no value, unit, limit
    // or seq. The unit goes only with a value, and detail is seen only through the text.
    if (!value.isEmpty()) {
        o.insert(QStringLiteral("value"), value);
        o.insert(QStringLiteral("unit"), unit);
    }
    if (!limit.isEmpty())
        o.insert(QStringLiteral("limit"), limit);
    if (seqNo >= 0)
        o.insert(QStringLiteral("seq"), seqNo);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AlarmMonitor::AlarmMonitor(AlarmConfig config)
    : config_(std::move(config))
{
}

// Counts readings in a row beyond each limit. With limitReadings 3 and an upper limit of 5, the
// readings 5.1, 5.2, 5.3 take overRun_ to 1, 2, 3 and the third raises the alarm; 5.4 adds
// nothing, and 4.9 sets the run to 0 and clears it. A reading equal to the limit is within it.
std::vector<AlarmEvent> AlarmMonitor::reading(double value, const QString& valueText, const QString& unit,
                                              qint64 seqNo, const QDateTime& when,
                                              std::optional<double> upper, std::optional<double> lower)
{
    std::vector<AlarmEvent> events;
    if (config_.limitReadings <= 0)
        return events;
    // The configured limits step in only when neither is given. One given limit alone leaves the
    // other side unchecked, not filled from the config.
    if (!upper && !lower) {
        upper = config_.upperLimit;
        lower = config_.lowerLimit;
    }
    // An overload is beyond any limit on its side.
    const bool over = upper && value > *upper;
    const bool under = lower && value < *lower;
    const QString shown = Overload::isOverload(value) ? Overload::displayText(value) : valueText;
    auto event = [&](AlarmEvent::Kind kind, bool raised, std::optional<double> limit) {
        AlarmEvent e;
        e.kind = kind;
        e.raised = raised;
        e.time = when;
        e.value = shown;
        e.unit = unit;
        e.limit = limit ? (number(*limit) + QLatin1Char(' ') + unit).trimmed() : QString();
        e.seqNo = seqNo;
        events.push_back(e);
    };
    overRun_ = over ? overRun_ + 1 : 0;
    underRun_ = under ? underRun_ + 1 : 0;
    // Clearings go before raisings, so with limitReadings 1 a jump from over to under yields
    // "OverLimit cleared", then "UnderLimit raised". A limit taken away during an episode also
    // clears it, as over is then false.
    if (overRaised_ && !over) {
        overRaised_ = false;
        event(AlarmEvent::Kind::OverLimit, false, upper);
    }
    if (underRaised_ && !under) {
        underRaised_ = false;
        event(AlarmEvent::Kind::UnderLimit, false, lower);
    }
    if (!overRaised_ && overRun_ >= config_.limitReadings) {
        overRaised_ = true;
        event(AlarmEvent::Kind::OverLimit, true, upper);
    }
    if (!underRaised_ && underRun_ >= config_.limitReadings) {
        underRaised_ = true;
        event(AlarmEvent::Kind::UnderLimit, true, lower);
    }
    return events;
}

std::vector<AlarmEvent> AlarmMonitor::link(bool live, double now, const QDateTime& when)
{
    std::vector<AlarmEvent> events;
    if (live) {
        downSince_.reset();
        if (deadRaised_) {
            deadRaised_ = false;
            AlarmEvent e;
            e.kind = AlarmEvent::Kind::Dead;
            e.raised = false;
            e.time = when;
            events.push_back(e);
        }
        return events;
    }
    // Only the first down call of an episode sets the start; setting it each time would keep the
    // difference at 0.
    if (!downSince_)
        downSince_ = now;
    // Strictly longer: with deadSeconds 10 and the link down since second 100, a call at 110
    // raises nothing and one at 110.5 does. Time is checked only inside this call, hence the need
    // to repeat it while down.
    if (config_.deadSeconds > 0 && !deadRaised_ && now - *downSince_ > config_.deadSeconds) {
        deadRaised_ = true;
        AlarmEvent e;
        e.kind = AlarmEvent::Kind::Dead;
        e.time = when;
        e.detail = QStringLiteral("for more than %1 s").arg(config_.deadSeconds);
        events.push_back(e);
    }
    return events;
}

std::vector<AlarmEvent> AlarmMonitor::storing(bool failed, const QString& why, const QDateTime& when)
{
    std::vector<AlarmEvent> events;
    // Only a change makes an event: a second failure in a row, or a success with no alarm raised,
    // returns nothing.
    if (!config_.notStored || failed == storeRaised_)
        return events;
    storeRaised_ = failed;
    AlarmEvent e;
    e.kind = AlarmEvent::Kind::NotStored;
    e.raised = failed;
    e.time = when;
    e.detail = why;
    events.push_back(e);
    return events;
}
