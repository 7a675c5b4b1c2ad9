/*
 * Converts the meter's connection settings between an INI file and an IoConfig. load begins with a
 * default-constructed object and replaces its fields with what the file offers in usable form, so
 * a partial file still gives a complete configuration. save writes under the same key names, and
 * interfaceName and interfaceFromName have to stay inverse for the interface choice to survive the
 * round trip. load also records the file's folder, from which devicePath later resolves relative
 * device paths.
 */
#include "instrument/IoConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

std::array<QString, 4> IoConfig::defaultSerialPorts()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4")};
#else
    return {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1"), QStringLiteral("/dev/ttyS0"),
            QStringLiteral("/dev/ttyS1")};
#endif
}

QString IoConfig::interfaceName(GpibInterface value)
{
    switch (value) {
    case GpibInterface::LibGpib:
        return QStringLiteral("libgpib");
    case GpibInterface::PrologixSerial:
        return QStringLiteral("prologix-serial");
    case GpibInterface::PrologixTcp:
        return QStringLiteral("prologix-tcp");
    case GpibInterface::Virtual:
        return QStringLiteral("virtual");
    }
    return QStringLiteral("libgpib");
}

IoConfig::GpibInterface IoConfig::interfaceFromName(const QString& name, GpibInterface fallback)
{
    const QString key = name.trimmed().toLower();
    // A new enumerator must be added to this list too, or its saved name would read back as the
    // fallback.
    for (GpibInterface value : {GpibInterface::LibGpib, GpibInterface::PrologixSerial,
                                GpibInterface::PrologixTcp, GpibInterface::Virtual}) {
        if (key == interfaceName(value))
            return value;
    }
    return fallback;
}

namespace {
constexpr int kMaxTimeoutMs = 60000;

int intValue(const QSettings& ini, const QString& key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    // Out-of-range numbers are dropped, not clamped: a TimeoutMs of 70000 gives 1000, not 60000. A
    // missing key yields an empty string, which fails toInt and also ends in the fallback.
    return ok && value >= low && value <= high ? value : fallback;
}
} // namespace

QString IoConfig::devicePath(const QString& name) const
{
    const QString trimmed = name.trimmed();
    // Only a relative path with a slash is resolved: with folder /opt/qtv, ../links/meter becomes
    // /opt/links/meter, while ttyUSB0 stays as it is.
    if (folder.isEmpty() || !trimmed.contains(u'/') || QDir::isAbsolutePath(trimmed))
        return trimmed;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(trimmed));
}

IoConfig IoConfig::load(const QString& iniPath)
{
    IoConfig config;
    config.folder = QFileInfo(iniPath).absolutePath();
    const QSettings ini(iniPath, QSettings::IniFormat);
    for (int i = 0; i < 4; ++i) {
        const QString port = ini.value(QStringLiteral("Serial/Port%1").arg(i + 1)).toString().trimmed();
        if (!port.isEmpty())
            config.serialPorts[std::size_t(i)] = port;
    }
    config.gpibInterface =
        interfaceFromName(ini.value(QStringLiteral("GPIB/Interface")).toString(), config.gpibInterface);
    config.gpibBoard = intValue(ini, QStringLiteral("GPIB/Board"), config.gpibBoard, 0, 15);
    // Blank and missing need no separate check, since the default is empty as well.
    config.prologixDevice =
        ini.value(QStringLiteral("GPIB/Device"), config.prologixDevice).toString().trimmed();
    const QString host = ini.value(QStringLiteral("GPIB/Host")).toString().trimmed();
    if (!host.isEmpty())
        config.prologixHost = host;
    config.prologixPort = intValue(ini, QStringLiteral("GPIB/Port"), config.prologixPort, 1, 65535);
    config.gpibLibrary = ini.value(QStringLiteral("GPIB/Library"), config.gpibLibrary).toString().trimmed();
    config.timeoutMs = intValue(ini, QStringLiteral("IO/TimeoutMs"), config.timeoutMs, 1, kMaxTimeoutMs);
    return config;
}

bool IoConfig::save(const QString& iniPath) const
{
    QSettings ini(iniPath, QSettings::IniFormat);
    for (int i = 0; i < 4; ++i)
        ini.setValue(QStringLiteral("Serial/Port%1").arg(i + 1), serialPorts[std::size_t(i)]);
    ini.setValue(QStringLiteral("GPIB/Interface"), interfaceName(gpibInterface));
    ini.setValue(QStringLiteral("GPIB/Board"), gpibBoard);
    ini.setValue(QStringLiteral("GPIB/Device"), prologixDevice);
    ini.setValue(QStringLiteral("GPIB/Host"), prologixHost);
    ini.setValue(QStringLiteral("GPIB/Port"), prologixPort);
    ini.setValue(QStringLiteral("GPIB/Library"), gpibLibrary);
    ini.setValue(QStringLiteral("IO/TimeoutMs"), timeoutMs);
    // Pending changes are written here, so that status reports on the write itself rather than on
    // the state before it.
    ini.sync();
    return ini.status() == QSettings::NoError;
}
