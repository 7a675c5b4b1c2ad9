/*
 * Carries commands to a meter at one GPIB address and its replies back, by one of three routes: an
 * ib* library loaded at run time, a Prologix-compatible controller on a serial port or TCP, or a
 * meter simulated in the process. configure() closes the old route, then builds and opens the
 * backend that the settings name; write, read, discard and clear are passed on to it. Without a
 * successful configure() there is no backend, and write and read fail.
 */
#include "instrument/GpibIo.h"

#include "instrument/LineChannel.h"
#include "instrument/SerialIo.h"
#include "instrument/virtual/VirtualMeter.h"

#include <QDeadlineTimer>
#include <QLibrary>
#include <QSerialPort>
#include <QTcpSocket>

#include <optional>

namespace {

QString addressError(int address)
{
    return QStringLiteral("GPIB primary address %1 is not 0 to 30").arg(address);
}

// A reply as the driver expects it: one "\n" at its end whether the meter sent LF, CR LF or only
// EOI.
QByteArray withOneTerminator(QByteArray reply)
{
    // "+1.23", "+1.23\n" and "+1.23\r\n" all become "+1.23\n". An empty reply would become a lone
    // line feed, so a caller that cares must test for empty first.
    while (reply.endsWith('\n') || reply.endsWith('\r'))
        reply.chop(1);
    reply.append('\n');
    return reply;
}

} // namespace

// One route to the meter; GpibIo owns at most one at a time. A backend that holds a device calls
// goToLocalAndClose() in its own destructor, because a virtual call made from this base destructor
// would no longer reach it.
class GpibIo::Backend {
public:
    virtual ~Backend() = default;
    virtual IoResult open() = 0;
    virtual IoResult write(const QByteArray& text) = 0;
    virtual IoResult read() = 0;
    virtual void discard() = 0;
    virtual void clearDevice() = 0;
    virtual void goToLocalAndClose() = 0;
    virtual bool isOpen() const = 0;
};

namespace {

// ---- the ib* library ----

// Our declarations of the calls we use, after the library's public documentation.
namespace ib {
using DevFn = int (*)(int board, int pad, int sad, int tmo, int eot, int eos);
using WrtFn = int (*)(int ud, const void* data, long count);
using RdFn = int (*)(int ud, void* data, long count);
using UdFn = int (*)(int ud);
using UdIntFn = int (*)(int ud, int value);
using StatusFn = int (*)();
using CountFn = long (*)();

constexpr int ERR = 0x8000;  // ibsta: the call failed
constexpr int TIMO = 0x4000; // ibsta: the time-out expired
constexpr int END = 0x2000;  // ibsta: EOI or the end-of-string character ended the read
constexpr int REOS = 0x0400; // eos mode: a read also ends at the eos character
constexpr int EABO = 6;      // iberr: I/O aborted (time-out)

// The time-out codes T10us ... T1000s: the shortest one not below the wanted time.
int timeoutCode(int ms)
{
    // Limits are in milliseconds, and the code is the index plus one, because code 0 means no
    // time-out at all. 3000 ms gives code 12 and 5000 ms goes up to the 10 s step, code 13.
    // Anything above 1000 s gets the longest, 17.
    static const double limits[] = {0.01, 0.03, 0.1, 0.3, 1,   3,   10,  30, 100,
                                    300,  1e3,  3e3, 1e4, 3e4, 1e5, 3e5, 1e6};
    for (int i = 0; i < int(std::size(limits)); ++i) {
        if (limits[i] >= ms)
            return i + 1;
    }
    return 17;
}

QString errorName(int code)
{
    // The index is the iberr code, so the "error 9" style entries must stay: they hold the places
    // of unnamed codes and keep EBUS at 14 and ETAB at 20.
    static const char* const names[] = {"EDVR: system error",
                                        "ECIC: not controller in charge",
                                        "ENOL: no listener on the bus",
                                        "EADR: board not addressed correctly",
                                        "EARG: invalid argument",
                                        "ESAC: not system controller",
                                        "EABO: I/O aborted (time-out)",
                                        "ENEB: no such GPIB board",
                                        "EDMA: DMA error",
                                        "error 9",
                                        "EOIP: asynchronous I/O in progress",
                                        "ECAP: no capability",
                                        "EFSO: file system error",
                                        "error 13",
                                        "EBUS: bus error",
                                        "ESTB: serial poll status byte lost",
                                        "ESRQ: SRQ stuck on",
                                        "error 17",
                                        "error 18",
                                        "error 19",
                                        "ETAB: table problem"};
    if (code >= 0 && code < int(std::size(names)))
        return QString::fromLatin1(names[code]);
    return QStringLiteral("error %1").arg(code);
}
} // namespace ib

// Drives a local board through calls looked up at run time, so the program itself starts without a
// GPIB driver. The descriptor ud_ doubles as the open flag, with -1 for closed.
class LibGpibBackend final : public GpibIo::Backend {
public:
    LibGpibBackend(const IoConfig& config, int address)
        : config_(config)
        , address_(address)
    {
    }
    ~LibGpibBackend() override { goToLocalAndClose(); }

    IoResult open() override
    {
        IoResult loaded = load();
        if (!loaded.ok())
            return loaded;
        // The 0 stands for no secondary address and the 1 asserts EOI with the last byte written.
        // REOS with '\n' lets a read end at a line feed as well as at EOI.
        ud_ = dev_(config_.gpibBoard, address_, 0, ib::timeoutCode(config_.timeoutMs), 1, ib::REOS | '\n');
        if (ud_ < 0 || (status() & ib::ERR))
            return IoResult::failed(QStringLiteral("Cannot open GPIB board %1, address %2: %3")
                                        .arg(config_.gpibBoard)
                                        .arg(address_)
                                        .arg(ib::errorName(error())));
        // Noted so that followTimeout() calls the library only after the setting has changed.
        timeoutMs_ = config_.timeoutMs;
        return IoResult::success();
    }

    IoResult write(const QByteArray& text) override
    {
        if (ud_ < 0)
            return IoResult::failed(QStringLiteral("GPIB device not open"));
        // Done before the transfer; the read that fetches the reply runs under the time-out that
        // stands after this.
        followTimeout();
        return outcome(wrt_(ud_, text.constData(), long(text.size())), QStringLiteral("write"));
    }

    IoResult read() override
    {
        if (ud_ < 0)
            return IoResult::failed(QStringLiteral("GPIB device not open"));
        QByteArray reply;
        char buffer[512];
        // A reply longer than the buffer comes in pieces; the last one carries END.
        for (int pieces = 0; pieces < 64; ++pieces) {
            const int sta = rd_(ud_, buffer, long(sizeof buffer));
            IoResult result = outcome(sta, QStringLiteral("read"));
            if (!result.ok())
                return result;
            // The count describes the latest call, so it has to be taken before the next ibrd
            // replaces it.
            const long got = count();
            // The count comes from the library; bounding it keeps append() inside the buffer.
            reply.append(buffer, qsizetype(qBound(0L, got, long(sizeof buffer))));
            // A 700-byte reply takes two rounds: 512 bytes without END, then 188. A piece shorter
            // than the buffer also ends the reply, even if END is not reported.
            if ((sta & ib::END) || reply.endsWith('\n') || got < long(sizeof buffer))
                break;
        }
        // Tested before the terminator is added, since afterwards even an empty reply holds one
        // character.
        if (reply.isEmpty())
            return IoResult::failed(QStringLiteral("Empty reply"));
        reply = withOneTerminator(std::move(reply));
        if (!isPlainReply(reply))
            return IoResult::failed(QStringLiteral("Garbled reply (not text)"));
        return IoResult::success(std::move(reply));
    }

    // The meter holds its reply until read; a device clear drops it, so nothing is pending here.
    void discard() override {}

    void clearDevice() override
    {
        if (ud_ >= 0)
            clr_(ud_);
    }

    void goToLocalAndClose() override
    {
        // Makes a second call harmless, such as the destructor's after close(). It also protects a
        // backend whose library did not load, where loc_ and onl_ are still null.
        if (ud_ < 0)
            return;
        // Local control is handed back while the descriptor is still valid; ibonl with 0 then
        // releases it.
        loc_(ud_);
        onl_(ud_, 0);
        ud_ = -1;
    }

    bool isOpen() const override { return ud_ >= 0; }

private:
    IoResult load()
    {
        // dev_ doubles as the mark that the library is loaded and its calls are resolved.
        if (dev_)
            return IoResult::success();
        QStringList candidates;
        // A library named in the settings is tried alone; the platform's usual names serve only
        // when none is set.
        if (!config_.gpibLibrary.isEmpty()) {
            candidates << config_.gpibLibrary;
        } else {
#ifdef Q_OS_WIN
            candidates << QStringLiteral("ni4882") << QStringLiteral("gpib-32");
#else
            candidates << QStringLiteral("libgpib.so.0") << QStringLiteral("gpib");
#endif
        }
        QString lastError;
        // The first name that loads ends the search, and lastError keeps the reason of the latest
        // failure for the message.
        for (const QString& name : candidates) {
            library_.setFileName(name);
            if (library_.load())
                break;
            lastError = library_.errorString();
        }
        if (!library_.isLoaded())
            return IoResult::failed(QStringLiteral("GPIB library not found (%1): install the GPIB driver "
                                                   "or choose another interface. %2")
                                        .arg(candidates.join(QStringLiteral(", ")), lastError));
        dev_ = resolve<ib::DevFn>("ibdev");
        wrt_ = resolve<ib::WrtFn>("ibwrt");
        rd_ = resolve<ib::RdFn>("ibrd");
        clr_ = resolve<ib::UdFn>("ibclr");
        loc_ = resolve<ib::UdFn>("ibloc");
        onl_ = resolve<ib::UdIntFn>("ibonl");
        tmo_ = resolve<ib::UdIntFn>("ibtmo");
        // The ThreadIb* calls report on the calling thread's own last operation, so they are
        // preferred. The global variables are looked up only where a call is not exported.
        staFn_ = resolve<ib::StatusFn>("ThreadIbsta");
        errFn_ = resolve<ib::StatusFn>("ThreadIberr");
        cntFn_ = resolve<ib::CountFn>("ThreadIbcntl");
        if (!staFn_)
            staVar_ = reinterpret_cast<const volatile int*>(library_.resolve("ibsta"));
        if (!errFn_)
            errVar_ = reinterpret_cast<const volatile int*>(library_.resolve("iberr"));
        if (!cntFn_)
            cntVar_ = reinterpret_cast<const volatile long*>(library_.resolve("ibcntl"));
        // ibtmo is not required: without it the device keeps the time-out it was opened with.
        if (!dev_ || !wrt_ || !rd_ || !clr_ || !loc_ || !onl_ || (!staFn_ && !staVar_) ||
            (!errFn_ && !errVar_) || (!cntFn_ && !cntVar_)) {
            // Cleared before the unload; otherwise the next open() would take the library for
            // loaded and call through pointers into unloaded code.
            dev_ = nullptr;
            library_.unload();
            return IoResult::failed(QStringLiteral("%1 is not a usable GPIB library (ib* calls missing)")
                                        .arg(library_.fileName()));
        }
        return IoResult::success();
    }

    // The time-out setting may change while the device stays open.
    void followTimeout()
    {
        if (timeoutMs_ == config_.timeoutMs || !tmo_)
            return;
        timeoutMs_ = config_.timeoutMs;
        tmo_(ud_, ib::timeoutCode(timeoutMs_));
    }

    template <typename Fn> Fn resolve(const char* name)
    {
        return reinterpret_cast<Fn>(library_.resolve(name));
    }

    int status() const
    {
        // load() has made sure that the call or the variable exists, so the pointer is not null
        // here. The same holds for error() and count().
        return staFn_ ? staFn_() : *staVar_;
    }
    int error() const
    {
        return errFn_ ? errFn_() : *errVar_;
    }
    long count() const
    {
        return cntFn_ ? cntFn_() : *cntVar_;
    }

    IoResult outcome(int sta, const QString& what)
    {
        // Tested before ERR because a timed-out call sets both bits, and the caller should see a
        // time-out and not a failure.
        if (sta & ib::TIMO)
            return IoResult::timedOut(
                QStringLiteral("Time-out: GPIB %1 not done within %2 ms").arg(what).arg(config_.timeoutMs));
        if (sta & ib::ERR) {
            const int code = error();
            // An abort without the TIMO bit is reported as a time-out too, so both forms reach the
            // caller with the same status.
            if (code == ib::EABO)
                return IoResult::timedOut(
                    QStringLiteral("Time-out: GPIB %1 aborted (%2)").arg(what, ib::errorName(code)));
            return IoResult::failed(QStringLiteral("GPIB %1 failed: %2").arg(what, ib::errorName(code)));
        }
        return IoResult::success();
    }

    // Held by reference: the configuration must outlive the backend, and a changed setting is seen
    // at the next use.
    const IoConfig& config_;
    int address_;
    int ud_ = -1;
    QLibrary library_;
    ib::DevFn dev_ = nullptr;
    ib::WrtFn wrt_ = nullptr;
    ib::RdFn rd_ = nullptr;
    ib::UdFn clr_ = nullptr;
    ib::UdFn loc_ = nullptr;
    ib::UdIntFn onl_ = nullptr;
    ib::UdIntFn tmo_ = nullptr;
    int timeoutMs_ = 0;
    ib::StatusFn staFn_ = nullptr;
    ib::StatusFn errFn_ = nullptr;
    ib::CountFn cntFn_ = nullptr;
    // These three stay null unless the matching ThreadIb* call was not found. They are volatile
    // because the library changes them behind the compiler's back.
    const volatile int* staVar_ = nullptr;
    const volatile int* errVar_ = nullptr;
    const volatile long* cntVar_ = nullptr;
};

// ---- a Prologix-compatible controller ----

class PrologixBackend final : public GpibIo::Backend {
public:
    // One class serves both links: both device members exist, and tcp picks the one that the
    // channel works on. The channel asks failure() for the state of that link through the
    // callback.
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
        // write() also calls open() to reconnect, so the rest of a lost link is cleared away
        // first.
        closeDevice();
        IoResult opened = openDevice();
        if (!opened.ok())
            return opened;
        // Controller mode, our meter's address, reads only when asked, EOI on the last byte and a
        // line feed after each command, as the meter's commands end.
        const QByteArray setup = "++mode 1\n++addr " + QByteArray::number(address_) +
                                 "\n++auto 0\n++eoi 1\n++eos 2\n" + readTimeoutLine();
        IoResult written = channel_.write(setup, config_.timeoutMs);
        if (!written.ok()) {
            closeDevice();
            return written;
        }
        // A reconnect that fails leaves this flag as it was, still true, so the next write tries
        // again.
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
        // The data's own line feeds are escaped; the one added here stays bare, because it ends
        // the line for the controller.
        return afterIo(channel_.write(escaped(text) + '\n', config_.timeoutMs));
    }

    IoResult read() override
    {
        // A read does not reconnect as write() does: the command that it wants the answer to went
        // out on the lost link.
        if (!opened_ || !deviceOpen())
            return IoResult::failed(QStringLiteral("GPIB controller not open"));
        // The controller gives up a read after its own time-out; keep it as long as ours.
        const QByteArray request =
            (controllerTimeoutMs_ != wantedTimeoutMs() ? readTimeoutLine() : QByteArray()) + "++read eoi\n";
        // With "++auto 0" the meter is made to talk only by this request. After a change of the
        // time-out from 1000 to 5000 ms it reads "++read_tmo_ms 3000\n++read eoi\n".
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
            // A wait of 0 ms returns false as soon as no more data is at hand, so the loop does
            // not block.
            while (socket_.waitForReadyRead(0))
                socket_.readAll();
        } else {
            port_.clear(QSerialPort::Input);
        }
        channel_.discard();
    }

    void clearDevice() override
    {
        // The result is not looked at; old input is dropped whether or not the clear went out.
        if (deviceOpen())
            channel_.write("++clr\n", config_.timeoutMs);
        discard();
    }

    void goToLocalAndClose() override
    {
        // Sent while the link is still up; closeDevice() then gives the bytes time to leave.
        if (deviceOpen())
            channel_.write("++loc\n", config_.timeoutMs);
        // Marks the close as wanted, so a later write fails instead of reconnecting.
        opened_ = false;
        closeDevice();
    }

    bool isOpen() const override { return opened_ && deviceOpen(); }

private:
    IoResult openDevice()
    {
        if (!tcp_) {
            if (config_.prologixDevice.isEmpty())
                return IoResult::failed(QStringLiteral("No serial device set for the GPIB controller"));
            // The USB controllers ignore the baud rate; the serial ones run at 115200.
            return SerialIo::openPort(port_, config_.prologixDevice, 115200);
        }
        socket_.connectToHost(config_.prologixHost, quint16(config_.prologixPort));
        if (!socket_.waitForConnected(config_.timeoutMs)) {
            // The reason is read before abort() resets the socket.
            const QString why = socket_.error() == QAbstractSocket::SocketTimeoutError
                                    ? QStringLiteral("no answer within %1 ms").arg(config_.timeoutMs)
                                    : socket_.errorString();
            socket_.abort();
            return IoResult::failed(QStringLiteral("Cannot reach the GPIB controller at %1:%2: %3")
                                        .arg(config_.prologixHost)
                                        .arg(config_.prologixPort)
                                        .arg(why));
        }
        // Turns off the gathering of small packets, which would hold back these short commands.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return IoResult::success();
    }

    void closeDevice()
    {
        channel_.discard();
        if (tcp_) {
            // Output still waiting, such as "++loc", gets up to the time-out to leave. The abort()
            // that follows closes the socket at once from any state, ready for another
            // connectToHost().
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

    // Kept within the 1 to 3000 ms that the controller's command accepts: a setting of 5000 gives
    // 3000, and 0 gives 1.
    int wantedTimeoutMs() const { return qBound(1, config_.timeoutMs, 3000); }

    QByteArray readTimeoutLine()
    {
        // Noted as the line is built, so read() adds the line again only when the wanted value
        // differs.
        controllerTimeoutMs_ = wantedTimeoutMs();
        return "++read_tmo_ms " + QByteArray::number(controllerTimeoutMs_) + '\n';
    }

    bool deviceOpen() const
    {
        return tcp_ ? socket_.state() == QAbstractSocket::ConnectedState : port_.isOpen();
    }

    QString failure() const
    {
        // An empty string means that the link itself is sound. afterIo() relies on this to tell a
        // broken link from other failures.
        if (tcp_) {
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return QStringLiteral("Connection to the GPIB controller lost: %1")
                    .arg(socket_.errorString());
            return {};
        }
        switch (port_.error()) {
        case QSerialPort::NoError:
        // A serial time-out says only that no data came in time, so it does not count as a broken
        // link.
        case QSerialPort::TimeoutError:
            return {};
        default:
            return port_.errorString();
        }
    }

    // A failure of the link itself closes it, so the next write reopens it.
    IoResult afterIo(IoResult result)
    {
        // A time-out leaves the link open. opened_ is not touched here, which is what lets write()
        // see that a reconnect is due.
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
            // The controller takes the byte after an escape (27) as plain data, so "A+1" goes out
            // as A, escape, +, 1.
            if (c == '\n' || c == '\r' || c == 27 || c == '+')
                out.append(char(27));
            out.append(c);
        }
        return out;
    }

    const IoConfig& config_;
    int address_;
    bool tcp_;
    // True from a successful open() until goToLocalAndClose(), even while the link is lost;
    // isOpen() therefore asks for the device's state as well.
    bool opened_ = false;
    int controllerTimeoutMs_ = 0;
    QSerialPort port_;
    QTcpSocket socket_;
    // Must stay declared after port_ and socket_: it is given a pointer to one of them, so it has
    // to be built after them and destroyed before them.
    LineChannel channel_;
};

// ---- the in-process virtual meter ----

class VirtualBackend final : public GpibIo::Backend {
public:
    // The meter is borrowed, not owned, and must outlive this backend.
    explicit VirtualBackend(VirtualMeter& meter)
        : meter_(&meter)
    {
    }

    IoResult open() override
    {
        pending_.reset();
        return IoResult::success();
    }

    IoResult write(const QByteArray& text) override
    {
        QByteArray command = text;
        while (command.endsWith('\n') || command.endsWith('\r'))
            command.chop(1);
        // The command runs at once and its reply waits here for read(). A reply not yet read is
        // replaced.
        pending_ = meter_->execute(command);
        return IoResult::success();
    }

    IoResult read() override
    {
        // Reports the time-out at once, without waiting: nothing can arrive later, as replies are
        // made during write().
        if (!pending_)
            return IoResult::timedOut(QStringLiteral("Time-out: no reply"));
        QByteArray reply = withOneTerminator(*pending_);
        pending_.reset();
        return IoResult::success(std::move(reply));
    }

    // An unread reply stays, as on the ib* route; clearDevice() drops it.
    void discard() override {}
    void clearDevice() override { pending_.reset(); }
    void goToLocalAndClose() override { pending_.reset(); }
    bool isOpen() const override { return true; }

private:
    VirtualMeter* meter_;
    std::optional<QByteArray> pending_;
};

} // namespace

GpibIo::GpibIo(const IoConfig& config, QObject* parent)
    : MeterIo(parent)
    , config_(config)
{
}

GpibIo::~GpibIo()
{
    // Ends the backend while the configuration and the virtual meter that it refers to still
    // exist.
    close();
}

IoResult GpibIo::configure()
{
    // The old route goes first, so a serial port or board is free to be opened again. It is gone
    // even if the address is then refused.
    close();
    // 31 is no device address: on the bus it forms the unlisten and untalk commands.
    if (primaryAddress_ < 0 || primaryAddress_ > 30)
        return IoResult::failed(addressError(primaryAddress_));
    switch (config_.gpibInterface) {
    case IoConfig::GpibInterface::LibGpib:
        backend_ = std::make_unique<LibGpibBackend>(config_, primaryAddress_);
        break;
    case IoConfig::GpibInterface::PrologixSerial:
        backend_ = std::make_unique<PrologixBackend>(config_, primaryAddress_, false);
        break;
    case IoConfig::GpibInterface::PrologixTcp:
        backend_ = std::make_unique<PrologixBackend>(config_, primaryAddress_, true);
        break;
    case IoConfig::GpibInterface::Virtual:
        // The meter lives as long as this object, so its state survives a new connection step
        // as a real meter's does.
        if (!virtualMeter_)
            virtualMeter_ = std::make_unique<VirtualMeter>(clock_);
        backend_ = std::make_unique<VirtualBackend>(*virtualMeter_);
        break;
    }
    IoResult opened = backend_->open();
    // A backend that failed to open is not kept, so isOpen() is false and the next write reports
    // that GPIB is not configured.
    if (!opened.ok())
        backend_.reset();
    return opened;
}

IoResult GpibIo::write(const QByteArray& text)
{
    if (!backend_)
        return IoResult::failed(QStringLiteral("GPIB not configured"));
    return backend_->write(text);
}

IoResult GpibIo::read()
{
    if (!backend_)
        return IoResult::failed(QStringLiteral("GPIB not configured"));
    return backend_->read();
}

void GpibIo::discardPendingInput()
{
    if (backend_)
        backend_->discard();
}

void GpibIo::clearDevice()
{
    if (backend_)
        backend_->clearDevice();
}

void GpibIo::close()
{
    // Without a backend this does nothing, so configure() and the destructor can call close() in
    // any state.
    if (backend_)
        backend_->goToLocalAndClose();
    backend_.reset();
}

bool GpibIo::isOpen() const
{
    return backend_ && backend_->isOpen();
}
