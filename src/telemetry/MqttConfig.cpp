/*
 * Holds the broker settings, read from the INI file or typed as "host:port", and derives the topic
 * prefix and client id from them. Reading is lenient, with defaults for unusable values, while
 * setBroker() refuses bad input. The password itself is never part of the settings: only its
 * file's path is saved, and readPassword() reads it on request.
 */
#include "telemetry/MqttConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

// A topic level may hold neither wildcard nor a separator of its own.
QString topicLevel(QString text)
{
    // Trimmed first, so outer spaces vanish instead of turning into underscores: " Bench 3/A "
    // becomes "Bench_3_A".
    text = text.trimmed();
    for (QChar& c : text) {
        if (c == u'/' || c == u'+' || c == u'#' || c.isSpace())
            c = u'_';
    }
    return text.isEmpty() ? QStringLiteral("bench") : text;
}

} // namespace

QString MqttConfig::prefix(const QString& station) const
{
    QString p = topicPrefix.trimmed();
    // Wildcards are for subscribers: a topic to publish on that holds one is refused by the broker.
    p.replace(u'+', u'_').replace(u'#', u'_');
    // Trailing slashes would leave an empty level once more is appended: "lab/+/dmm//" becomes
    // "lab/_/dmm". Slashes inside stay, as they separate levels. A prefix of slashes alone ends up
    // empty and falls back to the station's.
    while (p.endsWith(u'/'))
        p.chop(1);
    return p.isEmpty() ? QStringLiteral("qtv5170/") + topicLevel(station) : p;
}

QString MqttConfig::clientIdFor(const QString& station) const
{
    if (!clientId.trimmed().isEmpty())
        return clientId.trimmed();
    // The process id keeps two programs at one station apart; a broker drops the earlier
    // connection when a second client comes with the same id.
    return QStringLiteral("qtv5170-%1-%2").arg(topicLevel(station)).arg(QCoreApplication::applicationPid());
}

QString MqttConfig::brokerName() const
{
    return QStringLiteral("%1:%2%3").arg(host).arg(port).arg(tls ? QStringLiteral(" (TLS)") : QString());
}

bool MqttConfig::readPassword(QString* password, QString* why) const
{
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("the password file %1 cannot be read: %2")
                       .arg(QDir::toNativeSeparators(passwordFile), file.errorString());
        return false;
    }
    // Only the first line counts, and only its line ending is cut, so spaces at either end belong
    // to the password. An empty file gives an empty password and still returns true.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return true;
}

// Works on local copies and sets the fields only at the end, so refused input leaves the settings
// as they were. Success also switches MQTT on.
bool MqttConfig::setBroker(const QString& hostPort)
{
    QString h = hostPort.trimmed();
    int p = 1883;
    // "[::1]:1883", "::1", "host:1883", "host"
    if (h.startsWith(u'[')) {
        // "[::1]:8883" gives the host "::1" and port 8883. After the bracket there must be nothing
        // or a colon with a number; "[::1]8883" is refused.
        const qsizetype close = h.indexOf(u']');
        if (close < 0)
            return false;
        const QString rest = h.mid(close + 1);
        h = h.mid(1, close - 1);
        if (!rest.isEmpty()) {
            bool ok = false;
            p = rest.startsWith(u':') ? rest.mid(1).toInt(&ok) : 0;
            if (!ok)
                return false;
        }
    } else if (h.count(u':') == 1) {
        bool ok = false;
        p = h.section(u':', 1).toInt(&ok);
        h = h.section(u':', 0, 0);
        if (!ok)
            return false;
    }
    if (h.isEmpty() || p < 1 || p > 65535)
        return false;
    host = h;
    port = p;
    enabled = true;
    return true;
}

MqttConfig MqttConfig::load(const QString& iniPath)
{
    MqttConfig c;
    const QSettings ini(iniPath, QSettings::IniFormat);
    auto text = [&](const char* key, const QString& fallback) {
        const QString value = ini.value(QStringLiteral("MQTT/") + QLatin1String(key)).toString().trimmed();
        return value.isEmpty() ? fallback : value;
    };
    // Out of range means the default, not the nearest bound; an empty value fails toInt() and ends
    // there too.
    auto number = [&](const char* key, int fallback, int low, int high) {
        bool ok = false;
        const int value = text(key, QString()).toInt(&ok);
        return ok && value >= low && value <= high ? value : fallback;
    };
    auto flag = [&](const char* key) {
        const QString v = text(key, QString()).toLower();
        return v == QLatin1String("true") || v == QLatin1String("on") || v == QLatin1String("1") ||
               v == QLatin1String("yes");
    };
    c.enabled = flag("Enabled");
    c.host = text("Host", c.host);
    c.tls = flag("Tls");
    // Needs tls already read, as the default port depends on it: 8883 with TLS, 1883 without.
    c.port = number("Port", c.tls ? 8883 : 1883, 1, 65535);
    c.caFile = text("CaFile", c.caFile);
    c.user = text("User", c.user);
    c.passwordFile = text("PasswordFile", c.passwordFile);
    c.clientId = text("ClientId", c.clientId);
    c.topicPrefix = text("TopicPrefix", c.topicPrefix);
    c.keepAliveSec = number("KeepAlive", c.keepAliveSec, 5, 3600);
    return c;
}

bool MqttConfig::save(const QString& iniPath) const
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("MQTT"));
    // Stores the fields as set, not what is derived from them: an empty ClientId stays empty, so
    // that each run builds its own.
    ini.setValue(QStringLiteral("Enabled"), enabled);
    ini.setValue(QStringLiteral("Host"), host);
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("Tls"), tls);
    ini.setValue(QStringLiteral("CaFile"), caFile);
    ini.setValue(QStringLiteral("User"), user);
    ini.setValue(QStringLiteral("PasswordFile"), passwordFile);
    ini.setValue(QStringLiteral("ClientId"), clientId);
    ini.setValue(QStringLiteral("TopicPrefix"), topicPrefix);
    ini.setValue(QStringLiteral("KeepAlive"), keepAliveSec);
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}
