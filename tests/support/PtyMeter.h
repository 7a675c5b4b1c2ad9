#pragma once

#include "core/CoreContext.h"
#include "instrument/transport/SerialIo.h"

#include <QString>

// The driver on a pseudo-terminal (qtv5170-sim's link) as serial port 1, connected, with a short
// time-out and a run that goes on until stopped. Context is CoreContext for the layers without
// windows, AppContext for the windows.
template <class Context = CoreContext> struct BasicPtyMeter {
    Context ctx;
    SerialIo serial{ctx.io};

    explicit BasicPtyMeter(const QString& link)
    {
        ctx.io.serialPorts[0] = link;
        ctx.io.timeoutMs = 300;
        ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
        serial.setPortNumber(1);
        ctx.Meter.CWSerial1 = &serial;
        ctx.Meter.setConnectMethod(QStringLiteral("RS232"));
    }
    ~BasicPtyMeter() { ctx.Meter.CWSerial1 = nullptr; }
    BasicPtyMeter(const BasicPtyMeter&) = delete;
    BasicPtyMeter& operator=(const BasicPtyMeter&) = delete;
};
