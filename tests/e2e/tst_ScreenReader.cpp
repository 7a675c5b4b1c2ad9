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

    void displaysReachTheAccessibilityBus()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // The buses' sockets go here instead of the user's runtime folder, one set per test run.
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // Xvfb picks a free display itself and prints its number.
        Child xvfb;
        xvfb.process.setProcessChannelMode(QProcess::SeparateChannels);
        xvfb.process.setStandardErrorFile(scratch.filePath(QStringLiteral("xvfb.log")));
        xvfb.process.start(xvfb_,
                           {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        const QString displayNumber = firstLine(xvfb.process, 20000);
        QVERIFY2(!displayNumber.isEmpty(), "Xvfb did not print its display");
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
        QVERIFY2(!busAddress.isEmpty(), "dbus-daemon did not print its address");
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);

        MeterSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QVERIFY(E2e::writeAppFolder(scratch.path(), sim.link(), E2e::serialSettings()));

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
        QVERIFY2(program.process.waitForStarted(10000), qPrintable(program.process.errorString()));

        QProcess reader;
        reader.setProcessEnvironment(env);
        reader.start(python_, {QStringLiteral(QTV_ATSPI_READER), QStringLiteral("--timeout"),
                               QStringLiteral("60"), QStringLiteral("--readings"), QStringLiteral("3")});
        QVERIFY2(reader.waitForFinished(90000), "the AT-SPI reader did not end");
        const QString out = QString::fromUtf8(reader.readAllStandardOutput());
        // On a failure: what the reader saw and said, and what the program said.
        QFile programLog(scratch.filePath(QStringLiteral("qtv5170.log")));
        const QString seen =
            out + QString::fromUtf8(reader.readAllStandardError()) + QStringLiteral("\nqtv5170: ") +
            (programLog.open(QIODevice::ReadOnly) ? QString::fromUtf8(programLog.readAll().right(2000))
                                                  : QStringLiteral("(no log)"));
        QVERIFY2(reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0, qPrintable(seen));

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

private:
    QString xvfb_;
    QString dbusDaemon_;
    QString python_;
};

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_ScreenReader.moc"
