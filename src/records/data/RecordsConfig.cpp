/*
 * Loads and saves the [Records] group of the ini file and makes the display names of the station
 * and the server. load() starts from the default field values and replaces those for which the
 * file has a usable entry, so a missing, blank or out-of-range entry leaves its default. Values
 * that QSettings splits at commas are read again from the raw file.
 */
#include "records/data/RecordsConfig.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>

namespace {

// The value of key in [group] of an ini file as it was typed (the text after "key=", the last
// such line winning as with QSettings); a null text when there is no such line.
QString typedValue(const QString& iniPath, const QString& group, const QString& key)
{
    QFile file(iniPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString section;
    // Stays null until a line matches, which is how load() knows that nothing was found.
    QString value;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // The first equals sign splits the line, so "Station=a=b" gives "a=b"; a line starting
        // with the sign has no key and is skipped. Group and key must match in case.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (section == group && equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

} // namespace

QString RecordsConfig::stationName() const
{
    const QString name = station.trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

QString RecordsConfig::serverName() const
{
    // A service name replaces all the other parts. Without one, user "lab", no host, port 5432 and
    // database "records" give "lab@localhost:5432/records".
    if (!service.isEmpty())
        return QStringLiteral("service %1").arg(service);
    QString text;
    if (!user.isEmpty())
        text = user + QLatin1Char('@');
    text += (host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') + QString::number(port);
    return text + QLatin1Char('/') + database;
}

QString RecordsConfig::storeName(Store value)
{
    // load() compares with this same "postgresql" text, so the two must change together.
    return value == Store::PostgreSql ? QStringLiteral("postgresql") : QStringLiteral("local");
}

RecordsConfig RecordsConfig::load(const QString& iniPath)
{
    RecordsConfig config;
    const QSettings ini(iniPath, QSettings::IniFormat);
    auto text = [&](const char* key, const QString& fallback) {
        const QVariant stored = ini.value(QStringLiteral("Records/") + QLatin1String(key));
        QString value = stored.toString().trimmed();
        // A typed "Station=bench 3, left" is a list to QSettings, which also drops the blanks
        // around its commas: the text is read as typed instead.
        if (stored.typeId() == QMetaType::QStringList) {
            value = typedValue(iniPath, QStringLiteral("Records"), QLatin1String(key));
            // Without a matching line the parts are joined again, and blanks around the commas
            // stay lost: "a, b" becomes "a,b".
            if (value.isNull())
                value = stored.toStringList().join(QLatin1Char(','));
        }
        return value.isEmpty() ? fallback : value;
    };
    auto number = [&](const char* key, int fallback, int low, int high) {
        bool ok = false;
        const int value = text(key, QString()).toInt(&ok);
        // Out-of-range numbers are not clamped: Port=70000 keeps the default port, not 65535.
        return ok && value >= low && value <= high ? value : fallback;
    };
    // Any other text, a misspelling included, selects the local store.
    config.store =
        text("Store", QString()).toLower() == QLatin1String("postgresql") ? Store::PostgreSql : Store::Local;
    config.host = text("Host", config.host);
    config.port = number("Port", config.port, 1, 65535);
    config.database = text("Database", config.database);
    config.user = text("User", config.user);
    config.sslMode = text("SslMode", config.sslMode).toLower();
    config.service = text("Service", config.service);
    config.station = text("Station", config.station);
    config.connectTimeoutSec = number("ConnectTimeout", config.connectTimeoutSec, 2, 60);
    config.statementTimeoutSec = number("StatementTimeout", config.statementTimeoutSec, 1, 3600);
    return config;
}

bool RecordsConfig::save(const QString& iniPath) const
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Records"));
    ini.setValue(QStringLiteral("Store"), storeName(store));
    ini.setValue(QStringLiteral("Host"), host);
    ini.setValue(QStringLiteral("Port"), port);
    ini.setValue(QStringLiteral("Database"), database);
    ini.setValue(QStringLiteral("User"), user);
    ini.setValue(QStringLiteral("SslMode"), sslMode);
    ini.setValue(QStringLiteral("Service"), service);
    ini.setValue(QStringLiteral("Station"), station);
    ini.setValue(QStringLiteral("ConnectTimeout"), connectTimeoutSec);
    ini.setValue(QStringLiteral("StatementTimeout"), statementTimeoutSec);
    ini.endGroup();
    // Writes the file now, so that status() can report a failed write to the caller.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
