// The driver end to end against qtv5170-sim: over a real pseudo-terminal as the serial link and
// over TCP as a Prologix GPIB controller, healthy and with each injected fault.
#include "common/TextRules.h"
#include "instrument/IoConfig.h"
#include "instrument/clsQTV5710.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "support/MeterSim.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

const QRegularExpression startLine(QStringLiteral("^Execute Start: \\[(.*)\\]\\d\\d:\\d\\d:\\d\\d$"));
const QRegularExpression
    stopLine(QStringLiteral("^Execute Stop: \\[(.*)\\]\\d\\d:\\d\\d:\\d\\d Total Time:\\d+(\\.\\d+)?$"));
const QRegularExpression failedLine(
    QStringLiteral("^Execute Err Stop: \\[(.*)\\]\\d\\d:\\d\\d:\\d\\d Total Time:\\d+(\\.\\d+)? (.+)$"));

QStringList logLines(const QString& log)
{
    QStringList lines = log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct SimRig {
    MeterSim sim;
    IoConfig config;
    SerialIo serial{config};
    GpibIo gpib{config};
    clsQTV5710 meter;
    QString transport;

    bool start(const QString& kind, const QStringList& faults = {}, int timeoutMs = 300)
    {
        transport = kind;
        config.timeoutMs = timeoutMs;
        if (!sim.start(faults, kind == u"pty" ? MeterSim::Transport::Pty : MeterSim::Transport::Tcp))
            return false;
        if (kind == u"pty") {
            config.serialPorts[0] = sim.link();
            serial.setPortNumber(1);
            serial.setBaudRate(9600);
        } else {
            config.gpibInterface = IoConfig::GpibInterface::PrologixTcp;
            config.prologixHost = QStringLiteral("127.0.0.1");
            config.prologixPort = sim.port();
            gpib.setPrimaryAddress(4);
        }
        meter.setIoObjects(&gpib, &serial);
        return true;
    }

    QString method() const { return transport == u"pty" ? QStringLiteral("RS232") : QStringLiteral("GPIB"); }
    void connect() { meter.setConnectMethod(method()); }

    // The meter's own commands the sim received (the controller's ++ lines left out).
    QStringList meterCommands() const
    {
        QStringList out;
        for (const QString& line : sim.commands()) {
            if (!line.startsWith(QStringLiteral("++")))
                out << line;
        }
        return out;
    }
};

// A query that failed: a failed line naming the reason, an empty reply, the flag set.
void expectFailedQuery(SimRig& rig, const QString& what)
{
    rig.meter.ExecLog.clear();
    const std::int16_t ref = rig.meter.SDBMRef();
    QCOMPARE(int(ref), 0);
    QVERIFY2(rig.meter.lastCommandFailed(), qPrintable(what));
    const QStringList lines = logLines(rig.meter.ExecLog);
    QCOMPARE(lines.size(), 2);
    QVERIFY(startLine.match(lines[0]).hasMatch());
    const QRegularExpressionMatch failed = failedLine.match(lines[1]);
    QVERIFY2(failed.hasMatch(), qPrintable(lines[1]));
    QCOMPARE(failed.captured(1), QStringLiteral(":CALC:SDBM:REF?"));
    QCOMPARE(failed.captured(3), rig.meter.lastError());
}

// The link answers again, and with the answer to this query, not a late one.
void expectHealthy(SimRig& rig)
{
    QCOMPARE(rig.meter.Func(), QStringLiteral("DC Voltage"));
    QVERIFY2(!rig.meter.lastCommandFailed(), qPrintable(rig.meter.lastError()));
    QVERIFY(rig.meter.IDN().startsWith(QStringLiteral("ZR Tolvar,QTV-5170,")));
}

} // namespace

class tst_DriverSim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endToEnd_data();
    void endToEnd();
    void serialCommandsEndInCarriageReturn();
    void prologixSetupAndLocal();
    void prologixSetUpOncePerConnection();
    void hungUpSerialPortIsClosed();
    void prologixOnSerialDevice();
    void noMeterMeansNotReady();
    void faults_data();
    void faults();
    void garbledRepliesNeverPassAsValues_data();
    void garbledRepliesNeverPassAsValues();
};

void tst_DriverSim::initTestCase()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
}

void tst_DriverSim::endToEnd_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("pty") << "pty";
    QTest::newRow("prologix tcp") << "tcp";
}

void tst_DriverSim::endToEnd()
{
    QFETCH(QString, transport);
    SimRig rig;
    QVERIFY(rig.start(transport, {}, 1000));
    rig.connect();
    QVERIFY2(rig.meter.Ready, qPrintable(rig.meter.connectError()));
    QVERIFY(rig.meter.SESR_PON());
    QVERIFY(rig.meter.IDN().startsWith(QStringLiteral("ZR Tolvar,QTV-5170,")));

    // A single reading costs two queries and has no secondary.
    rig.meter.setVoltageDC(0);
    QCOMPARE(rig.meter.sUnitPrimary, QStringLiteral("V"));
    QCOMPARE(rig.meter.sUnitSecond, QString());
    const QString single = rig.meter.ValuePrimary();
    QVERIFY(!rig.meter.lastReadingFailed());
    QVERIFY2(single.endsWith(u'\n') && single.count(u'\n') == 1, qPrintable(single));
    QVERIFY(TextRules::isNumber(single));
    QCOMPARE(rig.meter.ValueSecond(), QString());
    QCOMPARE(rig.meterCommands().mid(rig.meterCommands().size() - 2), (QStringList{":READ?", ":VALUE?"}));

    // With the frequency on the secondary display a reading is dual: one query.
    rig.meter.setVoltageAC(0);
    rig.meter.SFR();
    QCOMPARE(rig.meter.Func(), QStringLiteral("ACV + Frequence"));
    QCOMPARE(rig.meter.sUnitSecond, QStringLiteral("kHz"));
    const qsizetype before = rig.meterCommands().size();
    const QString primary = rig.meter.ValuePrimary();
    QVERIFY(!rig.meter.lastReadingFailed());
    QVERIFY(TextRules::isNumber(primary));
    QVERIFY(TextRules::isNumber(rig.meter.ValueSecond()));
    QCOMPARE(rig.meterCommands().size(), before + 1);

    // Every command logged as a start and a stop line, in order, as the sim received them.
    const QStringList lines = logLines(rig.meter.ExecLog);
    QStringList logged;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QRegularExpressionMatch start = startLine.match(lines[i]);
        QVERIFY2(start.hasMatch(), qPrintable(lines[i]));
        const QRegularExpressionMatch stop = stopLine.match(lines.value(i + 1));
        QVERIFY2(stop.hasMatch(), qPrintable(lines.value(i + 1)));
        QCOMPARE(stop.captured(1), start.captured(1));
        logged << start.captured(1);
    }
    QCOMPARE(rig.meterCommands(), logged);

    // Values of the math functions go there and come back.
    rig.meter.setVoltageDC(0);
    rig.meter.setSDBMRef(600);
    QCOMPARE(int(rig.meter.SDBMRef()), 600);
    rig.meter.setHold(true);
    QVERIFY(rig.meter.Hold());
    rig.meter.setHold(false);
    QVERIFY(!rig.meter.Hold());
}

void tst_DriverSim::serialCommandsEndInCarriageReturn()
{
    // The sim takes CR, LF or CRLF; what matters is that nothing but the CR ends each command,
    // so read the slave side ourselves.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    IoConfig config;
    config.timeoutMs = 200;
    config.serialPorts[1] = QString::fromLatin1(name);
    SerialIo serial(config);
    serial.setPortNumber(2);
    QVERIFY(serial.configure().ok());
    ::close(slave);
    QVERIFY(serial.write(":CONF:VOLT:DC 0\r").ok());
    QByteArray got;
    char buffer[64];
    for (int i = 0; i < 50 && !got.endsWith('\r'); ++i) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, n);
    }
    QCOMPARE(got, QByteArray(":CONF:VOLT:DC 0\r"));

    // A reply ending in CR LF arrives with one line feed only; an unfinished one is a time-out.
    QVERIFY(::write(master, "DCV\r\n", 5) == 5);
    IoResult reply = serial.read();
    QVERIFY(reply.ok());
    QCOMPARE(reply.data, QByteArray("DCV\n"));
    QVERIFY(::write(master, "DC", 2) == 2);
    QCOMPARE(serial.read().status, IoResult::Status::TimedOut);
    serial.close();
    ::close(master);
}

void tst_DriverSim::prologixSetupAndLocal()
{
    SimRig rig;
    QVERIFY(rig.start(QStringLiteral("tcp"), {}, 1000));
    rig.connect();
    QVERIFY(rig.meter.Ready);
    rig.meter.IDN();
    rig.meter.closeConnection();
    QTRY_VERIFY(rig.sim.commands().contains(QStringLiteral("++loc")));
    const QStringList log = rig.sim.commands();
    QCOMPARE(log.mid(0, 8), (QStringList{"++mode 1", "++addr 4", "++auto 0", "++eoi 1", "++eos 2",
                                         "++eot_enable 1", "++eot_char 10", "++read_tmo_ms 1000"}));
    // Each query is followed by the read request; the meter commands go as they are.
    QCOMPARE(log.mid(8, 4), (QStringList{"*SRE?", "++read eoi", "*IDN?", "++read eoi"}));
    QCOMPARE(log.last(), QStringLiteral("++loc"));
}

// Start, Stop and every reconnect run a connection step: the controller is set up once per
// connection, and the meter is let go to local only when the program lets it go.
void tst_DriverSim::prologixSetUpOncePerConnection()
{
    SimRig rig;
    QVERIFY(rig.start(QStringLiteral("tcp"), {}, 1000));
    for (int i = 0; i < 3; ++i) {
        rig.meter.setConnectMethod(i == 0 ? QStringLiteral("GPIB") : QStringLiteral("SAME"));
        QVERIFY(rig.meter.Ready);
        rig.meter.ValuePrimary();
    }
    QStringList log = rig.sim.commands();
    QCOMPARE(log.count(QStringLiteral("++mode 1")), 1);
    QCOMPARE(log.count(QStringLiteral("++loc")), 0);

    // A run's Stop: local, and the link still carries the next command.
    rig.meter.goToLocal();
    QTRY_VERIFY(rig.sim.commands().contains(QStringLiteral("++loc")));
    QVERIFY(rig.meter.IDN().startsWith(QStringLiteral("ZR Tolvar,QTV-5170,")));
    // Another address is another device: set up anew.
    rig.gpib.setPrimaryAddress(5);
    rig.meter.setConnectMethod(QStringLiteral("SAME"));
    QTRY_COMPARE(rig.sim.commands().count(QStringLiteral("++mode 1")), 2);
}

// A serial link whose far end hung up is closed, not polled: between ticks the event loop would
// otherwise spin on a descriptor that is always readable and never has data. The next connection
// step opens it again.
void tst_DriverSim::hungUpSerialPortIsClosed()
{
    SimRig rig;
    QVERIFY(rig.start(QStringLiteral("pty"), {QStringLiteral("--hangup-after"), QStringLiteral("5"),
                                              QStringLiteral("--hangup-down"), QStringLiteral("300")}));
    rig.connect(); // one command: the first register reply carries the power-on bit
    QVERIFY(rig.meter.Ready);
    for (int i = 0; i < 4; ++i)
        rig.meter.Func();
    QVERIFY(!rig.sim.waitForLine(QStringLiteral("pty ")).isEmpty()); // "down"
    // Nothing asked of it: the system's own report of the hang-up closes the port.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.serial.isOpen(), 2000);
    QVERIFY(!rig.sim.waitForLine(QStringLiteral("pty ")).isEmpty()); // back
    rig.connect();
    QVERIFY(rig.meter.Ready);
    QCOMPARE(rig.meter.Func(), QStringLiteral("DC Voltage"));
}

void tst_DriverSim::prologixOnSerialDevice()
{
    // The controller's side of the serial device is ours here: we see what the I/O object sends.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);
    auto received = [master] {
        QByteArray got;
        char buffer[256];
        for (int i = 0; i < 20; ++i) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
            else
                ::usleep(5000);
        }
        return got;
    };
    IoConfig config;
    config.timeoutMs = 500;
    config.gpibInterface = IoConfig::GpibInterface::PrologixSerial;
    config.prologixDevice = QString::fromLatin1(name);
    GpibIo gpib(config);
    gpib.setPrimaryAddress(7);
    QVERIFY(gpib.configure().ok());
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QCOMPARE(received(), QByteArray("++mode 1\n++addr 7\n++auto 0\n++eoi 1\n++eos 2\n++eot_enable 1\n"
                                    "++eot_char 10\n++read_tmo_ms 500\n"));

    QVERIFY(gpib.write("*IDN?").ok());
    QCOMPARE(received(), QByteArray("*IDN?\n"));
    QVERIFY(::write(master, "ZR Tolvar,QTV-5170,1,1.0\r\n", 26) == 26);
    const IoResult reply = gpib.read();
    QVERIFY2(reply.ok(), qPrintable(reply.error));
    QCOMPARE(reply.data, QByteArray("ZR Tolvar,QTV-5170,1,1.0\n"));
    QCOMPARE(received(), QByteArray("++read eoi\n"));

    // After a time-out the device is cleared; closing returns the meter to local.
    QCOMPARE(gpib.read().status, IoResult::Status::TimedOut);
    gpib.clearDevice();
    gpib.close();
    QCOMPARE(received(), QByteArray("++read eoi\n++clr\n++loc\n"));
    ::close(master);
}

void tst_DriverSim::noMeterMeansNotReady()
{
    IoConfig config;
    config.timeoutMs = 200;
    SerialIo serial(config);
    GpibIo gpib(config);
    clsQTV5710 meter;
    meter.setIoObjects(&gpib, &serial);

    // A device that is not there: the configure step fails with the system's reason.
    // (A name of our own: the port's lock file must not meet another test run's.)
    const QString missing =
        QStringLiteral("/dev/qtv-no-such-port-%1").arg(QCoreApplication::applicationPid());
    config.serialPorts[0] = missing;
    serial.setPortNumber(1);
    meter.setConnectMethod(QStringLiteral("RS232"));
    QVERIFY(!meter.Ready);
    QVERIFY(!meter.SESR_PON());
    QVERIFY2(meter.connectError().contains(missing), qPrintable(meter.connectError()));
    QVERIFY(meter.connectError().contains(QStringLiteral("no such device")));

    // A port with nothing behind it opens, but no meter answers.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);
    config.serialPorts[0] = QString::fromLatin1(name);
    meter.setConnectMethod(QStringLiteral("RS232"));
    QVERIFY(!meter.Ready);
    QVERIFY(!meter.SESR_PON());
    QVERIFY(meter.connectError().startsWith(QStringLiteral("Time-out")));

    // A port another program holds is busy, not a matter of permissions.
    {
        serial.close();
        QSerialPort other;
        QVERIFY(SerialIo::openPort(other, config.serialPorts[0], 9600).ok());
        meter.setConnectMethod(QStringLiteral("RS232"));
        QVERIFY(!meter.Ready);
        QVERIFY2(meter.connectError().contains(QStringLiteral("in use by another program")),
                 qPrintable(meter.connectError()));
        QVERIFY(!meter.connectError().contains(QStringLiteral("dialout")));
    }
    meter.setConnectMethod(QStringLiteral("RS232"));

    // Not ready: commands are logged as stop lines only and nothing reaches the port.
    meter.ExecLog.clear();
    meter.setVoltageDC(0);
    const QStringList lines = logLines(meter.ExecLog);
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines)
        QVERIFY2(stopLine.match(line).hasMatch(), qPrintable(line));
    char buffer[256];
    ::usleep(50000);
    const ssize_t n = ::read(master, buffer, sizeof buffer); // only the *SRE? of the step above
    QVERIFY(n > 0);
    QVERIFY(!QByteArray(buffer, n).contains("CONF"));
    serial.close();
    ::close(master);

    // A port number outside the table.
    serial.setPortNumber(5);
    meter.setConnectMethod(QStringLiteral("RS232"));
    QVERIFY(!meter.Ready);
    QVERIFY(meter.connectError().contains(QStringLiteral("1 to 4")));

    // No controller listening at the TCP port.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    config.gpibInterface = IoConfig::GpibInterface::PrologixTcp;
    config.prologixHost = QStringLiteral("127.0.0.1");
    config.prologixPort = probe.serverPort();
    probe.close();
    gpib.setPrimaryAddress(4);
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!meter.Ready);
    QVERIFY(meter.connectError().contains(QStringLiteral("Cannot reach the GPIB controller")));

    // The controller is there, but nothing listens at our address.
    MeterSim sim;
    QVERIFY2(sim.start({}, MeterSim::Transport::Tcp), qPrintable(sim.error()));
    config.prologixPort = sim.port();
    gpib.setPrimaryAddress(5);
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!meter.Ready);
    QVERIFY(!meter.SESR_PON());
    gpib.setPrimaryAddress(4);
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(meter.Ready);
}

void tst_DriverSim::faults_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("fault");
    for (const char* transport : {"pty", "tcp"}) {
        for (const char* fault : {"time-out", "silence", "late", "late, then connected again", "hang-up"})
            QTest::addRow("%s %s", transport, fault)
                << QString::fromLatin1(transport) << QString::fromLatin1(fault);
    }
}

void tst_DriverSim::faults()
{
    QFETCH(QString, transport);
    QFETCH(QString, fault);
    QStringList options;
    int timeoutMs = 300;
    if (fault == u"time-out") // the meter's fourth command goes unanswered, the rest are answered
        options << QStringLiteral("--silent-after") << QStringLiteral("3") << QStringLiteral("--silent-for")
                << QStringLiteral("1");
    const bool late = fault.startsWith(u"late");
    if (late) // every reply 600 ms late: a 300 ms time-out misses it
        options << QStringLiteral("--fault-late") << QStringLiteral("600");
    else if (fault == u"hang-up")
        options << QStringLiteral("--hangup-after") << QStringLiteral("4") << QStringLiteral("--hangup-down")
                << QStringLiteral("300");
    if (late)
        timeoutMs = 2000;

    SimRig rig;
    QVERIFY(rig.start(transport, options, timeoutMs));
    rig.connect();
    QVERIFY2(rig.meter.Ready, qPrintable(rig.meter.connectError()));
    rig.meter.setVoltageDC(0); // commands 2 and 3
    QCOMPARE(rig.meter.sUnitPrimary, QStringLiteral("V"));

    if (fault == u"silence")
        QVERIFY(rig.sim.toggleSilent());
    if (late)
        rig.config.timeoutMs = 300;
    if (fault == u"hang-up" && transport == u"pty")
        rig.meter.IDN(); // the pty hangs up only after its fourth reply was read
    expectFailedQuery(rig, fault);
    if (fault == u"time-out" || late || fault == u"silence")
        QVERIFY(rig.meter.lastError().startsWith(QStringLiteral("Time-out")));

    if (fault == u"silence") {
        expectFailedQuery(rig, QStringLiteral("still silent"));
        QVERIFY(rig.sim.toggleSilent());
    }
    if (late)
        rig.config.timeoutMs = 2000;
    if (fault == u"late, then connected again") {
        // As the sampling run does after a failure: the register query must get its own answer.
        rig.meter.setConnectMethod(QStringLiteral("SAME"));
        QVERIFY2(rig.meter.SESR_PON(), qPrintable(rig.meter.connectError()));
    }
    if (fault == u"hang-up" && transport == u"pty") {
        // While the link is down every query fails; then the port comes back by itself.
        QVERIFY(!rig.sim.waitForLine(QStringLiteral("pty ")).isEmpty()); // "down"
        QVERIFY(!rig.sim.waitForLine(QStringLiteral("pty ")).isEmpty()); // back
    }
    // The connection stays chosen and usable: no new connection step is needed.
    QVERIFY(rig.meter.Ready);
    expectHealthy(rig);
    if (late && transport == u"tcp")
        QVERIFY(rig.sim.commands().contains(QStringLiteral("++clr")));
}

void tst_DriverSim::garbledRepliesNeverPassAsValues_data()
{
    endToEnd_data();
}

void tst_DriverSim::garbledRepliesNeverPassAsValues()
{
    QFETCH(QString, transport);
    SimRig rig;
    QVERIFY(rig.start(transport, {QStringLiteral("--fault-garble"), QStringLiteral("0.5"),
                                  QStringLiteral("--seed"), QStringLiteral("7")}));
    for (int i = 0; i < 10 && !rig.meter.Ready; ++i)
        rig.connect();
    QVERIFY(rig.meter.Ready);
    rig.meter.setVoltageDC(0);
    int good = 0;
    int garbled = 0;
    // Readings, not the function code: a garbled code that is still text is shown as it came.
    for (int i = 0; i < 30; ++i) {
        rig.meter.ExecLog.clear();
        const QString text = rig.meter.ValuePrimary();
        if (rig.meter.lastReadingFailed()) {
            ++garbled;
            QVERIFY(rig.meter.ExecLog.contains(QStringLiteral("Garbled reply")) ||
                    rig.meter.ExecLog.contains(QStringLiteral("Time-out")));
        } else {
            ++good;
            // DC volts near the sim's 1.5 V: no garbled digit passed as a value.
            QVERIFY2(qAbs(text.toDouble() - 1.5) < 0.05, qPrintable(text));
        }
    }
    QVERIFY(good > 0);
    QVERIFY(garbled > 0);
}

QTEST_GUILESS_MAIN(tst_DriverSim)
#include "tst_DriverSim.moc"
