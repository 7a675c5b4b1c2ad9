#pragma once

#include "instrument/IoConfig.h"
#include "instrument/MeterIo.h"

#include <memory>

class Clock;
class GpibBackend;
class VirtualMeter;

// The GPIB I/O object: talks to the meter at its primary address through the interface the
// settings choose at each configure: the ib* library loaded at run time, a Prologix controller on
// a serial device or a TCP port, or the in-process virtual meter. Every reply it delivers ends in
// exactly one "\n", also when the meter ended it by EOI alone.
class GpibIo : public MeterIo {
    Q_OBJECT

public:
    explicit GpibIo(const IoConfig& config, QObject* parent = nullptr);
    ~GpibIo() override;

    // Primary addresses run from 0 to 30 (31 is the bus's "untalk"); configure refuses any other.
    static constexpr int highestPrimaryAddress = 30;
    void setPrimaryAddress(int address) { primaryAddress_ = address; }
    int primaryAddress() const { return primaryAddress_; }
    // The clock of the virtual meter's readings (nullptr: the system clock).
    void setClock(const Clock* clock) { clock_ = clock; }

    IoResult configure() override;
    IoResult write(const QByteArray& text) override;
    IoResult read() override;
    void discardPendingInput() override;
    QByteArrayList discardUnsolicited() override;
    void goToLocal() override;
    void clearDevice() override;
    // Returns the meter to local before letting go of it.
    void close() override;
    bool isOpen() const override;

private:
    const IoConfig& config_;
    int primaryAddress_ = 1;
    const Clock* clock_ = nullptr;
    std::unique_ptr<GpibBackend> backend_;
    IoConfig::GpibInterface backendKind_ = IoConfig::GpibInterface::Virtual;
    std::unique_ptr<VirtualMeter> virtualMeter_;
};
