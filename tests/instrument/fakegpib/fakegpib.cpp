// A stand-in for the GPIB library: the ib* calls the driver uses, answered by the virtual meter at
// primary address 4 on board 0. Replies leave with EOI only (no line feed), as some meters send
// them. Test hooks: silence (reads time out, replies stay queued until a device clear) and a
// record of the calls.
#include "instrument/virtual/VirtualMeter.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstring>
#include <deque>
#include <memory>

namespace {

// The first four are bits of the status word and may be combined: a read that times out gives ERR
// | TIMO, 0xC000. The E... codes below are plain numbers, kept apart in Bus::err.
constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x0100;
constexpr int ENOL = 2;
constexpr int EARG = 4;
constexpr int EABO = 6;
constexpr int ENEB = 7;
constexpr int meterAddress = 4;

struct Bus {
    std::unique_ptr<VirtualMeter> meter = std::make_unique<VirtualMeter>(nullptr, 1);
    int pad = -1;
    bool online = false;
    bool silent = false;
    std::deque<QByteArray> output; // the meter's replies not yet read
    QByteArrayList calls;
    QByteArray callText;
    int sta = 0;
    int err = 0;
    long cnt = 0;
};

// One bus for the whole process, built on first use. The meter's state, queued replies and
// recorded calls therefore carry over from one connection to the next.
Bus& bus()
{
    static Bus instance;
    return instance;
}

// Ends a call as the library does: status, error and count are kept for the ThreadIb* functions,
// and the status is also the return value. The defaults reset error and count, so nothing stale
// remains from an earlier call.
int finish(int sta, int err = 0, long cnt = 0)
{
    bus().sta = sta;
    bus().err = err;
    bus().cnt = cnt;
    return sta;
}

// ibdev() hands out descriptor 1 only, and ibonl() with 0 makes it invalid until the next ibdev().
// Calls refused here are not recorded.
bool valid(int ud)
{
    return ud == 1 && bus().online;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ibdev(int board, int pad, int sad, int tmo, int eot, int eos)
{
    Q_UNUSED(sad);
    Q_UNUSED(tmo);
    Q_UNUSED(eot);
    Q_UNUSED(eos);
    bus().calls << "ibdev " + QByteArray::number(board) + ' ' + QByteArray::number(pad);
    if (board != 0) {
        finish(ERR, ENEB);
        return -1;
    }
    // Any address is accepted at this point; a wrong one shows up only at the first write, as
    // ENOL.
    bus().pad = pad;
    bus().online = true;
    finish(CMPL);
    return 1;
}

__attribute__((visibility("default"))) int ibwrt(int ud, const void* data, long count)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    QByteArray command(static_cast<const char*>(data), qsizetype(count));
    bus().calls << "ibwrt " + command;
    if (bus().pad != meterAddress)
        return finish(ERR, ENOL);
    // The meter gets the command without its line feeds, while the count reported is the caller's:
    // "*IDN?\n" runs as 5 bytes and returns 6.
    while (command.endsWith('\n'))
        command.chop(1);
    // A command without a reply queues nothing, so a read after it times out. Silence is not
    // looked at here: the command still runs and its reply waits in the queue.
    if (std::optional<QByteArray> reply = bus().meter->execute(command)) {
        QByteArray text = *reply;
        while (text.endsWith('\n'))
            text.chop(1);
        bus().output.push_back(text);
    }
    return finish(CMPL, 0, count);
}

__attribute__((visibility("default"))) int ibrd(int ud, void* data, long count)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    bus().calls << "ibrd";
    // The time-out is reported at once, without any waiting, so tests stay fast.
    if (bus().silent || bus().output.empty())
        return finish(ERR | TIMO, EABO);
    QByteArray& next = bus().output.front();
    const long n = qMin<long>(count, long(next.size()));
    std::memcpy(data, next.constData(), size_t(n));
    next.remove(0, qsizetype(n));
    // END marks the read that empties a reply. With a count of 4, a 7-byte reply comes as 4 bytes
    // without END, then 3 with it. The reference next is dead after pop_front(), so this is worked
    // out first.
    const bool last = next.isEmpty();
    if (last)
        bus().output.pop_front();
    return finish(CMPL | (last ? END : 0), 0, n);
}

__attribute__((visibility("default"))) int ibclr(int ud)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    bus().calls << "ibclr";
    // Only unread replies go; the meter's settings and the silence flag stay as they are.
    bus().output.clear();
    return finish(CMPL);
}

__attribute__((visibility("default"))) int ibloc(int ud)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    bus().calls << "ibloc";
    return finish(CMPL);
}

__attribute__((visibility("default"))) int ibonl(int ud, int value)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    bus().calls << "ibonl " + QByteArray::number(value);
    bus().online = value != 0;
    return finish(CMPL);
}

__attribute__((visibility("default"))) int ibtmo(int ud, int code)
{
    if (!valid(ud))
        return finish(ERR, EARG);
    bus().calls << "ibtmo " + QByteArray::number(code);
    return finish(CMPL);
}

__attribute__((visibility("default"))) int ThreadIbsta()
{
    return bus().sta;
}

__attribute__((visibility("default"))) int ThreadIberr()
{
    return bus().err;
}

__attribute__((visibility("default"))) long ThreadIbcntl()
{
    return bus().cnt;
}

// ---- test hooks ----

__attribute__((visibility("default"))) void fakegpib_set_silent(int on)
{
    bus().silent = on != 0;
}

// The calls so far, one per line; the record is then emptied.
__attribute__((visibility("default"))) const char* fakegpib_take_calls()
{
    // The joined text is held in the bus so that the returned pointer outlives this call; the next
    // call replaces it.
    bus().callText = bus().calls.join('\n');
    bus().calls.clear();
    return bus().callText.constData();
}

} // extern "C"
