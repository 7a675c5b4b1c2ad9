// QTV-5170.ini: the port table, the GPIB interface and the time-out, read back as written and
// read safely when keys are missing or wrong.
#include "instrument/IoConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_IoConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void missingFileGivesDefaults();
    void unusableValuesKeepDefaults_data();
    void unusableValuesKeepDefaults();
    void devicePaths_data();
    void devicePaths();
    void interfaceNames_data();
    void interfaceNames();
};

void tst_IoConfig::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QTV-5170.ini"));
    IoConfig config;
    config.serialPorts = {QStringLiteral("/dev/serial/by-id/usb-meter"), QStringLiteral("/tmp/pty link"),
                          QStringLiteral("ttyS4"), QStringLiteral("COM7")};
    config.gpibInterface = IoConfig::GpibInterface::PrologixTcp;
    config.gpibBoard = 2;
    config.prologixDevice = QStringLiteral("/dev/ttyACM0");
    config.prologixHost = QStringLiteral("gpib-lan.local");
    config.prologixPort = 1235;
    config.gpibLibrary = QStringLiteral("/opt/gpib/lib/libgpib.so.0");
    config.timeoutMs = 2500;
    QVERIFY(config.save(path));

    const IoConfig back = IoConfig::load(path);
    QCOMPARE(back.serialPorts, config.serialPorts);
    QCOMPARE(back.gpibInterface, config.gpibInterface);
    QCOMPARE(back.gpibBoard, 2);
    QCOMPARE(back.prologixDevice, config.prologixDevice);
    QCOMPARE(back.prologixHost, config.prologixHost);
    QCOMPARE(back.prologixPort, 1235);
    QCOMPARE(back.gpibLibrary, config.gpibLibrary);
    QCOMPARE(back.timeoutMs, 2500);

    // A place that cannot hold the file (its folder is a file) tells so.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!config.save(dir.filePath(QStringLiteral("blocker/QTV-5170.ini"))));
}

void tst_IoConfig::missingFileGivesDefaults()
{
    const IoConfig config = IoConfig::load(QStringLiteral("/nonexistent/QTV-5170.ini"));
    QCOMPARE(config.serialPorts, IoConfig::defaultSerialPorts());
    QCOMPARE(config.serialPorts[0], QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(config.serialPorts[3], QStringLiteral("/dev/ttyS1"));
    QCOMPARE(config.gpibInterface, IoConfig::GpibInterface::LibGpib);
    QCOMPARE(config.timeoutMs, 1000);
}

void tst_IoConfig::unusableValuesKeepDefaults_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("words") << QByteArray("[IO]\nTimeoutMs=soon\n[GPIB]\nInterface=usb\nPort=http\n");
    QTest::newRow("zero and negative") << QByteArray("[IO]\nTimeoutMs=0\n[GPIB]\nPort=-5\nBoard=-1\n");
    QTest::newRow("too large") << QByteArray("[IO]\nTimeoutMs=99999999\n[GPIB]\nPort=70000\n");
    QTest::newRow("empty ports") << QByteArray("[Serial]\nPort1=\nPort2=   \n");
}

void tst_IoConfig::unusableValuesKeepDefaults()
{
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("QTV-5170.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const IoConfig config = IoConfig::load(file.fileName());
    const IoConfig defaults;
    QCOMPARE(config.timeoutMs, defaults.timeoutMs);
    QCOMPARE(config.gpibInterface, defaults.gpibInterface);
    QCOMPARE(config.prologixPort, defaults.prologixPort);
    QCOMPARE(config.gpibBoard, defaults.gpibBoard);
    QCOMPARE(config.serialPorts, defaults.serialPorts);
}

void tst_IoConfig::devicePaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device"); // "@/" stands for the ini's folder
    QTest::newRow("relative path") << "links/meter"
                                   << "@/links/meter";
    QTest::newRow("dot path") << "./ttyV0"
                              << "@/ttyV0";
    QTest::newRow("up and over") << "../other/meter"
                                 << "@/../other/meter";
    QTest::newRow("absolute path") << "/dev/serial/by-id/usb-meter"
                                   << "/dev/serial/by-id/usb-meter";
    QTest::newRow("plain name") << "ttyUSB0"
                                << "ttyUSB0";
    QTest::newRow("port name with blanks") << " COM3 "
                                           << "COM3";
}

void tst_IoConfig::devicePaths()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("QTV-5170.ini"));
    QVERIFY(IoConfig().save(ini));
    // Wherever the program was started from: the folder of the file counts, not the current one.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    const IoConfig config = IoConfig::load(ini);
    QDir::setCurrent(before);
    const QString expected = device.startsWith(u'@') ? QDir::cleanPath(dir.path() + device.mid(1)) : device;
    QCOMPARE(config.devicePath(name), expected);
    // A table made in memory takes names as they stand.
    QCOMPARE(IoConfig().devicePath(name), name.trimmed());
}

void tst_IoConfig::interfaceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    QTest::newRow("libgpib") << "libgpib" << int(IoConfig::GpibInterface::LibGpib);
    QTest::newRow("prologix-serial") << "prologix-serial" << int(IoConfig::GpibInterface::PrologixSerial);
    QTest::newRow("prologix-tcp") << "prologix-tcp" << int(IoConfig::GpibInterface::PrologixTcp);
    QTest::newRow("virtual") << "virtual" << int(IoConfig::GpibInterface::Virtual);
}

void tst_IoConfig::interfaceNames()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    const auto kind = IoConfig::GpibInterface(value);
    QCOMPARE(IoConfig::interfaceName(kind), name);
    QCOMPARE(IoConfig::interfaceFromName(name, IoConfig::GpibInterface::Virtual), kind);
    QCOMPARE(
        IoConfig::interfaceFromName(QStringLiteral(" ") + name.toUpper(), IoConfig::GpibInterface::Virtual),
        kind);
}

QTEST_GUILESS_MAIN(tst_IoConfig)
#include "tst_IoConfig.moc"
