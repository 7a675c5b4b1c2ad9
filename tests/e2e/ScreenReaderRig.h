#pragma once

// The program under its own Xvfb, D-Bus session and accessibility bus, against qtv5170-sim on a
// pseudo-terminal, with tests/e2e/atspi_reader.py reading it over AT-SPI out of process, as a
// screen reader would. Used by the screen-reader tests and benchmarks; needs QTV_BIN_DIR and
// QTV_ATSPI_READER defined.

#include "E2e.h"
#include "support/MeterSim.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

class ScreenReaderRig {
public:
    // Empty when every tool is there, else what is missing and which package has it.
    QString missingTools()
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
        return missing.join(QStringLiteral(", "));
    }

    struct Run {
        bool ok = false;
        QString out;   // what the reader printed
        QString seen;  // that, the reader's standard error and the end of the program's log
        QString error; // why the run failed, when it did
    };
    using After = std::function<void(QProcess& program, MeterSim& sim, const QString& folder)>;

    // Runs the reader with args against the program; after (if any) runs once the reader ended,
    // with the program still running. The meter is qtv5170-sim started with simOptions.
    Run run(const QStringList& args, const QStringList& simOptions = {}, const After& after = {},
            int readerTimeoutSeconds = 60)
    {
        Run result;
        QTemporaryDir scratch;
        if (!scratch.isValid())
            return fail(result, QStringLiteral("no scratch folder"));
        // The buses' sockets go here instead of the user's runtime folder, one set per run.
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
        if (displayNumber.isEmpty())
            return fail(result, QStringLiteral("Xvfb did not print its display"));
        const QString display = QLatin1Char(':') + displayNumber;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Nothing of a desktop the run may be in: no other bus, session manager or platform.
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
        if (busAddress.isEmpty())
            return fail(result, QStringLiteral("dbus-daemon did not print its address"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);

        MeterSim sim;
        if (!sim.start(simOptions))
            return fail(result, sim.error());
        if (!E2e::writeAppFolder(scratch.path(), sim.link(), E2e::serialSettings()))
            return fail(result, QStringLiteral("cannot write the application folder"));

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
        if (!program.process.waitForStarted(10000))
            return fail(result, program.process.errorString());

        QProcess reader;
        reader.setProcessEnvironment(env);
        reader.start(python_, QStringList{QStringLiteral(QTV_ATSPI_READER), QStringLiteral("--timeout"),
                                          QString::number(readerTimeoutSeconds)} +
                                  args);
        if (!reader.waitForFinished((readerTimeoutSeconds + 30) * 1000))
            return fail(result, QStringLiteral("the AT-SPI reader did not end"));
        result.out = QString::fromUtf8(reader.readAllStandardOutput());
        // On a failure: what the reader saw and said, and what the program said.
        QFile programLog(scratch.filePath(QStringLiteral("qtv5170.log")));
        result.seen =
            result.out + QString::fromUtf8(reader.readAllStandardError()) + QStringLiteral("\nqtv5170: ") +
            (programLog.open(QIODevice::ReadOnly) ? QString::fromUtf8(programLog.readAll().right(2000))
                                                  : QStringLiteral("(no log)"));
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
            return fail(result, result.seen);
        if (after)
            after(program.process, sim, scratch.path());
        result.ok = true;
        return result;
    }

private:
    // A child process of the run, ended with it: SIGTERM first, killed when it stays.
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

    static Run& fail(Run& run, const QString& why)
    {
        run.ok = false;
        run.error = why;
        return run;
    }

    // The first line the child prints, without its line end; empty when none comes in time.
    static QString firstLine(QProcess& process, int ms)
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
    static QString atspiPython()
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

    QString xvfb_;
    QString dbusDaemon_;
    QString python_;
};
