#include "E2e.h"
#include "support/MeterSim.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// A child process of the test, ended with it: SIGTERM first, killed when it stays.
struct Child {
    QProcess process;
    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(2000);
    }
};

// The first line the child prints, without its line end; empty when none comes in time.
QString firstLine(QProcess& process, int ms)
{
    QByteArray out;
    const QDeadlineTimer deadline(ms);
    while (!out.contains('\n') && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        out += process.readAllStandardOutput();
    }
    out += process.readAllStandardOutput();
    const qsizetype end = out.indexOf('\n');
    return end < 0 ? QString() : QString::fromUtf8(out.left(end)).trimmed();
}

// A Python that can talk AT-SPI; empty when none can.
QString atspiPython()
{
    QStringList candidates{QStandardPaths::findExecutable(QStringLiteral("python3")),
                           QStringLiteral("/usr/bin/python3")};
    for (const QString& python : candidates) {
        if (python.isEmpty() || !QFileInfo(python).isExecutable())
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
    }
    return {};
}

// "1.5113 V" and the like: the number the display shows, NaN when it shows none.
double displayed(const QString& text, const QString& unit)
{
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^\\s*(-?\\d*\\.?\\d+)\\s*%1$").arg(QRegularExpression::escape(unit)))
            .match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// What a screen reader gets from the program's measurement displays: the program runs under its
// own Xvfb with its own D-Bus session and accessibility bus, against qtv5170-sim on a
// pseudo-terminal, and tests/e2e/atspi_reader.py presses Start and reads the digital display, the
// dial and the MAX panel over AT-SPI, out of process, as Orca would.
class tst_ScreenReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStringList missing;
        xvfb_ = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb_.isEmpty())
            missing << QStringLiteral("Xvfb (xvfb)");
        dbusDaemon_ = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (dbusDaemon_.isEmpty())
            missing << QStringLiteral("dbus-daemon (dbus-daemon)");
        // The session bus starts the accessibility bus on demand through this service file.
        if (QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("dbus-1/services/org.a11y.Bus.service"))
                .isEmpty())
            missing << QStringLiteral("the org.a11y.Bus D-Bus service (at-spi2-core)");
        python_ = atspiPython();
        if (python_.isEmpty())
            missing << QStringLiteral("a python3 that imports pyatspi (python3-pyatspi)");
        if (!missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("AT-SPI tools not found: %1; scripts/setup installs them")
                                 .arg(missing.join(QStringLiteral(", ")))));
        QVERIFY(QFile::exists(QStringLiteral(QTV_BIN_DIR "/qtv5170")));
        QVERIFY(MeterSim::available());
    }

    // The program under its own Xvfb, session bus and accessibility bus, on qtv5170-sim; the reader
    // run with args against it. Returns what the reader printed; fails the test when it failed.
    QString runReader(const QStringList& args,
                      const std::function<void(QProcess&, MeterSim&, const QString&)>& after = {})
    {
        QTemporaryDir scratch;
        if (!scratch.isValid())
            return {};
        // The buses' sockets go here instead of the user's runtime folder, one set per test run.
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Xvfb picks a free display itself and prints its number.
        Child xvfb;
        xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.process.setStandardErrorFile(scratch.filePath(QStringLiteral("xvfb.log")));
        xvfb.process.start(xvfb_,
                           {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        const QString displayNumber = firstLine(xvfb.process, 20000);
        if (displayNumber.isEmpty()) {
            QTest::qFail("Xvfb did not print its display", __FILE__, __LINE__);
            return {};
        }
        const QString display = QLatin1Char(':') + displayNumber;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing of a desktop the test may run in: no other bus, session manager or platform.
        for (const char* name : {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                                 "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

        Child sessionBus;
        sessionBus.process.setProcessEnvironment(env);
        sessionBus.process.setStandardErrorFile(scratch.filePath(QStringLiteral("dbus.log")));
        sessionBus.process.start(dbusDaemon_, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--print-address=1")});
        const QString busAddress = firstLine(sessionBus.process, 20000);
        if (busAddress.isEmpty()) {
            QTest::qFail("dbus-daemon did not print its address", __FILE__, __LINE__);
            return {};
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);

        MeterSim sim;
        if (!sim.start()) {
            QTest::qFail(qPrintable(sim.error()), __FILE__, __LINE__);
            return {};
        }
        if (!E2e::writeAppFolder(scratch.path(), sim.link(), E2e::serialSettings())) {
            QTest::qFail("cannot write the application folder", __FILE__, __LINE__);
            return {};
        }

        QProcessEnvironment programEnv = env;
        programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        programEnv.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        // No screen reader announces itself on this bus; the bridge is to serve one anyway.
        programEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        Child program;
        program.process.setProcessEnvironment(programEnv);
        program.process.setStandardOutputFile(QProcess::nullDevice());
        program.process.setStandardErrorFile(scratch.filePath(QStringLiteral("qtv5170.log")));
        program.process.start(QStringLiteral(QTV_BIN_DIR "/qtv5170"),
                              {QStringLiteral("--app-folder"), scratch.path()});
        if (!program.process.waitForStarted(10000)) {
            QTest::qFail(qPrintable(program.process.errorString()), __FILE__, __LINE__);
            return {};
        }

        QProcess reader;
        reader.setProcessEnvironment(env);
        reader.start(python_, QStringList{QStringLiteral(QTV_ATSPI_READER), QStringLiteral("--timeout"),
                                          QStringLiteral("60")} +
                                  args);
        if (!reader.waitForFinished(90000)) {
            QTest::qFail("the AT-SPI reader did not end", __FILE__, __LINE__);
            return {};
        }
        const QString out = QString::fromUtf8(reader.readAllStandardOutput());
        // On a failure: what the reader saw and said, and what the program said.
        QFile programLog(scratch.filePath(QStringLiteral("qtv5170.log")));
        seen_ = out + QString::fromUtf8(reader.readAllStandardError()) + QStringLiteral("\nqtv5170: ") +
                (programLog.open(QIODevice::ReadOnly) ? QString::fromUtf8(programLog.readAll().right(2000))
                                                      : QStringLiteral("(no log)"));
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
            QTest::qFail(qPrintable(seen_), __FILE__, __LINE__);
            return {};
        }
        if (after)
            after(program.process, sim, scratch.path());
        return out;
    }

    void displaysReachTheAccessibilityBus()
    {
        const QString out = runReader({QStringLiteral("--readings"), QStringLiteral("3")});
        if (QTest::currentTestFailed())
            return;
        const QString& seen = seen_;

        // Every settled reading during the run, as AT-SPI gave it.
        QString before;
        QStringList shown;
        double highest = -std::numeric_limits<double>::infinity();
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            if (record.contains(QStringLiteral("before"))) {
                before = record.value(QStringLiteral("before"))
                             .toObject()
                             .value(QStringLiteral("display"))
                             .toString();
                continue;
            }
            const QJsonObject s = record.value(QStringLiteral("settled")).toObject();
            const QString text = s.value(QStringLiteral("display")).toString();
            if (s.isEmpty() || text == before)
                continue;
            const QByteArray why = line.toUtf8();
            if (!shown.contains(text))
                shown << text;

            // The display: the meter's DC voltage (the sim's 1.5 V source) with its unit.
            const double reading = displayed(text, QStringLiteral("V"));
            QVERIFY2(reading > 1.4 && reading < 1.6, why.constData());
            QCOMPARE(s.value(QStringLiteral("displayDescription")).toString(), text);
            highest = std::max(highest, reading);

            // The dial: the needle on the scale's figures, and in words with multiplier and unit.
            const double needle = s.value(QStringLiteral("dialValue")).toDouble();
            const QRegularExpressionMatch dial =
                QRegularExpression(QStringLiteral("^(\\S+) x(\\S+) V$"))
                    .match(s.value(QStringLiteral("dialDescription")).toString());
            QVERIFY2(dial.hasMatch(), why.constData());
            QCOMPARE(dial.captured(1).toDouble(), needle);
            QVERIFY2(std::fabs(needle * dial.captured(2).toDouble() - reading) < 1e-3, why.constData());

            // The MAX panel: its caption and the largest sample so far, the one shown included.
            const QRegularExpressionMatch max = QRegularExpression(QStringLiteral("^MAX:(-?\\d*\\.?\\d+)$"))
                                                    .match(s.value(QStringLiteral("max")).toString());
            QVERIFY2(max.hasMatch(), why.constData());
            QVERIFY2(max.captured(1).toDouble() >= highest - 1e-4, why.constData());
            QVERIFY2(max.captured(1).toDouble() < 1.6, why.constData());
        }
        QVERIFY2(!before.isEmpty(), qPrintable(seen));
        // The readings change as the run goes on, and the bus hears of each one.
        QVERIFY2(shown.size() >= 3, qPrintable(seen));
    }

    // Every control a screen reader reaches has a name it can speak: none empty, none that looks
    // like an object name of the code. The settings dialog is open, as the menu opens it.
    void everyControlHasASpeakableName()
    {
        const QString out = runReader({QStringLiteral("--do"), QStringLiteral("menu item|Setting...|Press"),
                                       QStringLiteral("--names")});
        if (QTest::currentTestFailed())
            return;
        // The roles a user operates or reads a value from.
        const QStringList controls{
            QStringLiteral("push button"), QStringLiteral("check box"),   QStringLiteral("radio button"),
            QStringLiteral("combo box"),   QStringLiteral("spin button"), QStringLiteral("text"),
            QStringLiteral("table"),       QStringLiteral("list"),        QStringLiteral("page tab"),
            QStringLiteral("dial"),        QStringLiteral("slider"),      QStringLiteral("menu item"),
            QStringLiteral("frame"),       QStringLiteral("panel"),       QStringLiteral("internal frame"),
            QStringLiteral("tree"),        QStringLiteral("label"),       QStringLiteral("filler")};
        // Object names of this code: a kind prefix and a capital ("cmdStart", "txtConn"), or a
        // designer's default with a number ("Option1", "Frame2", "CWGraph1", "Label1_5").
        const QRegularExpression objectName(QStringLiteral(
            "^(?:(?:frm|cmd|txt|opt|Opt|chk|cbo|pnl|lbl|grd|mnu|fra|img|spn|tab|page|mdi)[A-Z_]\\w*|"
            "(?:Option|UpDown|Frame|Check|Command|Label|Image|List|Timer|Text|Combo|Drive|Dir|"
            "CWGraph|CWKnob|SSFrame|SSCommand|SSPanel|DigVM|DigSecondM)\\w*\\d\\w*|DigVM|DigSecondM|mdiMain)"
            "$"));
        // Of those, the ones that need a name of their own (a frame or a label may be empty).
        const QStringList operable{
            QStringLiteral("push button"), QStringLiteral("check box"),   QStringLiteral("radio button"),
            QStringLiteral("combo box"),   QStringLiteral("spin button"), QStringLiteral("text"),
            QStringLiteral("table"),       QStringLiteral("list"),        QStringLiteral("page tab"),
            QStringLiteral("dial"),        QStringLiteral("slider")};
        QStringList unnamed;
        QStringList coded;
        int checked = 0;
        bool settingShown = false;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject o =
                QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("object")).toObject();
            const QString role = o.value(QStringLiteral("role")).toString();
            const QString name = o.value(QStringLiteral("name")).toString();
            if (o.isEmpty() || !controls.contains(role))
                continue;
            ++checked;
            settingShown = settingShown || (role == u"push button" && name == u"Connect Test");
            // A combo box's list and entry are spoken with the box's name.
            const bool ofNamedBox = o.value(QStringLiteral("parentRole")).toString() == u"combo box" &&
                                    !o.value(QStringLiteral("parentName")).toString().isEmpty();
            if (name.trimmed().isEmpty() && operable.contains(role) && !ofNamedBox)
                unnamed << role;
            if (objectName.match(name).hasMatch())
                coded << role + u' ' + name;
        }
        QVERIFY2(checked > 50 && settingShown, qPrintable(seen_));
        QVERIFY2(coded.isEmpty(), qPrintable(coded.join(QStringLiteral(", "))));
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral(", "))));
    }

    // A screen reader's Toggle on a check box or option button does what a click does: the range
    // option sends its range to the meter; the commands-log box has the log written at quit.
    void toggleHasTheEffectOfAClick_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("effect");
        QTest::newRow("range option") << QStringList{QStringLiteral("radio button|50V|Toggle")} << "range";
        QTest::newRow("commands log box")
            << QStringList{QStringLiteral("menu item|Setting...|Press"),
                           QStringLiteral("check box|Turn On/Off Transmit Commands Log|Toggle"),
                           QStringLiteral("push button|Cancel|Press"),
                           QStringLiteral("push button|Quit|Press")}
            << "log";
    }
    void toggleHasTheEffectOfAClick()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, effect);
        QStringList args;
        for (const QString& step : steps)
            args << QStringLiteral("--do") << step;
        QStringList commands;
        bool logWritten = false;
        runReader(args, [&](QProcess& program, MeterSim& sim, const QString& folder) {
            if (effect == u"log") {
                program.waitForFinished(20000);
                logWritten = QFile::exists(folder + QStringLiteral("/QTV_5170_Exection.log"));
            } else {
                QTest::qWait(1500);
                commands = sim.commands();
            }
        });
        if (QTest::currentTestFailed())
            return;
        if (effect == u"range")
            QVERIFY2(commands.contains(QStringLiteral(":CONF:VOLT:DC 50")),
                     qPrintable(commands.join(u' ') + u'\n' + seen_));
        else
            QVERIFY2(logWritten, qPrintable(seen_));
    }

private:
    QString seen_; // what the last reader and program said
    QString xvfb_;
    QString dbusDaemon_;
    QString python_;
};

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_ScreenReader.moc"
