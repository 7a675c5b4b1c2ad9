// The alarm rules, and the ways an alarm reaches a person: the command (run without a shell, with
// its time-out), a desktop notification service on the test's own session bus, the execution log.
#include "telemetry/AlarmOutputs.h"
#include "telemetry/Alarms.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

// Turns the events of one call into text such as "OVER_LIMIT cleared @1, UNDER_LIMIT raised @1",
// in the order the monitor gave them. The number after @ is the caller's `at`, not anything read
// from the event; tests without reading indexes pass 0. No events give an empty string.
QString describe(const std::vector<AlarmEvent>& events, int at)
{
    QStringList out;
    for (const AlarmEvent& e : events)
        out << QStringLiteral("%1 %2 @%3").arg(e.name(), e.raised ? "raised" : "cleared").arg(at);
    return out.join(QStringLiteral(", "));
}

// Writes an executable shell script into the test's folder and returns its path, or an empty
// string when the file cannot be opened.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    // Closing flushes the body and drops the write handle; Linux refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// A stand-in for the desktop's notification service: it keeps what it was asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The three lists grow together in Notify, so one index means the same notification in each.
    QStringList summaries;
    QStringList bodies;
    QList<int> urgencies;

public Q_SLOTS:
    // QtDBus picks the slot by its argument types, so the unused parameters must stay in the
    // signature though they have no names.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        summaries << summary;
        bodies << body;
        // A missing hint would be recorded as 0, which differs from both urgencies the test
        // expects.
        urgencies << hints.value(QStringLiteral("urgency")).toInt();
        // The size is taken after the append, so ids start at 1; the notification specification
        // does not allow 0 as an id.
        return uint(summaries.size());
    }
};

class tst_Alarms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void limitEpisodes_data();
    void limitEpisodes();
    void deadLongerThanN();
    void notStoredOncePerEpisode();
    void iniRoundTrip();
    void commandGetsFactsWithoutShell();
    void hangingCommandEndedRunGoesOn();
    void missingCommandReported();
    void watchLogsRaiseAndClear();
    void watchLogsCommandFailure();
    void watchRaisesDeadWhileNoReadingComes();
    void desktopNotificationReachesService();
};

// Each row is a run of readings judged against the limits 5 and -5 that limitEpisodes passes.
// `expected` has one string for each reading that gave events, and readings without events leave
// no entry.
void tst_Alarms::limitEpisodes_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("expected"); // by reading index
    const double ol = 9.9e37;
    // With N = 3 the readings at 1, 2 and 3 are over, so the third raises at index 3. Indexes 4
    // and 5 stay quiet, the 1 at index 6 clears, and index 7 has nothing left to clear.
    QTest::newRow("three over raise once, one back clears")
        << 3 << QList<double>{1, 6, 6, 6, 6, 6, 1, 1}
        << QStringList{"OVER_LIMIT raised @3", "OVER_LIMIT cleared @6"};
    // The 1 at index 2 must reset the count. If it did not, the 6 at index 3 would be the third
    // one over and would raise.
    QTest::newRow("a run shorter than N raises nothing")
        << 3 << QList<double>{6, 6, 1, 6, 6, 1} << QStringList{};
    QTest::newRow("under the lower limit") << 2 << QList<double>{-6, -6, -6, 0}
                                           << QStringList{"UNDER_LIMIT raised @1", "UNDER_LIMIT cleared @3"};
    // One reading ends an episode and begins the opposite one. Both events come from the same
    // call, clearing first, so they share one string.
    QTest::newRow("over straight to under")
        << 1 << QList<double>{6, -6}
        << QStringList{"OVER_LIMIT raised @0", "OVER_LIMIT cleared @1, UNDER_LIMIT raised @1"};
    QTest::newRow("overload is over the upper limit")
        << 2 << QList<double>{ol, ol, 1} << QStringList{"OVER_LIMIT raised @1", "OVER_LIMIT cleared @2"};
    QTest::newRow("a second episode raises again")
        << 1 << QList<double>{6, 1, 6}
        << QStringList{"OVER_LIMIT raised @0", "OVER_LIMIT cleared @1", "OVER_LIMIT raised @2"};
}

void tst_Alarms::limitEpisodes()
{
    QFETCH(int, n);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, expected);
    AlarmConfig config;
    config.limitReadings = n;
    AlarmMonitor monitor(config);
    QStringList got;
    // The loop index serves as both sequence number and the @ index. The limits go in with each
    // call, while the config supplies only the number of readings.
    for (int i = 0; i < values.size(); ++i) {
        const std::vector<AlarmEvent> events = monitor.reading(values[i], QString::number(values[i]), "V", i,
                                                               QDateTime::currentDateTime(), 5.0, -5.0);
        if (!events.empty())
            got << describe(events, i);
    }
    QCOMPARE(got, expected);
}

// The second argument of link() is a time in seconds that the test makes up, so long silences are
// checked without waiting.
void tst_Alarms::deadLongerThanN()
{
    AlarmConfig config;
    config.deadSeconds = 10;
    AlarmMonitor monitor(config);
    const QDateTime now = QDateTime::currentDateTime();
    // A short silence is no alarm.
    QVERIFY(monitor.link(false, 100, now).empty());
    QVERIFY(monitor.link(false, 109, now).empty());
    QVERIFY(monitor.link(true, 109.5, now).empty());
    // A long one is one alarm, however often it is looked at, and one clearing.
    QVERIFY(monitor.link(false, 200, now).empty());
    // Exactly 10 s of silence (200 to 210) is not yet longer than N; the alarm comes at 210.5. The
    // count starts at 200 because the link was back at 109.5; counted from 100, the call at 200
    // would already raise.
    QVERIFY(monitor.link(false, 210, now).empty());
    QCOMPARE(describe(monitor.link(false, 210.5, now), 0), QString("DEAD raised @0"));
    QVERIFY(monitor.link(false, 300, now).empty());
    QCOMPARE(describe(monitor.link(true, 301, now), 0), QString("DEAD cleared @0"));
    QVERIFY(monitor.link(true, 302, now).empty());
}

void tst_Alarms::notStoredOncePerEpisode()
{
    AlarmMonitor monitor{AlarmConfig{}};
    const QDateTime now = QDateTime::currentDateTime();
    // Storing that works, with no alarm open, must not report a clearing.
    QVERIFY(monitor.storing(false, {}, now).empty());
    const std::vector<AlarmEvent> raised = monitor.storing(true, "database or disk is full", now);
    QCOMPARE(describe(raised, 0), QString("NOT_STORED raised @0"));
    // front() needs an event to be there: the QCOMPARE above leaves the test on a mismatch, so
    // this line is reached only with one.
    QVERIFY(raised.front().text().contains("database or disk is full"));
    QVERIFY(monitor.storing(true, "database or disk is full", now).empty());
    QCOMPARE(describe(monitor.storing(false, {}, now), 0), QString("NOT_STORED cleared @0"));
}

void tst_Alarms::iniRoundTrip()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QTV-5170.ini");
    AlarmConfig c;
    c.limitReadings = 4;
    c.upperLimit = 5.25;
    c.deadSeconds = 60;
    c.notStored = false;
    // The quotes and blanks must survive the INI format, since the command line is split into
    // arguments by them later.
    c.command = "/usr/local/bin/tell-me --to \"lab bench\"";
    c.commandTimeoutSec = 7;
    QVERIFY(c.save(ini));
    const AlarmConfig back = AlarmConfig::load(ini);
    QCOMPARE(back.limitReadings, 4);
    QCOMPARE(back.upperLimit, std::optional<double>(5.25));
    // The lower limit was never set, so it must come back as no limit rather than as 0, which
    // would be a real limit.
    QVERIFY(!back.lowerLimit);
    QCOMPARE(back.deadSeconds, 60);
    QCOMPARE(back.notStored, false);
    QCOMPARE(back.command, c.command);
    QCOMPARE(back.commandTimeoutSec, 7);
}

void tst_Alarms::commandGetsFactsWithoutShell()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("facts");
    const QString marker = dir.filePath("shell-ran");
    // The script writes its QTV5170_ variables to the file named by its first argument, then
    // appends its second argument as it arrived.
    const QString path =
        script(dir, "tell.sh", "env | grep '^QTV5170_' | sort > \"$1\"\nprintf '%s\\n' \"$2\" >> \"$1\"\n");
    // The second argument would run a command if a shell ever read the line.
    AlarmCommand command(QStringLiteral("%1 %2 \"x; touch %3\"").arg(path, out, marker), 10);
    QSignalSpy failed(&command, &AlarmCommand::failed);
    AlarmEvent e;
    e.kind = AlarmEvent::Kind::OverLimit;
    e.time = QDateTime::currentDateTime();
    e.value = "5.2";
    e.unit = "V";
    e.limit = "5 V";
    e.seqNo = 41;
    command.run(e, "bench-3");
    // Waiting until no command runs means the script has finished writing before its file is read.
    QVERIFY(QTest::qWaitFor([&] { return command.running() == 0; }, 10000));
    QCOMPARE(failed.size(), 0);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* line : {"QTV5170_ALARM=OVER_LIMIT", "QTV5170_STATE=raised", "QTV5170_VALUE=5.2",
                             "QTV5170_UNIT=V", "QTV5170_LIMIT=5 V", "QTV5170_SEQNO=41",
                             "QTV5170_STATION=bench-3", "QTV5170_TEXT=Over the upper limit: 5.2 V > 5 V"})
        QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
    // The first 16 characters of an ISO date and time reach to the minute (10 for the date, the T,
    // 5 for hours and minutes), so the check does not depend on how seconds or a zone are written.
    QVERIFY2(text.contains("QTV5170_TIME=" + e.time.toString(Qt::ISODate).left(16)), qPrintable(text));
    // The quoted part arrived as one argument with its semicolon. A shell reading it unquoted
    // would have run touch and left the marker file.
    QVERIFY(text.contains(QStringLiteral("x; touch %1").arg(marker)));
    QVERIFY(!QFile::exists(marker));
}

void tst_Alarms::hangingCommandEndedRunGoesOn()
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    // exec makes sleep take over the shell's process, so the pid in the file is that of the
    // hanging program itself and not of a parent that could end before it.
    const QString path = script(dir, "hang.sh", "echo $$ > \"$1\"\nexec sleep 60\n");
    AlarmCommand command(path + " " + pidFile, 1);
    QSignalSpy failed(&command, &AlarmCommand::failed);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // A time-out of 1 s leaves room for about ten ticks of 100 ms. Asking for five allows for a
    // slow machine, yet a run() that blocked until the time-out would fail.
    tick.start(100);
    AlarmEvent e;
    e.time = QDateTime::currentDateTime();
    command.run(e, "bench");
    QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 10000));
    QVERIFY2(failed.front().front().toString().contains("time-out of 1 s"),
             qPrintable(failed.front().front().toString()));
    QCOMPARE(command.running(), 0);
    // The caller's events went on while it hung, and it is gone.
    QVERIFY(ticks >= 5);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toInt());
    // Text that is no number gives 0, and kill() with pid 0 would address the test's own process
    // group.
    QVERIFY(pid > 0);
    // Signal 0 sends nothing and only asks whether the process exists. A process that has ended
    // but is not yet reaped still counts as existing, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 5000));
}

void tst_Alarms::missingCommandReported()
{
    AlarmCommand command("/nonexistent/alarm-call --now", 5);
    QSignalSpy failed(&command, &AlarmCommand::failed);
    command.run(AlarmEvent{}, "bench");
    QVERIFY(QTest::qWaitFor([&] { return !failed.isEmpty(); }, 5000));
    // The message names the program without its argument --now.
    QVERIFY(failed.front().front().toString().contains("/nonexistent/alarm-call could not be started"));
    QCOMPARE(command.running(), 0);
}

void tst_Alarms::watchLogsRaiseAndClear()
{
    AlarmConfig config;
    config.limitReadings = 2;
    config.upperLimit = 5;
    AlarmWatch watch(config, "bench");
    QString log;
    watch.setLog([&](const QString& line) { log += line + "\n"; });
    QSignalSpy alarms(&watch, &AlarmWatch::alarm);
    // The second 6 raises, the third adds nothing and the 4 clears, which makes two signals. No
    // limits are passed here, so the upper limit comes from the config.
    for (double v : {6.0, 6.0, 6.0, 4.0})
        watch.reading(v, QString::number(v), "V", 0, QDateTime::currentDateTime());
    QCOMPARE(alarms.size(), 2);
    // QCOMPARE wants the same type on both sides, and QString::count returns qsizetype.
    QCOMPARE(log.count("Alarm raised: [OVER_LIMIT Over the upper limit: 6 V > 5 V]"), qsizetype(1));
    QCOMPARE(log.count("Alarm cleared: [OVER_LIMIT"), qsizetype(1));
}

void tst_Alarms::watchLogsCommandFailure()
{
    AlarmConfig config;
    config.limitReadings = 1;
    config.upperLimit = 5;
    config.command = "/nonexistent/alarm-call";
    AlarmWatch watch(config, "bench");
    QString log;
    watch.setLog([&](const QString& line) { log += line + "\n"; });
    QSignalSpy problems(&watch, &AlarmWatch::problem);
    watch.reading(6, "6", "V", 0, QDateTime::currentDateTime());
    QVERIFY(QTest::qWaitFor([&] { return !problems.isEmpty(); }, 5000));
    // The alarm is logged even though its command fails, and the failure gets a line of its own
    // beside the signal.
    QVERIFY2(log.contains("Alarm raised: [OVER_LIMIT") &&
                 log.contains(
                     "Alarm command failed: [the alarm command /nonexistent/alarm-call could not be started"),
             qPrintable(log));
}

void tst_Alarms::watchRaisesDeadWhileNoReadingComes()
{
    // DEAD is a time without readings: the watch looks at it by itself while the link is down.
    AlarmConfig config;
    config.deadSeconds = 1;
    AlarmWatch watch(config, "bench");
    QSignalSpy alarms(&watch, &AlarmWatch::alarm);
    watch.link(false);
    QVERIFY(QTest::qWaitFor([&] { return !alarms.isEmpty(); }, 5000));
    // Longer than deadSeconds, so an alarm repeated at each further look would show up in the
    // count.
    QTest::qWait(1200);
    QCOMPARE(alarms.size(), 1);
    watch.link(true);
    // Checked without a wait: the clearing must be signalled within link(true) itself.
    QCOMPARE(alarms.size(), 2);
    const auto cleared = alarms.back().front().value<AlarmEvent>();
    QCOMPARE(cleared.name(), QString("DEAD"));
    QVERIFY(!cleared.raised);
}

void tst_Alarms::desktopNotificationReachesService()
{
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QProcess bus;
    // --nofork keeps the daemon as this QProcess's own child, so terminate() reaches it;
    // --print-address=1 writes the bus address to standard output, where readLine() finds it.
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(bus.waitForStarted(5000));
    QVERIFY(bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    {
        QDBusConnection service = QDBusConnection::connectToBus(address, "service");
        QVERIFY2(service.isConnected(), qPrintable(service.lastError().message()));
        FakeNotifications fake;
        QVERIFY(
            service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
        // The object is registered before the name, so a client that sees the name also finds the
        // object.
        QVERIFY(service.registerService("org.freedesktop.Notifications"));

        AlarmConfig config;
        config.limitReadings = 1;
        AlarmWatch watch(config, "bench-7");
        // A second connection to the private bus, so the calls pass through the daemon and the
        // user's own session bus is not touched.
        watch.setDesktop(std::make_unique<DesktopNotifier>(QDBusConnection::connectToBus(address, "client")));
        QSignalSpy problems(&watch, &AlarmWatch::problem);
        watch.reading(7, "7", "V", 3, QDateTime::currentDateTime(), 5.0, {});
        watch.reading(1, "1", "V", 4, QDateTime::currentDateTime(), 5.0, {});
        // The fake lives in this thread, so its slot runs only while the event loop turns here.
        QVERIFY(QTest::qWaitFor([&] { return fake.summaries.size() == 2; }, 5000));
        QCOMPARE(fake.summaries, (QStringList{"bench-7: alarm", "bench-7: cleared"}));
        QCOMPARE(fake.bodies.front(), QString("Over the upper limit: 7 V > 5 V"));
        // In the notification specification 2 is critical and 1 is normal: raised, then cleared.
        QCOMPARE(fake.urgencies, (QList<int>{2, 1}));
        QCOMPARE(problems.size(), 0);

        // No service on the bus: told once, not at every alarm.
        service.unregisterService("org.freedesktop.Notifications");
        watch.reading(8, "8", "V", 5, QDateTime::currentDateTime(), 5.0, {});
        watch.reading(1, "1", "V", 6, QDateTime::currentDateTime(), 5.0, {});
        QVERIFY(QTest::qWaitFor([&] { return !problems.isEmpty(); }, 8000));
        // Time for a second problem to arrive, since both the raise and the clearing found no
        // service.
        QTest::qWait(300);
        QCOMPARE(problems.size(), 1);
    }
    // Named connections stay open in QtDBus until disconnected by name. The block above has ended
    // by now, so the watch and the fake no longer use them.
    QDBusConnection::disconnectFromBus("service");
    QDBusConnection::disconnectFromBus("client");
    bus.terminate();
    bus.waitForFinished(3000);
}

// Timers, processes and D-Bus need an event loop but no window, so the test runs without a
// display.
QTEST_GUILESS_MAIN(tst_Alarms)
#include "tst_Alarms.moc"
