/*
 * Talks to the meter through an ib* GPIB library that is loaded at run time, so nothing of it is
 * needed until open runs. open loads the library, stores its calls as function pointers and gets a
 * device descriptor; the other operations work on that descriptor and fail or do nothing while it
 * is negative. The status word of each read or write goes through outcome, which sorts it into
 * success, time-out or failure. read joins the pieces of a reply and normalises its end before
 * checking that it is text.
 */
#include "instrument/IoConfig.h"
#include "instrument/transport/GpibBackend.h"
#include "instrument/transport/LineChannel.h"

#include <QDeadlineTimer>
#include <QLibrary>

namespace {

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
    // In milliseconds, ascending, and the position matters: index plus one is the library's code.
    // For 2500 ms the first limit not below it is 3e3 at index 11, so the code is 12, a 3 s
    // time-out; 3001 ms already gives 13, which is 10 s. Zero or less gives code 1.
    static const double limits[] = {0.01, 0.03, 0.1, 0.3, 1,   3,   10,  30, 100,
                                    300,  1e3,  3e3, 1e4, 3e4, 1e5, 3e5, 1e6};
    for (int i = 0; i < int(std::size(limits)); ++i) {
        if (limits[i] >= ms)
            return i + 1;
    }
    // Anything longer than 1000 s gets the longest code there is.
    return 17;
}

QString errorName(int code)
{
    // Indexed by the iberr value itself, so the unused numbers need their placeholder entries to
    // keep the later names in place.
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

// A descriptor of 0 or more implies that load succeeded and the required calls are resolved, which
// is why the methods test only ud_ before calling through the pointers. serves is not overridden,
// so GpibIo::configure closes this backend and builds a new one each time.
class LibGpibBackend final : public GpibBackend {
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
        // No secondary address (0), EOI sent with the last byte of a write (1), and reads that end
        // at a line feed as well as at EOI.
        ud_ = dev_(config_.gpibBoard, address_, 0, ib::timeoutCode(config_.timeoutMs), 1, ib::REOS | '\n');
        if (ud_ < 0 || (status() & ib::ERR))
            return IoResult::failed(QStringLiteral("Cannot open GPIB board %1, address %2: %3")
                                        .arg(config_.gpibBoard)
                                        .arg(address_)
                                        .arg(ib::errorName(error())));
        // Remembers what the device was opened with, so followTimeout calls the library only after
        // a change.
        timeoutMs_ = config_.timeoutMs;
        return IoResult::success();
    }

    IoResult write(const QByteArray& text) override
    {
        if (ud_ < 0)
            return IoResult::failed(QStringLiteral("GPIB device not open"));
        // Must come before the transfer, because the time-out is a setting of the descriptor and
        // not an argument of the call.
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
            // Up to 64 pieces of 512 bytes, 32768 in all, so a device that never ends its reply
            // cannot hold the loop forever. A 700-byte reply takes two rounds: 512 bytes without
            // END, then 188 with it.
            const int sta = rd_(ud_, buffer, long(sizeof buffer));
            IoResult result = outcome(sta, QStringLiteral("read"));
            if (!result.ok())
                return result;
            // The count belongs to the latest ib* call, so it is fetched before any other one is
            // made.
            const long got = count();
            // The bound keeps append inside the buffer whatever count the library reports.
            reply.append(buffer, qsizetype(qBound(0L, got, long(sizeof buffer))));
            if ((sta & ib::END) || reply.endsWith('\n') || got < long(sizeof buffer))
                break;
        }
        if (reply.isEmpty())
            return IoResult::failed(QStringLiteral("Empty reply"));
        // Terminator first, check second: a CR before the line feed is trimmed here, while
        // isPlainReply would reject it as a control byte.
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

    void goToLocal() override
    {
        if (ud_ >= 0)
            loc_(ud_);
    }

    // Can be called repeatedly: GpibIo::close calls it and the destructor calls it again, which
    // then finds ud_ at -1 and returns.
    void goToLocalAndClose() override
    {
        if (ud_ < 0)
            return;
        // Local has to come first, since taking the descriptor offline with ibonl 0 ends its use.
        loc_(ud_);
        onl_(ud_, 0);
        ud_ = -1;
    }

    bool isOpen() const override { return ud_ >= 0; }

private:
    IoResult load()
    {
        // dev_ doubles as the mark of a completed load, so a second open reuses the resolved
        // calls.
        if (dev_)
            return IoResult::success();
        QStringList candidates;
        // A library named in the settings is the only one tried; the usual names are not a
        // fallback for it.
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
        // The per-thread status functions are preferred, as another thread's call cannot change
        // their values. A library without them is read through its global variables instead, each
        // of the three decided separately.
        staFn_ = resolve<ib::StatusFn>("ThreadIbsta");
        errFn_ = resolve<ib::StatusFn>("ThreadIberr");
        cntFn_ = resolve<ib::CountFn>("ThreadIbcntl");
        if (!staFn_)
            staVar_ = reinterpret_cast<const volatile int*>(library_.resolve("ibsta"));
        if (!errFn_)
            errVar_ = reinterpret_cast<const volatile int*>(library_.resolve("iberr"));
        if (!cntFn_)
            cntVar_ = reinterpret_cast<const volatile long*>(library_.resolve("ibcntl"));
        // ibtmo is left out of this test on purpose: without it the device keeps the time-out it
        // was opened with. Status, error and count each need either the function or the variable.
        if (!dev_ || !wrt_ || !rd_ || !clr_ || !loc_ || !onl_ || (!staFn_ && !staVar_) ||
            (!errFn_ && !errVar_) || (!cntFn_ && !cntVar_)) {
            // Clearing the mark makes a later load start over instead of reporting success with
            // calls missing.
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
        // load guarantees that one of the two sources exists; the variables are volatile because
        // the library changes them behind the compiler's back.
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

    // Turns a status word into a result. It must run directly after the transfer, because error()
    // reports on the latest ib* call.
    IoResult outcome(int sta, const QString& what)
    {
        // Tested before ERR because a timed-out call can set both bits, as in 0xC000, and should
        // count as a time-out and not as a failure.
        if (sta & ib::TIMO)
            return IoResult::timedOut(
                QStringLiteral("Time-out: GPIB %1 not done within %2 ms").arg(what).arg(config_.timeoutMs));
        if (sta & ib::ERR) {
            const int code = error();
            // An abort that came without the TIMO bit is still reported as a time-out.
            if (code == ib::EABO)
                return IoResult::timedOut(
                    QStringLiteral("Time-out: GPIB %1 aborted (%2)").arg(what, ib::errorName(code)));
            return IoResult::failed(QStringLiteral("GPIB %1 failed: %2").arg(what, ib::errorName(code)));
        }
        return IoResult::success();
    }

    // A reference, so changed settings are seen while the device is open; the settings object must
    // outlive this backend.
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
    const volatile int* staVar_ = nullptr;
    const volatile int* errVar_ = nullptr;
    const volatile long* cntVar_ = nullptr;
};

} // namespace

std::unique_ptr<GpibBackend> makeLibGpibBackend(const IoConfig& config, int address)
{
    return std::make_unique<LibGpibBackend>(config, address);
}
