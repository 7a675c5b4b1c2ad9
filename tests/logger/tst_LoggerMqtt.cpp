// qtv5170-log publishing to a real Mosquitto broker that the test starts on a free local port: what
// arrives is compared with what the logger stored in its database.
#include "instrument/IoConfig.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"
#include "support/MeterSim.h"
#include "support/MqttBroker.h"
#include "telemetry/MqttConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The texts are copies that outlive the database visit. primary holds value and unit as one
// string, such as "1.5 V", so a test that needs the number takes the part before the first space.
struct Row {
    qint64 seqNo;
    QString recTime;
    QString primary;
};

// An open that returns an error text gives an empty result here, which the callers' size checks
// then report. The tests call it after the logger has ended, so the trace no longer grows while it
// is read.
std::vector<Row> storedRows(const QString& file)
{
    std::vector<Row> rows;
    const QString connection = QStringLiteral("check");
    if (!Database::open(file, connection).isEmpty())
        return rows;
    {
        // The store lives in its own block so that it is gone before the connection it works on is
        // closed below.
        TraceStore store(connection);
        store.visit(QString(), [&](const TraceRowView& r) {
            // A string_view owns nothing, so its bytes are copied into a QString before the
            // callback returns.
            auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); };
            rows.push_back({r.seqNo, text(r.recTime), text(r.primary)});
        });
    }
    Database::close(connection);
    return rows;
}

// A payload that is no JSON object gives an empty one, and a field looked up in it then converts
// to the default of its type.
QJsonObject json(const QByteArray& payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// The logger on its own application folder, with [MQTT] written there.
struct Logger {
    // Declared before process, so the folder is removed after the process object is gone.
    QTemporaryDir dir;
    QProcess process;
    // Filled by wait() alone, so checks on the messages come after it.
    QByteArray err;

    QString ini() const { return dir.filePath(QStringLiteral("QTV-5170.ini")); }
    QString database() const { return dir.filePath(QStringLiteral("QTV5170.db")); }
    void start(const QStringList& arguments)
    {
        process.setProgram(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"));
        process.setArguments(QStringList{QStringLiteral("--app-folder"), dir.path()} + arguments);
        process.start();
        QVERIFY(process.waitForStarted(5000));
    }
    // Returns the exit code, or -1 for a run that timed out or crashed, so that comparing with 0
    // catches both. The error output is read after the wait, when the program has written all it
    // will.
    int wait(int ms = 60000)
    {
        const bool ended = process.waitForFinished(ms);
        err += process.readAllStandardError();
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // A failed check returns from the test at once. The logger may then still have a minute or
    // more to run, so it is killed and waited for here, before its folder goes.
    ~Logger()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The port is read at the call, so the broker has to be started first.
QStringList mqttAt(const MqttBroker& broker)
{
    return {QStringLiteral("--mqtt"), QStringLiteral("127.0.0.1:%1").arg(broker.port())};
}

} // namespace

// Each test makes its own broker object and its own Logger, and the class itself holds no state
// between them. Watchers meant to see the whole run are subscribed before the logger starts.
class tst_LoggerMqtt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tenSecondsPublishStoredSamples();
    void statusLiveDeadLive();
    void killedProgramLeavesOffline();
    void brokerAwayTwentySecondsLosesNothing();
    // Qt Test calls the _data slot first and then runs the slot of the same name once for each of
    // its rows.
    void badSettingsToldOnceRunGoesOn_data();
    void badSettingsToldOnceRunGoesOn();
    void alarmReachesCommandAndMqttRunGoesOn();
};

// Qt Test runs this before the tests and runs none of them if it fails, so a program that was not
// built is reported once.
void tst_LoggerMqtt::initTestCase()
{
    QTV_REQUIRE_MOSQUITTO();
    QVERIFY(QFile::exists(QStringLiteral(QTV_BIN_DIR "/qtv5170-log")));
}

void tst_LoggerMqtt::tenSecondsPublishStoredSamples()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    // In the topic filter, + stands for one level whose name the test does not need to know, and #
    // for all that lies below it.
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/+/#"));
    QVERIFY(watcher.waitSubscribed());
    Logger logger;
    logger.start(QStringList{"--demo", "--function", "DCV", "--duration", "10"} + mqttAt(broker));
    QCOMPARE(logger.wait(), 0);

    const std::vector<Row> rows = storedRows(logger.database());
    // One reading each whole second (9 when the last second's tick came late).
    QVERIFY2(rows.size() == 10 || rows.size() == 9, logger.err);
    // The last messages can still be on their way through the broker when the logger has ended,
    // hence a wait for the count rather than a direct check.
    QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/reading").size() >= rows.size(); }, 5000));
    const std::vector<MqttWatcher::Message> readings = watcher.on("/reading");
    QCOMPARE(readings.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject o = json(readings[i].payload);
        // Messages and rows are paired by position, so this also checks that readings arrive in
        // the order they were stored.
        QCOMPARE(o.value("seq").toInteger(), rows[i].seqNo);
        // Both numbers pass through double and back to text, so a stored "1.50 V" and a published
        // 1.5 both become "1.5 V" and differences in trailing zeros do not matter.
        QCOMPARE(QString::number(o.value("value").toDouble()) + " " + o.value("unit").toString(),
                 QString::number(rows[i].primary.section(' ', 0, 0).toDouble()) + " V");
        // The stored local time, as an instant with its offset.
        const QDateTime sent = QDateTime::fromString(o.value("time").toString(), Qt::ISODate);
        // Accepts the offset that local time has at that very instant, or a time given in UTC.
        QVERIFY(sent.offsetFromUtc() == sent.toLocalTime().offsetFromUtc() || sent.timeSpec() == Qt::UTC);
        QCOMPARE(sent.toLocalTime().toString("yyyy/MM/dd HH:mm:ss"), rows[i].recTime);
        QCOMPARE(o.value("function").toString(), QString("DC Voltage"));
        QCOMPARE(o.value("reason").toString(), QString("0"));
        // isNull() holds for a JSON null but not for a missing key, so the field has to be
        // present.
        QVERIFY(o.value("second").isNull());
    }
    const QJsonObject meter = json(watcher.last("/meter"));
    QVERIFY2(meter.value("identity").toString().contains("QTV-5170"), watcher.last("/meter"));
    QCOMPARE(meter.value("function").toString(), QString("DC Voltage"));
    // A clean end leaves the run's end as the status, not the will.
    QCOMPARE(watcher.last("/status"), QByteArray("STOPPED"));
}

void tst_LoggerMqtt::statusLiveDeadLive()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Logger logger;
    IoConfig io;
    io.serialPorts[0] = sim.link();
    // The reply time-out is far below the 15 s that statusIs allows for a change of status.
    io.timeoutMs = 300;
    QVERIFY(io.save(logger.ini()));
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/+/status"));
    QVERIFY(watcher.waitSubscribed());
    logger.start(QStringList{"--rs232", "1", "--duration", "60"} + mqttAt(broker));

    // Looks at the latest status alone, so each state must be awaited before the next one is
    // provoked.
    auto statusIs = [&](const char* text) {
        return MqttWatcher::waitFor([&] { return watcher.last("/status") == text; }, 15000);
    };
    QVERIFY(statusIs("LIVE"));
    // The call flips the state: this one silences the meter, and the one after DEAD lets it answer
    // again.
    QVERIFY(sim.toggleSilent());
    QVERIFY2(statusIs("DEAD"), watcher.last("/status"));
    QVERIFY(sim.toggleSilent());
    QVERIFY2(statusIs("LIVE"), watcher.last("/status"));
    // Retained: a dashboard that subscribes now learns it at once.
    MqttWatcher late(broker.port(), QStringLiteral("qtv5170/+/status"), QStringLiteral("late"));
    QVERIFY(MqttWatcher::waitFor([&] { return !late.on("/status").empty(); }, 5000));
    QCOMPARE(late.on("/status").front().payload, QByteArray("LIVE"));
    // A broker sets the retain flag on a message it delivers because of a new subscription, not on
    // one it passes on live, so the flag shows that this one had been kept.
    QVERIFY(late.on("/status").front().retained);
    ::kill(pid_t(logger.process.processId()), SIGTERM);
    QCOMPARE(logger.wait(), 0);
}

// SIGKILL cannot be caught, so the logger has no chance to publish anything itself. OFFLINE has to
// come from the broker, as the will the logger left with it when it connected.
void tst_LoggerMqtt::killedProgramLeavesOffline()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/+/status"));
    QVERIFY(watcher.waitSubscribed());
    Logger logger;
    logger.start(QStringList{"--demo", "--duration", "60"} + mqttAt(broker));
    // The broker holds the will only once the logger has connected, so LIVE must be seen before
    // the kill.
    QVERIFY(MqttWatcher::waitFor([&] { return watcher.last("/status") == "LIVE"; }, 15000));
    ::kill(pid_t(logger.process.processId()), SIGKILL);
    logger.process.waitForFinished(5000);
    QVERIFY2(MqttWatcher::waitFor([&] { return watcher.last("/status") == "OFFLINE"; }, 15000),
             watcher.last("/status"));
}

void tst_LoggerMqtt::brokerAwayTwentySecondsLosesNothing()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    Logger logger;
    // Declared outside the block because the sequence numbers are compared after the watcher is
    // gone.
    std::vector<qint64> seqs;
    {
        MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/+/reading"));
        QVERIFY(watcher.waitSubscribed());
        logger.start(QStringList{"--demo", "--duration", "120"} + mqttAt(broker));
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/reading").size() >= 3; }, 15000));
        broker.stop();
        QTest::qWait(20000);
        // The logger and the watcher were both given the port at their start, so they can find the
        // broker again only on that same port.
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        // The gap's readings come first, then the run goes on live.
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/reading").size() >= 30; }, 40000));
        ::kill(pid_t(logger.process.processId()), SIGTERM);
        QCOMPARE(logger.wait(), 0);
        // Leaves the last messages time to get from the broker to the watcher.
        QTest::qWait(500);
        // A payload without a seq becomes -1, which matches no stored number.
        for (const MqttWatcher::Message& m : watcher.on("/reading"))
            seqs.push_back(json(m.payload).value("seq").toInteger(-1));
    }
    // Told once for the whole time away, however often it was tried.
    QCOMPARE(logger.err.count("MQTT: not connected"), qsizetype(1));
    const std::vector<Row> rows = storedRows(logger.database());
    // Every stored reading, in order, each once.
    QCOMPARE(seqs.size(), rows.size());
    for (std::size_t i = 0; i < seqs.size(); ++i)
        QCOMPARE(seqs[i], rows[i].seqNo);
}

void tst_LoggerMqtt::badSettingsToldOnceRunGoesOn_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("told");
    QTest::newRow("unreachable broker") << "unreachable"
                                        << "cannot be reached";
    QTest::newRow("wrong password") << "password"
                                    << "refused";
    QTest::newRow("missing CA file") << "ca"
                                     << "CA file";
}

void tst_LoggerMqtt::badSettingsToldOnceRunGoesOn()
{
    QFETCH(QString, setting);
    QFETCH(QString, told);
    MqttBroker broker;
    Logger logger;
    MqttConfig config;
    config.enabled = true;
    config.host = QStringLiteral("127.0.0.1");
    const QByteArray secret = "not-the-password-7f3a";
    if (setting == "unreachable") {
        // Nothing is started on this port, so the connection attempt finds no listener.
        config.port = MqttBroker::freePort();
    } else {
        QProcess passwd;
        const QString passwords = broker.path("passwords");
        passwd.start(QStringLiteral("mosquitto_passwd"), {"-c", "-b", passwords, "bench", "right-one"});
        // A tool that is not installed never starts, which makes waitForFinished() return false
        // and the row skip instead of fail.
        if (!passwd.waitForFinished(10000) || passwd.exitCode() != 0)
            QSKIP("mosquitto_passwd is not installed");
        QVERIFY2(broker.start("allow_anonymous false\npassword_file " + QFile::encodeName(passwords) + "\n"),
                 qPrintable(broker.error()));
        config.port = broker.port();
        // User and password file are set for both remaining rows. The password in the file differs
        // from the one the broker knows, which is what gets the "password" row refused.
        config.user = QStringLiteral("bench");
        config.passwordFile = logger.dir.filePath("mqtt-password");
        QFile file(config.passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(secret + "\n");
        file.close();
        if (setting == "ca") {
            // This row keeps the login settings and adds TLS with a CA file that does not exist;
            // that file is what the message must name.
            config.tls = true;
            config.caFile = logger.dir.filePath("no-such-ca.pem");
        }
    }
    QVERIFY(config.save(logger.ini()));
    // No --mqtt here: the broker settings come from the ini file alone.
    logger.start({"--demo", "--duration", "4"});
    QCOMPARE(logger.wait(), 0);

    QVERIFY2(storedRows(logger.database()).size() >= 3, logger.err);
    QCOMPARE(logger.err.count("MQTT: not connected"), qsizetype(1));
    QVERIFY2(logger.err.contains(told.toUtf8()), logger.err);
    // Neither the password that was sent nor the broker's own may show up in the messages.
    QVERIFY(!logger.err.contains(secret));
    QVERIFY(!logger.err.contains("right-one"));
}

void tst_LoggerMqtt::alarmReachesCommandAndMqttRunGoesOn()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/+/alarm"));
    QVERIFY(watcher.waitSubscribed());
    Logger logger;
    // The command tells what it got, then hangs past its time-out.
    const QString facts = logger.dir.filePath("facts");
    const QString hang = logger.dir.filePath("hang.sh");
    QFile file(hang);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The facts are written before the hang, so they are there even though the command is killed.
    // exec makes sleep take the shell's place, so the process that is ended is the sleeping one
    // itself.
    file.write("#!/bin/sh\nenv | grep '^QTV5170_' > \"$1\"\nexec sleep 60\n");
    file.close();
    // The script has to be executable, and it was closed first because Linux refuses to run a file
    // that is still open for writing.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // QSettings writes its values out at the latest when it is destroyed, so the block ends
        // before the logger reads the file.
        QSettings ini(logger.ini(), QSettings::IniFormat);
        ini.setValue("Alarms/LimitReadings", 2);
        ini.setValue("Alarms/UpperLimit", "-1000");
        ini.setValue("Alarms/Command", hang + " " + facts);
        ini.setValue("Alarms/CommandTimeout", 1);
    }
    logger.start(QStringList{"--demo", "--function", "DCV", "--duration", "6"} + mqttAt(broker));
    QCOMPARE(logger.wait(), 0);

    // Over the limit at every reading: one alarm for the episode, at its second reading.
    QVERIFY2(storedRows(logger.database()).size() >= 5, logger.err);
    QCOMPARE(logger.err.count("ALARM OVER_LIMIT"), qsizetype(1));
    QVERIFY2(logger.err.contains("was ended after its time-out of 1 s"), logger.err);
    QVERIFY(MqttWatcher::waitFor([&] { return !watcher.on("/alarm").empty(); }, 5000));
    QCOMPARE(watcher.on("/alarm").size(), std::size_t(1));
    const QJsonObject alarm = json(watcher.last("/alarm"));
    QCOMPARE(alarm.value("alarm").toString(), QString("OVER_LIMIT"));
    QCOMPARE(alarm.value("state").toString(), QString("raised"));
    // LimitReadings is 2 and SeqNos start at 0: the reading with seq 0 is the first over the
    // limit, and seq 1 completes the pair and raises the alarm.
    QCOMPARE(alarm.value("seq").toInteger(), qint64(1));
    QFile got(facts);
    QVERIFY(got.open(QIODevice::ReadOnly));
    const QByteArray env = got.readAll();
    // The limit stands in the ini file as a bare -1000 and reaches the command with the unit of
    // the measured function added.
    QVERIFY2(env.contains("QTV5170_ALARM=OVER_LIMIT") && env.contains("QTV5170_LIMIT=-1000 V"), env);
}

QTEST_GUILESS_MAIN(tst_LoggerMqtt)
#include "tst_LoggerMqtt.moc"
