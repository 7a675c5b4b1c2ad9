#pragma once

#include "instrument/IoConfig.h"
#include "instrument/MeterIo.h"

#include <QSerialPort>

#include <memory>

class LineChannel;

// The serial I/O object: 8 data bits, no parity, one stop bit, no flow control, the baud rate
// set here. The port number 1 to 4 is looked up in the port table of the settings at each
// configure, so a changed table applies at the next connection step.
class SerialIo : public MeterIo {
    Q_OBJECT

public:
    explicit SerialIo(const IoConfig& config, QObject* parent = nullptr);
    ~SerialIo() override;

    void setPortNumber(int number) { portNumber_ = number; }
    int portNumber() const { return portNumber_; }
    void setBaudRate(int baud) { baudRate_ = baud; }
    int baudRate() const { return baudRate_; }
    // The device the last configure opened (or tried to).
    QString deviceName() const { return device_; }

    IoResult configure() override;
    IoResult write(const QByteArray& text) override;
    IoResult read() override;
    void discardPendingInput() override;
    QByteArrayList discardUnsolicited() override;
    void clearDevice() override;
    void close() override;
    bool isOpen() const override;

    // Opens a serial device for a line exchange with the meter (also used by the Prologix serial
    // controller). The failure text is the system's reason, with the fix for permission denied.
    static IoResult openPort(QSerialPort& port, const QString& device, int baud);

private:
    IoResult reopenIfLost();
    void dropPort();
    void resync();

    const IoConfig& config_;
    int portNumber_ = 1;
    int baudRate_ = 9600;
    QString device_;
    bool configured_ = false; // a configure succeeded; a lost port is reopened by the next write
    bool outOfStep_ = false;  // a reply timed out; late replies may still come
    QSerialPort port_;
    std::unique_ptr<LineChannel> channel_;
};
