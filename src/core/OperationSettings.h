#pragma once

#include "common/FixedText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// Everything the program remembers between runs; one instance lives in AppContext. Its file
// record is a fixed 1704-byte slot (see OperationFile).
struct OperationSettings {
    std::int16_t iComPort = 0;
    std::int16_t iBaudRate = 0;
    std::int16_t iGPIBAddr = 0;
    FixedText<20> sInterval;
    FixedText<20> sRunTime;
    FixedText<255> sReportHeader;
    FixedText<255> sLogoFile;
    std::int32_t lTraceColor = 0;
    std::int32_t lPlayColor = 0;
    std::int32_t lMarkerColor = 0;
    std::int32_t lBackgroundColor = 0;
    std::int32_t lGridColor = 0;
    std::int32_t lTextColor = 0;
    std::int32_t lBaseColor = 0;
    FixedText<255> sShutterDir;
    FixedText<1> sUseSerial;
    FixedText<1> sUseGPIB;
    FixedText<10> sLastFunction;
    std::int16_t iRangeVolt = 0;
    std::int16_t iRangeCurr = 0;
    std::int16_t iRangeOhm = 0;
    std::int16_t iRangeCap = 0;
    FixedText<6> sSpare1;
    FixedText<6> sSpare2;
    std::int16_t iSpare = 0;

    // A front-panel range (0 = auto) as the 16-bit field stores it: rounded half to even. The
    // capacitance range 50000 nF does not fit a signed 16-bit number, so a whole range from 32768
    // to 65535 is kept as its unsigned 16-bit pattern (ranges are never negative, so a negative
    // field can only mean that). Anything else that does not fit (negative, not finite, above
    // 65535) is stored as 0, auto, so that saving never fails.
    static std::int16_t storedRange(double range);
    // The inverse: a negative field reads as its unsigned value.
    static double rangeFromStored(std::int16_t stored);
};

// The connection methods the stored settings choose, in their order: one step for each of
// sUseSerial and sUseGPIB that is not empty; the last one decides.
QStringList connectionSteps(const OperationSettings& settings);
