#include "instrument/transport/SerialIo.h"

#include "instrument/transport/LineChannel.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// An error that means the port is gone or broken, as opposed to a wait that timed out.
QString portFailure(const QSerialPort& port)
{
    switch (port.error()) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
        return {};
    default:
        return port.errorString();
    }
}

bool deviceAccessible(const QString& device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

// How to get the right to open a serial device: join the group that owns it (dialout on Debian
// and Ubuntu), the way a user can paste into a terminal.
QString permissionHint(const QString& device)
{
    QString group = QFileInfo(device).group();
    if (group.isEmpty() || group == QStringLiteral("root"))
        group = QStringLiteral("dialout");
    return QStringLiteral(" (permission denied: join the group %1 with \"sudo adduser $USER %1\", then log "
                          "out and in again)")
        .arg(group);
}

} // namespace

SerialIo::SerialIo(const IoConfig& config, QObject* parent)
    : MeterIo(parent)
    , config_(config)
    , channel_(std::make_unique<LineChannel>(&port_, [this] { return portFailure(port_); }))
{
    // A port whose other end hung up keeps signalling "readable" with nothing to read: between
    // ticks the event loop would spin on it. It is closed instead; the next write reopens it.
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (port_.isOpen() && !portFailure(port_).isEmpty())
                        dropPort();
                },
                Qt::QueuedConnection);
    });
}

SerialIo::~SerialIo()
{
    close();
}

IoResult SerialIo::openPort(QSerialPort& port, const QString& device, int baud)
{
    if (port.isOpen())
        port.close();
    // A name with a path (a pseudo-terminal, /dev/serial/by-id/...) is opened as it stands;
    // QSerialPortInfo would not list it.
    port.setPortName(device);
    port.setBaudRate(baud > 0 ? baud : 9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.open(QIODevice::ReadWrite)) {
        // Modem-line and termios requests a pseudo-terminal refuses leave an error behind that
        // would read as a broken port; the port works.
        port.clearError();
        return IoResult::success();
    }
    const QSerialPort::SerialPortError error = port.error();
    QString why = QStringLiteral("Cannot open %1: %2").arg(device, port.errorString());
    if (error == QSerialPort::PermissionError) {
        // Qt reports a port locked by another program as a permission error too.
        if (deviceAccessible(device))
            why = QStringLiteral("Cannot open %1: the port is in use by another program").arg(device);
        else
            why += permissionHint(device);
    } else if (error == QSerialPort::DeviceNotFoundError && !QFileInfo::exists(device)) {
        why = QStringLiteral("Cannot open %1: no such device").arg(device);
    }
    return IoResult::failed(why);
}

IoResult SerialIo::configure()
{
    close();
    if (portNumber_ < 1 || portNumber_ > int(config_.serialPorts.size()))
        return IoResult::failed(QStringLiteral("Serial port number %1 is not 1 to 4").arg(portNumber_));
    const QString device = config_.devicePath(config_.serialPorts[std::size_t(portNumber_ - 1)]);
    if (device.isEmpty())
        return IoResult::failed(QStringLiteral("No device set for serial port %1").arg(portNumber_));
    // Opening the same port again does not stop replies still due from its meter.
    if (device != device_)
        outOfStep_ = false;
    device_ = device;
    IoResult opened = openPort(port_, device_, baudRate_);
    configured_ = opened.ok();
    return opened;
}

void SerialIo::dropPort()
{
    if (port_.isOpen())
        port_.close();
    channel_->discard();
}

IoResult SerialIo::reopenIfLost()
{
    if (port_.isOpen())
        return IoResult::success();
    if (!configured_)
        return IoResult::failed(QStringLiteral("Serial port not configured"));
    // The port broke (a USB adapter pulled, the other end hung up): try it once more, so the link
    // comes back by itself when the device does.
    outOfStep_ = false;
    return openPort(port_, device_, baudRate_);
}

IoResult SerialIo::write(const QByteArray& text)
{
    IoResult ready = reopenIfLost();
    if (!ready.ok())
        return ready;
    IoResult result = channel_->write(text, config_.timeoutMs);
    if (result.status == IoResult::Status::Failed)
        dropPort();
    return result;
}

IoResult SerialIo::read()
{
    if (!port_.isOpen())
        return IoResult::failed(QStringLiteral("Serial port not open"));
    if (outOfStep_)
        return IoResult::failed(
            QStringLiteral("No reply in step: the meter's earlier replies are still due"));
    IoResult result = channel_->readLine(config_.timeoutMs);
    if (result.status == IoResult::Status::Failed && !portFailure(port_).isEmpty())
        dropPort();
    return result;
}

void SerialIo::discardPendingInput()
{
    channel_->discard();
    if (!port_.isOpen())
        return;
    port_.clear(QSerialPort::Input);
    if (outOfStep_)
        resync();
}

QByteArrayList SerialIo::discardUnsolicited()
{
    if (!port_.isOpen()) {
        channel_->discard();
        return {};
    }
    QByteArrayList lines = channel_->discardLines();
    port_.clear(QSerialPort::Input);
    if (outOfStep_)
        resync();
    return lines;
}

void SerialIo::clearDevice()
{
    // RS-232 has no device clear, and the meter answers in order: a reply that missed its
    // time-out still comes, ahead of the answer to the next query. Until the line has gone quiet,
    // no reply can be trusted to answer the query it follows.
    channel_->discard();
    outOfStep_ = true;
}

void SerialIo::resync()
{
    // Wait out the replies still due: whatever comes until the line has been quiet for one
    // time-out. This works for any meter, whatever it answers; a meter that never stops talking
    // is given three time-outs, then the next query takes its chance.
    channel_->drainUntilQuiet(config_.timeoutMs, 3 * config_.timeoutMs);
    port_.clear(QSerialPort::Input);
    outOfStep_ = false;
}

void SerialIo::close()
{
    configured_ = false;
    dropPort();
}

bool SerialIo::isOpen() const
{
    return port_.isOpen();
}
