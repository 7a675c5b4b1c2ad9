#pragma once

#include "instrument/MeterIo.h"

#include <QByteArrayList>

#include <memory>

struct IoConfig;
class VirtualMeter;

// One way of reaching the GPIB bus for GpibIo: the ib* library, a Prologix controller, or the
// in-process virtual meter. Every reply it delivers ends in exactly one "\n".
class GpibBackend {
public:
    virtual ~GpibBackend() = default;
    virtual IoResult open() = 0;
    virtual IoResult write(const QByteArray& text) = 0;
    virtual IoResult read() = 0;
    virtual void discard() = 0;
    // discard, handing back the dropped lines where the backend can tell them.
    virtual QByteArrayList discardLines()
    {
        discard();
        return {};
    }
    // The meter back to local without closing; the next command addresses it again.
    virtual void goToLocal() {}
    // Whether an open backend already talks to the device these settings name, so a new
    // connection step can keep it instead of setting the controller up again.
    virtual bool serves(const IoConfig& config, int address) const
    {
        Q_UNUSED(config);
        Q_UNUSED(address);
        return false;
    }
    virtual void clearDevice() = 0;
    virtual void goToLocalAndClose() = 0;
    virtual bool isOpen() const = 0;
};

// A reply as the driver expects it: no blanks around it and one "\n" at its end whether the
// meter sent LF, CR LF or only EOI.
QByteArray withOneTerminator(QByteArray reply);

std::unique_ptr<GpibBackend> makeLibGpibBackend(const IoConfig& config, int address);
// tcp: the controller is a TCP host and port, else a serial device.
std::unique_ptr<GpibBackend> makePrologixBackend(const IoConfig& config, int address, bool tcp);
std::unique_ptr<GpibBackend> makeVirtualBackend(VirtualMeter& meter);
