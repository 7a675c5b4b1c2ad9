// The GPIB I/O object: over the ib* library, loaded at run time (here a stand-in library built by
// the tests that answers like the meter at address 4 and ends its replies by EOI alone), and over
// the in-process virtual meter.
#include "common/Clock.h"
#include "common/TextRules.h"
#include "instrument/IoConfig.h"
#include "instrument/clsQTV5710.h"
#include "instrument/transport/GpibIo.h"

#include <QLibrary>
#include <QTest>

namespace {

struct Rig {
    IoConfig config;
    GpibIo gpib{config};
    clsQTV5710 meter;
    QLibrary hooks{QStringLiteral(QTV_FAKEGPIB)};

    Rig()
    {
        config.gpibInterface = IoConfig::GpibInterface::LibGpib;
        config.gpibLibrary = QStringLiteral(QTV_FAKEGPIB);
        gpib.setPrimaryAddress(4);
        meter.setIoObjects(&gpib, nullptr);
        hooks.load();
        setSilent(false);
        takeCalls();
    }

    void setSilent(bool on)
    {
        auto fn = reinterpret_cast<void (*)(int)>(hooks.resolve("fakegpib_set_silent"));
        QVERIFY(fn);
        fn(on ? 1 : 0);
    }
    QByteArrayList takeCalls()
    {
        auto fn = reinterpret_cast<const char* (*)()>(hooks.resolve("fakegpib_take_calls"));
        return fn ? QByteArray(fn()).split('\n') : QByteArrayList{};
    }
};

} // namespace

class tst_GpibIo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missingLibraryFailsConfigure();
    void readingsThroughTheLibrary();
    void deviceNotThere_data();
    void deviceNotThere();
    void timeOutClearsTheDevice();
    void closingReturnsToLocal();
    void virtualMeterKeepsStateAcrossConnections();
};

void tst_GpibIo::missingLibraryFailsConfigure()
{
    IoConfig config;
    config.gpibInterface = IoConfig::GpibInterface::LibGpib;
    config.gpibLibrary = QStringLiteral("/nonexistent/libgpib.so.0");
    GpibIo gpib(config);
    clsQTV5710 meter;
    meter.setIoObjects(&gpib, nullptr);
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!meter.Ready);
    QVERIFY2(meter.connectError().contains(QStringLiteral("GPIB library not found")),
             qPrintable(meter.connectError()));

    // A library without the ib* calls is refused as well.
    config.gpibLibrary = QStringLiteral("libQt6Core.so.6");
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!meter.Ready);
    QVERIFY2(meter.connectError().contains(QStringLiteral("not a usable GPIB library")),
             qPrintable(meter.connectError()));
}

void tst_GpibIo::readingsThroughTheLibrary()
{
    Rig rig;
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY2(rig.meter.Ready, qPrintable(rig.meter.connectError()));
    QVERIFY(rig.meter.SESR_PON());
    QCOMPARE(rig.takeCalls().mid(0, 3), (QByteArrayList{"ibdev 0 4", "ibwrt *SRE?", "ibrd"}));

    // The command goes as it is; the reply, ended by EOI only, comes with its one terminator.
    QVERIFY(rig.meter.IDN().startsWith(QStringLiteral("ZR Tolvar,QTV-5170,")));
    rig.meter.setVoltageDC(0);
    QCOMPARE(rig.meter.sUnitPrimary, QStringLiteral("V"));
    QCOMPARE(rig.meter.Func(), QStringLiteral("DC Voltage"));
    const QString reading = rig.meter.ValuePrimary();
    QVERIFY(!rig.meter.lastReadingFailed());
    QVERIFY(reading.endsWith(u'\n') && reading.count(u'\n') == 1);
    QVERIFY(rig.takeCalls().contains("ibwrt :CONF:VOLT:DC 0"));

    // A new time-out setting reaches the open device (3 s is the code T3s).
    rig.config.timeoutMs = 3000;
    rig.meter.IDN();
    QCOMPARE(rig.takeCalls().mid(0, 2), (QByteArrayList{"ibtmo 12", "ibwrt *IDN?"}));
}

void tst_GpibIo::deviceNotThere_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such board") << 1 << 4 << "ENEB";
    QTest::newRow("nobody at the address") << 0 << 5 << "ENOL";
    QTest::newRow("address out of range") << 0 << 31 << "not 0 to 30";
}

void tst_GpibIo::deviceNotThere()
{
    QFETCH(int, board);
    QFETCH(int, address);
    QFETCH(QString, reason);
    Rig rig;
    rig.config.gpibBoard = board;
    rig.gpib.setPrimaryAddress(address);
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!rig.meter.Ready);
    QVERIFY(!rig.meter.SESR_PON());
    QVERIFY2(rig.meter.connectError().contains(reason), qPrintable(rig.meter.connectError()));
}

void tst_GpibIo::timeOutClearsTheDevice()
{
    Rig rig;
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(rig.meter.Ready);
    rig.meter.setVoltageDC(0);
    rig.takeCalls();

    // The meter keeps its reply while the read times out; the device clear drops it.
    rig.setSilent(true);
    QCOMPARE(rig.meter.Func(), QString());
    QVERIFY(rig.meter.lastCommandFailed());
    QVERIFY(rig.meter.lastError().startsWith(QStringLiteral("Time-out")));
    QVERIFY(rig.meter.ExecLog.contains(QStringLiteral("Execute Err Stop: [:CONF:FUNC?]")));
    QCOMPARE(rig.takeCalls(), (QByteArrayList{"ibwrt :CONF:FUNC?", "ibrd", "ibclr"}));

    rig.setSilent(false);
    QVERIFY(rig.meter.IDN().startsWith(QStringLiteral("ZR Tolvar,QTV-5170,")));
    QVERIFY(!rig.meter.lastCommandFailed());
}

void tst_GpibIo::closingReturnsToLocal()
{
    Rig rig;
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(rig.meter.Ready);
    rig.takeCalls();
    rig.meter.closeConnection();
    QCOMPARE(rig.takeCalls(), (QByteArrayList{"ibloc", "ibonl 0"}));
    QVERIFY(!rig.gpib.isOpen());
}

void tst_GpibIo::virtualMeterKeepsStateAcrossConnections()
{
    IoConfig config;
    config.gpibInterface = IoConfig::GpibInterface::Virtual;
    ManualClock clock;
    GpibIo gpib(config);
    gpib.setClock(&clock);
    clsQTV5710 meter;
    meter.setIoObjects(&gpib, nullptr);
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(meter.Ready);
    QVERIFY(meter.SESR_PON());

    meter.setCurrentAC(0);
    meter.SFR();
    QCOMPARE(meter.Func(), QStringLiteral("ACA + Frequence"));
    QVERIFY(TextRules::isNumber(meter.ValuePrimary()));
    QVERIFY(TextRules::isNumber(meter.ValueSecond()));

    // The Start key connects again before each run; the meter must not forget its function.
    meter.setConnectMethod(QStringLiteral("SAME"));
    QVERIFY(meter.Ready);
    QCOMPARE(meter.Func(), QStringLiteral("ACA + Frequence"));
}

QTEST_GUILESS_MAIN(tst_GpibIo)
#include "tst_GpibIo.moc"
