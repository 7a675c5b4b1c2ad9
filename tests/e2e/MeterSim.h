#pragma once

#include "app/core/OperationFile.h"
#include "app/core/OperationSettings.h"
#include "instrument/IoConfig.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

// qtv5170-sim on a pseudo-terminal with its command log, started for one test and ended with it.
class MeterSim {
public:
    static QString program() { return QStringLiteral(QTV_BIN_DIR "/qtv5170-sim"); }

    // Starts the sim and waits for its "pty LINK -> DEVICE" line; false (with the reason in
    // error()) when the link did not appear.
    bool start(const QStringList& extra = {})
    {
        link_ = dir_.filePath(QStringLiteral("meter"));
        logPath_ = dir_.filePath(QStringLiteral("commands.log"));
        process_.setProgram(program());
        process_.setArguments(QStringList{QStringLiteral("--pty"), link_, QStringLiteral("--log"), logPath_} +
                              extra);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            error_ = process_.errorString();
            return false;
        }
        return waitForOutput(QStringLiteral("->"), 10000);
    }

    // Waits until the sim prints a line holding text (lines already read count too).
    bool waitForOutput(const QString& text, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!output_.contains(text)) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                error_ = QStringLiteral("no \"%1\" from the sim; it said: %2%3")
                             .arg(text, output_, QString::fromUtf8(process_.readAllStandardError()));
                return false;
            }
            if (process_.waitForReadyRead(100))
                output_ += QString::fromUtf8(process_.readAllStandardOutput());
        }
        return true;
    }
    // What the sim printed so far (read without blocking).
    QString output()
    {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_;
    }

    const QString& link() const { return link_; }
    const QString& error() const { return error_; }

    // Every command the sim received so far, one per entry, in order.
    QStringList commands() const
    {
        QFile file(logPath_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }

    // SIGUSR1: no replies at all until the next toggle.
    void toggleSilent() { ::kill(pid_t(process_.processId()), SIGUSR1); }

    ~MeterSim()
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
    QString logPath_;
    QString error_;
    QString output_;
    QProcess process_;
};

namespace E2e {

// The settings of a first run over RS-232 port 1 at 9600 baud, with a few texts that must come
// back unchanged.
inline OperationSettings serialSettings()
{
    OperationSettings s;
    s.iComPort = 1;
    s.iBaudRate = 9600;
    s.iGPIBAddr = 7;
    s.sInterval = QStringLiteral("1");
    s.sRunTime = QStringLiteral("Continuous");
    s.sReportHeader = QStringLiteral("Bench 3 acceptance");
    s.sUseSerial = QStringLiteral("1");
    s.sUseGPIB = QString();
    s.lTraceColor = 0x00FF00;
    return s;
}

// QTV-5170.ini with Port1 on the sim's link, and the operation file, in folder.
inline bool writeAppFolder(const QString& folder, const QString& port1, const OperationSettings& settings,
                           int timeoutMs = 1000)
{
    IoConfig io;
    io.serialPorts[0] = port1;
    io.timeoutMs = timeoutMs;
    return io.save(folder + QStringLiteral("/QTV-5170.ini")) &&
           OperationFile::write(folder + QStringLiteral("/QTV-5170.Log"), settings);
}

// Index of the first entry equal to text at or after from; -1 when none.
inline qsizetype indexFrom(const QStringList& list, const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from < 0 ? 0 : from; i < list.size(); ++i)
        if (list.at(i) == text)
            return i;
    return -1;
}

} // namespace E2e
