#pragma once

#include "core/OperationFile.h"
#include "core/OperationSettings.h"
#include "instrument/IoConfig.h"

#include <QString>
#include <QStringList>

// The program's folder as a first run finds it, and a look-up in the commands the meter received.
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
