#include "instrument/IoConfig.h"
#include "instrument/transport/GpibBackend.h"
#include "instrument/transport/LineChannel.h"
#include "instrument/transport/SerialIo.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTcpSocket>

namespace {

class PrologixBackend final : public GpibBackend {
public:
    PrologixBackend(const IoConfig& config, int address, bool tcp)
        : config_(config)
        , address_(address)
        , tcp_(tcp)
        , channel_(tcp ? static_cast<QIODevice*>(&socket_) : static_cast<QIODevice*>(&port_),
                   [this] { return failure(); })
    {
    }
    ~PrologixBackend() override { goToLocalAndClose(); }

    IoResult open() override
    {
        closeDevice();
        IoResult opened = openDevice();
        if (!opened.ok())
            return opened;
        // Controller mode, our meter's address, reads only when asked, EOI on the last byte and a
        // line feed after each command, as the meter's commands end. A meter that ends its reply
        // with EOI alone sends no terminator we could see: the controller adds a line feed at
        // EOI (an extra empty line after a meter's own terminator is no reply).
        const QByteArray setup = "++mode 1\n++addr " + QByteArray::number(address_) +
                                 "\n++auto 0\n++eoi 1\n++eos 2\n++eot_enable 1\n++eot_char 10\n" +
                                 readTimeoutLine();
        IoResult written = channel_.write(setup, config_.timeoutMs);
        if (!written.ok()) {
            closeDevice();
            return written;
        }
        opened_ = true;
        return IoResult::success();
    }

    IoResult write(const QByteArray& text) override
    {
        if (opened_ && !deviceOpen()) {
            // The controller went away (hang-up, adapter pulled): try once to get it back.
            IoResult reopened = open();
            if (!reopened.ok())
                return reopened;
        }
        if (!opened_)
            return IoResult::failed(QStringLiteral("GPIB controller not open"));
        return afterIo(channel_.write(escaped(text) + '\n', config_.timeoutMs));
    }

    IoResult read() override
    {
        if (!opened_ || !deviceOpen())
            return IoResult::failed(QStringLiteral("GPIB controller not open"));
        // The controller gives up a read after its own time-out; keep it as long as ours.
        const QByteArray request =
            (controllerTimeoutMs_ != wantedTimeoutMs() ? readTimeoutLine() : QByteArray()) + "++read eoi\n";
        IoResult asked = afterIo(channel_.write(request, config_.timeoutMs));
        if (!asked.ok())
            return asked;
        return afterIo(channel_.readLine(config_.timeoutMs));
    }

    void discard() override
    {
        if (!deviceOpen())
            return;
        // Pull in what the system already holds for us before dropping it all.
        if (tcp_) {
            while (socket_.waitForReadyRead(0))
                socket_.readAll();
        } else {
            port_.clear(QSerialPort::Input);
        }
        channel_.discard();
    }

    QByteArrayList discardLines() override
    {
        if (!deviceOpen())
            return {};
        if (tcp_) {
            while (socket_.waitForReadyRead(0)) {
            }
        }
        return channel_.discardLines();
    }

    void goToLocal() override
    {
        if (deviceOpen())
            channel_.write("++loc\n", config_.timeoutMs);
    }

    bool serves(const IoConfig& config, int address) const override
    {
        if (address != address_ || &config != &config_)
            return false;
        return tcp_ ? config.prologixHost == host_ && config.prologixPort == port_number_
                    : config.devicePath(config.prologixDevice) == device_;
    }

    void clearDevice() override
    {
        if (deviceOpen())
            channel_.write("++clr\n", config_.timeoutMs);
        discard();
    }

    void goToLocalAndClose() override
    {
        if (deviceOpen())
            channel_.write("++loc\n", config_.timeoutMs);
        opened_ = false;
        closeDevice();
    }

    bool isOpen() const override { return opened_ && deviceOpen(); }

private:
    IoResult openDevice()
    {
        host_ = config_.prologixHost;
        port_number_ = config_.prologixPort;
        device_ = config_.devicePath(config_.prologixDevice);
        if (!tcp_) {
            if (config_.prologixDevice.isEmpty())
                return IoResult::failed(QStringLiteral("No serial device set for the GPIB controller"));
            // The USB controllers ignore the baud rate; the serial ones run at 115200.
            return SerialIo::openPort(port_, config_.devicePath(config_.prologixDevice), 115200);
        }
        socket_.connectToHost(config_.prologixHost, quint16(config_.prologixPort));
        if (!socket_.waitForConnected(config_.timeoutMs)) {
            const QString why = socket_.error() == QAbstractSocket::SocketTimeoutError
                                    ? QStringLiteral("no answer within %1 ms").arg(config_.timeoutMs)
                                    : socket_.errorString();
            socket_.abort();
            return IoResult::failed(QStringLiteral("Cannot reach the GPIB controller at %1:%2: %3")
                                        .arg(config_.prologixHost)
                                        .arg(config_.prologixPort)
                                        .arg(why));
        }
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return IoResult::success();
    }

    void closeDevice()
    {
        channel_.discard();
        if (tcp_) {
            if (socket_.state() == QAbstractSocket::ConnectedState) {
                socket_.flush();
                socket_.waitForBytesWritten(config_.timeoutMs);
                socket_.disconnectFromHost();
            }
            socket_.abort();
        } else if (port_.isOpen()) {
            port_.waitForBytesWritten(config_.timeoutMs);
            port_.close();
        }
    }

    int wantedTimeoutMs() const { return qBound(1, config_.timeoutMs, 3000); }

    QByteArray readTimeoutLine()
    {
        controllerTimeoutMs_ = wantedTimeoutMs();
        return "++read_tmo_ms " + QByteArray::number(controllerTimeoutMs_) + '\n';
    }

    bool deviceOpen() const
    {
        return tcp_ ? socket_.state() == QAbstractSocket::ConnectedState : port_.isOpen();
    }

    QString failure() const
    {
        if (tcp_) {
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return QStringLiteral("Connection to the GPIB controller lost: %1")
                    .arg(socket_.errorString());
            return {};
        }
        switch (port_.error()) {
        case QSerialPort::NoError:
        case QSerialPort::TimeoutError:
            return {};
        default:
            return port_.errorString();
        }
    }

    // A failure of the link itself closes it, so the next write reopens it.
    IoResult afterIo(IoResult result)
    {
        if (result.status == IoResult::Status::Failed && !failure().isEmpty())
            closeDevice();
        return result;
    }

    // Line feeds, carriage returns, escapes and plus signs in data go to the bus only escaped.
    static QByteArray escaped(const QByteArray& text)
    {
        QByteArray out;
        out.reserve(text.size() + 4);
        for (char c : text) {
            if (c == '\n' || c == '\r' || c == 27 || c == '+')
                out.append(char(27));
            out.append(c);
        }
        return out;
    }

    const IoConfig& config_;
    int address_;
    bool tcp_;
    bool opened_ = false;
    int controllerTimeoutMs_ = 0;
    QString host_;
    int port_number_ = 0;
    QString device_;
    QSerialPort port_;
    QTcpSocket socket_;
    LineChannel channel_;
};

} // namespace

std::unique_ptr<GpibBackend> makePrologixBackend(const IoConfig& config, int address, bool tcp)
{
    return std::make_unique<PrologixBackend>(config, address, tcp);
}
