#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

// qtv5170-sim as a child process on a pseudo-terminal or a TCP port, with its command log in a
// temporary folder; started for one test or benchmark and ended with it. The sim announces its
// link on stdout ("pty LINK -> DEVICE", "pty LINK down", "tcp 127.0.0.1:PORT", "silent on|off").
class MeterSim {
public:
    // Tcp: the Prologix controller; RawTcp: the meter itself on a plain socket.
    enum class Transport { Pty, Tcp, RawTcp };

    // The sim of this build; QTV_BIN_DIR is the build's program folder.
    static QString program() { return QStringLiteral(QTV_BIN_DIR "/qtv5170-sim"); }
    static bool available() { return QFile::exists(program()); }

    MeterSim() = default;
    MeterSim(const MeterSim&) = delete;
    MeterSim& operator=(const MeterSim&) = delete;
    ~MeterSim() { stop(); }

    // Another build of the sim, for a start() still to come.
    void setProgram(const QString& path) { program_ = path; }

    // Starts the sim with extra options (faults) and waits until its link is up; false, with the
    // reason in error(), when it did not come.
    bool start(const QStringList& extra = {}, Transport transport = Transport::Pty)
    {
        QStringList args{QStringLiteral("--log"), logPath()};
        if (transport == Transport::Pty)
            args << QStringLiteral("--pty") << link();
        else if (transport == Transport::Tcp)
            args << QStringLiteral("--tcp") << QStringLiteral("0");
        else
            args << QStringLiteral("--raw-tcp") << QStringLiteral("0");
        process_.setProgram(program_);
        process_.setArguments(args + extra);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            error_ = process_.errorString();
            return false;
        }
        if (transport == Transport::Pty) {
            const QString line = waitForLine(QStringLiteral("pty "), startMs);
            if (line.contains(QStringLiteral("->")) && QFile::exists(link()))
                return true;
            return failed(QStringLiteral("pty LINK -> DEVICE"));
        }
        const QString announced =
            transport == Transport::Tcp ? QStringLiteral("tcp ") : QStringLiteral("raw-tcp ");
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(":(\\d+)$")).match(waitForLine(announced, startMs));
        port_ = m.hasMatch() ? m.captured(1).toInt() : 0;
        return port_ > 0 || failed(QStringLiteral("tcp 127.0.0.1:PORT"));
    }

    // SIGTERM, so that the sim removes its link; killed when it does not end.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    // The next stdout line, not yet taken by an earlier call, that starts with prefix; empty on a
    // time-out or when the sim ended.
    QString waitForLine(const QString& prefix, int ms = 5000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            readOutput();
            for (qsizetype end = output_.indexOf(u'\n', lineStart_); end >= 0;
                 end = output_.indexOf(u'\n', lineStart_)) {
                const QString line = output_.mid(lineStart_, end - lineStart_).trimmed();
                lineStart_ = end + 1;
                if (line.startsWith(prefix))
                    return line;
            }
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return {};
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }

    // Everything the sim printed so far, its start line included (read without blocking).
    QString output()
    {
        readOutput();
        return output_;
    }

    // SIGUSR1: no replies at all until the next toggle. True once the sim said it switched.
    bool toggleSilent()
    {
        // A pid of 0 would signal our own process group.
        if (process_.processId() <= 0)
            return false;
        ::kill(pid_t(process_.processId()), SIGUSR1);
        return !waitForLine(QStringLiteral("silent ")).isEmpty();
    }

    // SIGUSR2: the meter off until the next one, then on in its power-on state. True once the sim
    // said it switched.
    bool togglePower()
    {
        if (process_.processId() <= 0)
            return false;
        ::kill(pid_t(process_.processId()), SIGUSR2);
        return !waitForLine(QStringLiteral("power ")).isEmpty();
    }

    // Every command the sim received so far, one per entry, in order, as it received them.
    QStringList commands() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString link() const { return dir_.filePath(QStringLiteral("meter")); }
    QString logPath() const { return dir_.filePath(QStringLiteral("commands.log")); }
    int port() const { return port_; }
    const QString& error() const { return error_; }

private:
    // Under the sanitizer build the sim takes a while to come up.
    static constexpr int startMs = 10000;

    void readOutput()
    {
        if (process_.isOpen())
            output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    }

    bool failed(const QString& awaited)
    {
        error_ = QStringLiteral("no \"%1\" from the sim; it said: %2%3")
                     .arg(awaited, output(), QString::fromLocal8Bit(process_.readAllStandardError()));
        return false;
    }

    QTemporaryDir dir_;
    QString program_ = program();
    QProcess process_;
    QString output_;
    qsizetype lineStart_ = 0;
    QString error_;
    int port_ = 0;
};
