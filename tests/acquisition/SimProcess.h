#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <csignal>

// qtv5170-sim on a pseudo-terminal, started for one test or benchmark and ended with it.
class SimProcess {
public:
    // The program's path, or empty when it was not built.
    static QString program(const QString& binDir)
    {
        const QString path = binDir + QStringLiteral("/qtv5170-sim");
        return QFile::exists(path) ? path : QString();
    }

    // Starts it and waits for its "pty LINK -> DEVICE" line. Returns false when it did not come.
    bool start(const QString& programPath, const QStringList& extra = {})
    {
        link_ = dir_.path() + QStringLiteral("/meter");
        process_.setProgram(programPath);
        process_.setArguments(QStringList{QStringLiteral("--pty"), link_} + extra);
        process_.start();
        if (!process_.waitForStarted(5000))
            return false;
        while (process_.waitForReadyRead(5000)) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("pty ")) && line.contains(QStringLiteral("->")))
                    return true;
            }
        }
        return false;
    }
    const QString& link() const { return link_; }

    // Everything it printed since start() returned ("pty LINK down" at each hang-up).
    QString output()
    {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }

    // SIGUSR1: silent mode on or off.
    void toggleSilent() const { ::kill(pid_t(process_.processId()), SIGUSR1); }

    ~SimProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(1000);
        }
    }

private:
    QTemporaryDir dir_;
    QString link_;
    QString output_;
    QProcess process_;
};
