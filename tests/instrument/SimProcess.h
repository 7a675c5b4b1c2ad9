/*
 * Runs the simulator for a test and gives that test what it needs to reach it: a link path or a
 * port, and the commands logged so far. start() has to come first and return true. It reads the
 * announcement through waitForLine(), which toggleSilence() uses too. That reader consumes stdout
 * in order, so waits must follow the order in which the lines appear.
 */
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// qtv5170-sim as a child process on a pseudo-terminal or a TCP port, with its command log in a
// temporary folder. It announces its link on stdout; start() waits for that line.
class SimProcess {
public:
    static QString program() { return QStringLiteral(QTV_BIN_DIR "/qtv5170-sim"); }
    static bool available() { return QFile::exists(program()); }

    ~SimProcess() { stop(); }

    // transport "pty" or "tcp"; extra: fault options.
    bool start(const QString& transport, const QStringList& extra = {})
    {
        QStringList args{QStringLiteral("--log"), logPath()};
        if (transport == u"pty")
            args << QStringLiteral("--pty") << linkPath();
        else
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        process_.setProgram(program());
        process_.setArguments(args + extra);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        if (transport == u"pty")
            return !waitForLine(QStringLiteral("pty ")).isEmpty() && QFile::exists(linkPath());
        const QString line = waitForLine(QStringLiteral("tcp "));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(":(\\d+)")).match(line);
        // The port asked for was 0, so the one in use is known only from the announcement: a line
        // with ":40123" gives 40123. No match leaves 0, and start() fails.
        port_ = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port_ > 0;
    }

    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    // Waits for the next stdout line starting with prefix; returns it (empty on a time-out).
    QString waitForLine(const QString& prefix, int ms = 5000)
    {
        // Buffered lines are looked at before the deadline, so one that has already arrived is
        // found even with no time left. Lines with another prefix are dropped for good, and a
        // process that has exited ends the wait early.
        const QDeadlineTimer deadline(ms);
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return {};
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    void toggleSilence()
    {
        ::kill(pid_t(process_.processId()), SIGUSR1);
        // On a failure QVERIFY leaves this method only; the calling test is marked failed but runs
        // on.
        QVERIFY(!waitForLine(QStringLiteral("silent ")).isEmpty());
    }

    QStringList loggedCommands() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString linkPath() const { return dir_.filePath(QStringLiteral("meter")); }
    QString logPath() const { return dir_.filePath(QStringLiteral("commands.log")); }
    int port() const { return port_; }

private:
    // Declared before process_ and so destroyed after it: the folder outlives the process that
    // writes its log there.
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
