/*
 * Simulates a multimeter that answers text commands. The constructor fills a table of handlers,
 * and each command runs one that changes the shared measuring, math and register state or formats
 * a reply from it. Readings are computed on demand from clock and seed: signal, range and
 * overload, then dBm and relative, then hold, maximum or minimum. A command that fails puts an
 * error in the queue and sets an event status bit. The dialect decides the number format, the line
 * ending and which commands are known.
 */
#include "instrument/virtual/VirtualMeter.h"

#include "common/Clock.h"
#include "common/TextRules.h"
#include "instrument/virtual/ScpiDispatcher.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

namespace {

// The numeric values index the tables in info() and confText() and choose the noise channel in
// signal(), so a new function needs a row at the same place in each table.
enum class Function { DCV, ACV, ACDCV, Ripple, DCA, ACA, ACDCA, Ohm, Cap, Diode, Cont };

// Bits of the questionable-status register.
enum QuesBit : int {
    QuesVoltageOverload = 1 << 0,
    QuesCurrentOverload = 1 << 1,
    QuesFrequencyNull = 1 << 5,
    QuesOhmOverload = 1 << 9,
    QuesCapacitanceOverload = 1 << 10,
    QuesLimitFailLow = 1 << 11,
    QuesLimitFailHigh = 1 << 12,
};

// Bits of the standard event status register.
enum EsrBit : int { EsrOpc = 1 << 0, EsrExe = 1 << 4, EsrCme = 1 << 5, EsrPon = 1 << 7 };

// Bits of the math-mode register.
enum ModeBit : int {
    ModeMin = 1 << 0,
    ModeMax = 1 << 1,
    ModeHold = 1 << 2,
    ModeAutoHold = 1 << 3,
    ModeDbm = 1 << 4,
    ModeRel = 1 << 5,
    ModeComp = 1 << 6,
};

// Each range table must be in ascending order: rangeFor() and configure() take the first range
// that fits, and the last entry serves as the top range.
constexpr double voltRanges[] = {0.5, 5, 50, 500, 1200};
constexpr double currRanges[] = {0.5, 5, 50, 500, 2000, 20000};
constexpr double ohmRanges[] = {0.5, 5, 50, 500, 5000, 20000};
constexpr double capRanges[] = {5, 50, 500, 5000, 50000};
constexpr double diodeRanges[] = {5};
constexpr double contRanges[] = {0.5};

// What the probes of each function see: a typical signal in the driver's units (V, mA, kohm, nF),
// and for the two functions that can show frequency, that frequency in kHz.
struct FunctionInfo {
    const char* code;
    const char* codeWithFrequency; // nullptr: no secondary frequency reading
    double typical;
    double frequencyKHz;
    std::span<const double> ranges;
    // Diode shares the voltage bit and continuity the ohm bit, since neither has an overload bit
    // of its own.
    int overloadBit;
    bool voltage; // dBm applies
};

const FunctionInfo& info(Function f)
{
    // Rows follow the order of Function. Each typical value stays below its top range even at full
    // drift, about 1.5 percent, so an overload needs a fixed range that is too small.
    static const FunctionInfo table[] = {
        {"DCV", nullptr, 1.5, 0, voltRanges, QuesVoltageOverload, true},
        {"ACV", "Hz+ACV", 230.0, 0.05, voltRanges, QuesVoltageOverload, true},
        {"AC+DCV", nullptr, 12.6, 0, voltRanges, QuesVoltageOverload, true},
        {"RIPPLE", nullptr, 0.085, 0, voltRanges, QuesVoltageOverload, true},
        {"DCA", nullptr, 12.5, 0, currRanges, QuesCurrentOverload, false},
        {"ACA", "Hz+ACA", 3.2, 1.0, currRanges, QuesCurrentOverload, false},
        {"AC+DCA", nullptr, 4.8, 0, currRanges, QuesCurrentOverload, false},
        {"OHM", nullptr, 4.7, 0, ohmRanges, QuesOhmOverload, false},
        {"CAPACITANCE", nullptr, 100.0, 0, capRanges, QuesCapacitanceOverload, false},
        {"DIODE", nullptr, 0.62, 0, diodeRanges, QuesVoltageOverload, false},
        {"CONT", nullptr, 0.012, 0, contRanges, QuesOhmOverload, false},
    };
    return table[int(f)];
}

std::uint64_t splitmix(std::uint64_t x)
{
    // This is the SplitMix64 step. It relies on unsigned 64-bit arithmetic wrapping around, so the
    // type must not become signed.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in [-1, 1), a pure function of its inputs.
double hashNoise(std::uint64_t seed, std::uint64_t a, std::uint64_t b)
{
    // The inputs are hashed one inside the other, so a and b have different roles and are not
    // simply mixed by one xor.
    const std::uint64_t h = splitmix(seed ^ splitmix(a ^ splitmix(b)));
    // The shift keeps 53 bits, which a double holds exactly. Scaling gives [0, 1), then [-1, 1): a
    // shifted value of 2^52 becomes 0.5 and then 0.
    return double(h >> 11) * 0x1.0p-53 * 2.0 - 1.0;
}

// Digits after the point on a 50,000-count display for the given range.
int decimalsFor(double range)
{
    // Range 0.5 has a logarithm of about -0.3, floored to -1, which gives 5 decimals; 5 gives 4,
    // 500 gives 2 and 1200 gives 1. The lower bound of 0 matters for ranges of 100000 and up.
    return std::max(0, 4 - int(std::floor(std::log10(range))));
}

using MeterError = ScpiError;
constexpr MeterError errDataType{-104, "Data type error"};
constexpr MeterError errParameterNotAllowed{-108, "Parameter not allowed"};
constexpr MeterError errMissingParameter{-109, "Missing parameter"};
constexpr MeterError errSettingsConflict{-221, "Settings conflict"};
constexpr MeterError errDataOutOfRange{-222, "Data out of range"};
constexpr MeterError errQueueOverflow{-350, "Queue overflow"};

constexpr std::size_t errorQueueSize = 10;

QByteArray plainNumber(double value)
{
    return TextRules::generalNumber(value).toLatin1();
}

} // namespace

// The registered handlers capture this, so a State must stay at one address: handlers in a copy
// would still act on the original.
struct VirtualMeter::State {
    using Reply = std::optional<QByteArray>;
    // A handler gets the argument text (trimmed, possibly empty) and reports a failure by
    // returning the error; a query handler fills the reply.
    using Handler = ScpiDispatcher::Handler;

    struct Reading {
        double primary = 0;
        bool overload = false;
        // Used by the native number format only; the scpi dialect sends a fixed count of digits.
        int decimals = 4;
    };

    // A clock passed in is not owned and must outlive the meter. Otherwise this points to the one
    // in ownClock.
    const Clock* clock = nullptr;
    std::unique_ptr<SystemClock> ownClock;
    Dialect dialect = Dialect::Native;
    QByteArray identity;
    std::uint64_t seed = 1;
    double phase1 = 0, phase2 = 0;
    ScpiDispatcher commands;

    // Measurement setup.
    Function function = Function::DCV;
    bool autoRange = true;
    // Takes effect only while autoRange is off.
    double fixedRange = 5;
    // May be true only for a function whose codeWithFrequency is set. Each change of function
    // clears it, so the FUNCtion query never builds its text from a null pointer.
    bool frequencyShown = false;

    // Math.
    enum class Capture { None, Hold, AutoHold, Max, Min } capture = Capture::None;
    // Has a meaning only while capture is not None; entering a capture mode fills it from a fresh
    // measurement.
    double captured = 0;
    bool relOn = false;
    double relRef = 0;
    bool dbmOn = false;
    // Its setter accepts nothing below 1, because measure() divides by it.
    int dbmRef = 600;
    bool limitOn = false;
    double limitLow = 0;
    double limitHigh = 10;

    // Registers.
    int esr = EsrPon;
    int ese = 0;
    int sre = 0;
    std::optional<Reading> fetched; // the reading INIT took, for FETC?
    // Bits gather here with each display() and stay after their cause has gone, until the event
    // query, "*CLS" or a power cycle clears them.
    int quesEvent = 0;
    std::deque<MeterError> errors;

    State(const Clock* c, unsigned s)
        : clock(c)
        , seed(s)
    {
        if (!clock) {
            ownClock = std::make_unique<SystemClock>();
            clock = ownClock.get();
        }
        // hashNoise() plus 1 lies in [0, 2), so each phase lies in [0, 2 pi). The phases depend on
        // the seed alone, which makes a run repeatable with the same seed and clock times.
        phase1 = (hashNoise(seed, 1, 0) + 1.0) * std::numbers::pi;
        phase2 = (hashNoise(seed, 2, 0) + 1.0) * std::numbers::pi;
        buildCommands();
    }

    double now() const { return clock->monotonicSeconds(); }

    // Restores the measuring and math setup only. Status registers, queued errors and the fetched
    // reading survive, which separates this from powerCycle().
    void preset()
    {
        function = Function::DCV;
        autoRange = true;
        fixedRange = 5;
        frequencyShown = false;
        capture = Capture::None;
        relOn = false;
        relRef = 0;
        dbmOn = false;
        dbmRef = 600;
        limitOn = false;
        limitLow = 0;
        limitHigh = 10;
    }

    // ---- reply formatting of the dialect ----

    QByteArray number(double value) const
    {
        if (dialect == Dialect::Native)
            return plainNumber(value);
        // The scpi form has eight decimals and a sign on positive values too: 1.5 becomes
        // "+1.50000000E+00".
        const QByteArray text = QByteArray::number(value, 'E', 8);
        return value < 0 ? text : '+' + text;
    }

    QByteArray integer(int value) const
    {
        // A negative value brings its own sign, so only zero and positive values get a plus in the
        // scpi dialect: 0 becomes "+0", while -113 stays as it is.
        if (dialect == Dialect::Native || value < 0)
            return QByteArray::number(value);
        return '+' + QByteArray::number(value);
    }

    // IEEE 488.2 gives booleans as 1 and 0; generic clients read nothing else.
    QByteArray flag(bool on) const
    {
        if (dialect == Dialect::Scpi)
            return on ? "1" : "0";
        return integer(on ? 1 : 0);
    }

    // Dialect, identity, seed and clock are kept: the meter comes back as the same instrument, and
    // its signal goes on with the clock instead of starting over.
    void powerCycle()
    {
        preset();
        captured = 0;
        esr = EsrPon;
        ese = 0;
        sre = 0;
        fetched.reset();
        quesEvent = 0;
        errors.clear();
    }

    void pushError(MeterError e)
    {
        // Codes from -200 down set the execution error bit, the others the command error bit: -222
        // adds 16 and -113 adds 32. This comes before the queue check, so an error that finds the
        // queue full still shows in the register.
        esr |= e.code <= -200 ? EsrExe : EsrCme;
        if (errors.size() >= errorQueueSize) {
            // The oldest nine errors stay and the newest entry turns into the overflow mark.
            // Further errors write the same mark again, so the queue never grows past ten.
            errors.back() = errQueueOverflow;
            return;
        }
        errors.push_back(e);
    }

    // Slow drift (minutes) plus a little noise that changes ten times a second.
    double drift(double base, double t, std::uint64_t channel) const
    {
        // The two waves have periods of 600 s and 83 s and add at most 1.4 percent; with the
        // noise, a base of 1.5 stays within about 0.022 of it.
        const double slow = 0.01 * std::sin(2 * std::numbers::pi * t / 600.0 + phase1) +
                            0.004 * std::sin(2 * std::numbers::pi * t / 83.0 + phase2);
        // The floor numbers the tenth of a second, so t = 12.34 falls in slot 123 and every call
        // in that slot sees the same noise. The slot is cast to an unsigned type, so t must not be
        // negative.
        const double noise = 0.0008 * hashNoise(seed, std::uint64_t(std::floor(t * 10.0)), channel);
        return base * (1.0 + slow + noise);
    }

    // The offset gives the functions noise channels 16 to 26, apart from channel 64 of
    // frequency().
    double signal(double t) const { return drift(info(function).typical, t, std::uint64_t(function) + 16); }

    double frequency(double t) const
    {
        // Mains and oscillator frequencies hold far steadier than amplitudes.
        const double slow = 0.0002 * std::sin(2 * std::numbers::pi * t / 300.0 + phase2);
        const double noise = 0.00005 * hashNoise(seed, std::uint64_t(std::floor(t * 10.0)), 64);
        return info(function).frequencyKHz * (1.0 + slow + noise);
    }

    double rangeFor(double value) const
    {
        if (!autoRange)
            return fixedRange;
        // Takes the smallest range that holds the magnitude: 230 gives 500, and 12.6 gives 50. A
        // value beyond them all gets the top range, where measure() finds the overload.
        const auto ranges = info(function).ranges;
        for (double r : ranges) {
            if (std::abs(value) <= r)
                return r;
        }
        return ranges.back();
    }

    double rangeInEffect() const { return rangeFor(signal(now())); }

    // The measured value before hold, maximum and minimum; overload passes through the math.
    Reading measure(double t) const
    {
        // Range and overload go by the raw signal, not by the math result: a relative reading near
        // zero can belong to a large input.
        const double raw = signal(t);
        const double range = rangeFor(raw);
        Reading r;
        r.decimals = decimalsFor(range);
        if (std::abs(raw) > range) {
            // Returns before the math, so no reference is subtracted from overloadValue. display()
            // recognises an overload by comparing with that value and would miss a shifted one.
            r.overload = true;
            r.primary = overloadValue;
            return r;
        }
        double v = raw;
        if (dbmOn && info(function).voltage) {
            // Power in the reference resistance against 1 mW: 1.5 V across 600 ohm gives 2.25 /
            // 600 / 0.001 = 3.75, about 5.74 dBm. The floor of 1e-20 keeps the logarithm finite
            // for a zero signal.
            v = 10.0 * std::log10(std::max(raw * raw, 1e-20) / double(dbmRef) / 0.001);
            r.decimals = 2;
        }
        // Relative follows dBm, so with both on the reference counts in dBm.
        if (relOn)
            v -= relRef;
        r.primary = v;
        return r;
    }

    // The reading the display shows now; it advances the captured hold, maximum or minimum.
    Reading display()
    {
        // Measures in hold as well, because the decimals still follow the range now in effect;
        // only the value is replaced.
        Reading r = measure(now());
        switch (capture) {
        case Capture::None:
            break;
        case Capture::Hold:
            r.primary = captured;
            break;
        case Capture::AutoHold:
            // A new steady value replaces the held one once it moves away by more than half a percent.
            if (std::abs(r.primary - captured) > 0.005 * std::max(std::abs(captured), 1e-9))
                captured = r.primary;
            r.primary = captured;
            break;
        case Capture::Max:
            // An overload met during maximum capture becomes the captured value and is reported
            // until the capture ends or restarts.
            captured = std::max(captured, r.primary);
            r.primary = captured;
            break;
        case Capture::Min:
            captured = std::min(captured, r.primary);
            r.primary = captured;
            break;
        }
        // Decided again from the value shown: a captured overload still reads as one after the
        // signal has come back, and a normal held value hides an overload present now.
        r.overload = r.primary >= overloadValue;
        quesEvent |= questionable(r);
        return r;
    }

    // Gives 0 below the lower limit, 1 within and 2 above; a reading equal to a limit is within.
    // With limits 0 and 10, a reading of 12.5 gives 2. Should the limits cross, the lower one is
    // tested first and decides.
    int limitResult(const Reading& r) const
    {
        if (r.primary < limitLow)
            return 0;
        if (r.primary > limitHigh)
            return 2;
        return 1;
    }

    int questionable(const Reading& r) const
    {
        int bits = 0;
        if (r.overload)
            bits |= info(function).overloadBit;
        // limitResult() does not look at limitOn, so the switch is tested here. Overload and limit
        // bits can be set together.
        if (limitOn) {
            const int result = limitResult(r);
            if (result == 0)
                bits |= QuesLimitFailLow;
            else if (result == 2)
                bits |= QuesLimitFailHigh;
        }
        return bits;
    }

    QByteArray format(const Reading& r) const
    {
        // The native dialect sends a fixed text for an overload, the scpi dialect a number, so a
        // client there can parse every reading the same way.
        if (r.overload)
            return dialect == Dialect::Native ? QByteArray(overloadText) : number(overloadValue);
        if (dialect == Dialect::Scpi)
            return number(r.primary);
        // The decimals come from the range, not the value: exactly 1.5 on the 5 V range is sent as
        // "1.5000".
        return QByteArray::number(r.primary, 'f', r.decimals);
    }

    QByteArray secondary() const
    {
        const double f = frequency(now());
        if (dialect == Dialect::Scpi)
            return number(f);
        // The decimals follow the frequency itself: 0.05 has a logarithm of about -1.3, floored to
        // -2, so six decimals are sent. A value just under 1 gets five, one from 1 up gets four.
        // The logarithm needs a frequency above zero, as ACV and ACA have.
        return QByteArray::number(f, 'f', std::max(0, 4 - int(std::floor(std::log10(f)))));
    }

    // Capture holds one mode at a time, so at most one of its four bits is set; dBm, relative and
    // the limit test add theirs. Maximum with relative gives 2 + 32 = 34.
    int modeRegister() const
    {
        int bits = 0;
        switch (capture) {
        case Capture::None:
            break;
        case Capture::Hold:
            bits |= ModeHold;
            break;
        case Capture::AutoHold:
            bits |= ModeAutoHold;
            break;
        case Capture::Max:
            bits |= ModeMax;
            break;
        case Capture::Min:
            bits |= ModeMin;
            break;
        }
        if (dbmOn)
            bits |= ModeDbm;
        if (relOn)
            bits |= ModeRel;
        if (limitOn)
            bits |= ModeComp;
        return bits;
    }

    // Built from the present state at each call, so reading it clears nothing. An unread error
    // -222 with bit 4 enabled in ese gives 4 + 32 = 36.
    int statusByte() const
    {
        int stb = 0;
        if (!errors.empty())
            stb |= 1 << 2;
        if (quesEvent)
            stb |= 1 << 3;
        if (esr & ese)
            stb |= 1 << 5;
        return stb;
    }

    // --- argument parsing -------------------------------------------------------------------

    static std::optional<MeterError> parseNumber(QByteArrayView args, double& out)
    {
        // An absent argument and one that is no number get different codes, -109 and -104. On
        // either, out keeps its former value.
        if (args.isEmpty())
            return errMissingParameter;
        const QString text = QString::fromLatin1(args);
        if (!TextRules::isNumber(text))
            return errDataType;
        out = TextRules::numericValue(text);
        return std::nullopt;
    }

    static std::optional<MeterError> parseBool(QByteArrayView args, bool& out)
    {
        // The words are tried first, in any case; anything else must be a number equal to 0 or 1,
        // so "2" gives -222. A failure leaves out unchanged.
        const QByteArray upper = args.toByteArray().toUpper();
        if (upper == "ON" || upper == "OFF") {
            out = upper == "ON";
            return std::nullopt;
        }
        double v = 0;
        if (auto e = parseNumber(args, v))
            return e;
        if (v != 0 && v != 1)
            return errDataOutOfRange;
        out = v == 1;
        return std::nullopt;
    }

    static std::optional<MeterError> noArgs(QByteArrayView args)
    {
        if (!args.isEmpty())
            return errParameterNotAllowed;
        return std::nullopt;
    }

    // --- commands ---------------------------------------------------------------------------

    void add(const char* pattern, Handler set, Handler query = {})
    {
        commands.add(pattern, std::move(set), std::move(query));
    }

    // ":CONF:..." with a range argument; empty or 0 means auto.
    Handler configure(Function f)
    {
        return [this, f](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            // The range is checked in full before any member changes, so a refused command leaves
            // the former function and range in force.
            double range = 0;
            if (!args.isEmpty()) {
                if (auto e = parseNumber(args, range))
                    return e;
            }
            const auto ranges = info(f).ranges;
            double chosen = 0;
            if (range != 0) {
                // Picks the smallest range that holds the request: 10 V gives 50, and 1300 V fits
                // none. The small factor lets a request just above a range through rounding still
                // match it. A negative request would match the first range, hence the separate
                // test for it.
                const auto it = std::find_if(ranges.begin(), ranges.end(),
                                             [range](double r) { return range <= r * (1 + 1e-9); });
                if (range < 0 || it == ranges.end())
                    return errDataOutOfRange;
                chosen = *it;
            }
            function = f;
            frequencyShown = false;
            // No table contains 0, so a chosen range of 0 can only mean auto.
            autoRange = chosen == 0;
            fixedRange = chosen == 0 ? ranges.back() : chosen;
            // A captured value belongs to the former function and its unit, so it must not carry
            // over.
            capture = Capture::None;
            // dBm is a level of a voltage: a new function starts without it, as on the front panel.
            dbmOn = false;
            return std::nullopt;
        };
    }

    // A function without ranges of its own: any argument is accepted and ignored.
    Handler configureFixed(Function f)
    {
        return [this, f](QByteArrayView, QByteArray&) -> std::optional<MeterError> {
            function = f;
            frequencyShown = false;
            // Diode and continuity have one range each, so auto always settles on it, and a larger
            // signal is an overload.
            autoRange = true;
            fixedRange = info(f).ranges.back();
            capture = Capture::None;
            dbmOn = false;
            return std::nullopt;
        };
    }

    // The pointer to member lets one factory serve several switches. Parsing goes into a local
    // first, so a bad argument leaves the member as it was.
    Handler boolSetting(bool State::*member)
    {
        return [this, member](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            bool on = false;
            if (auto e = parseBool(args, on))
                return e;
            this->*member = on;
            return std::nullopt;
        };
    }

    Handler boolQuery(bool State::*member)
    {
        return [this, member](QByteArrayView args, QByteArray& reply) -> std::optional<MeterError> {
            if (auto e = noArgs(args))
                return e;
            reply = flag(this->*member);
            return std::nullopt;
        };
    }

    Handler numberSetting(double State::*member)
    {
        return [this, member](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            double v = 0;
            if (auto e = parseNumber(args, v))
                return e;
            this->*member = v;
            return std::nullopt;
        };
    }

    Handler numberQuery(double State::*member)
    {
        return [this, member](QByteArrayView args, QByteArray& reply) -> std::optional<MeterError> {
            if (auto e = noArgs(args))
                return e;
            reply = number(this->*member);
            return std::nullopt;
        };
    }

    Handler plainQuery(std::function<QByteArray()> answer)
    {
        return [answer = std::move(answer)](QByteArrayView args,
                                            QByteArray& reply) -> std::optional<MeterError> {
            // Arguments are refused before answer runs. This matters for queries that change
            // state: a malformed one neither clears a register nor takes an error off the queue.
            if (auto e = noArgs(args))
                return e;
            reply = answer();
            return std::nullopt;
        };
    }

    Handler plainAction(std::function<void()> action)
    {
        return [action = std::move(action)](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            // As in plainQuery(), an unwanted argument stops the command before the action has any
            // effect.
            if (auto e = noArgs(args))
                return e;
            action();
            return std::nullopt;
        };
    }

    // Maximum or minimum capture on or off; the two exclude each other and the holds, as on the
    // meter's front panel.
    Handler captureSetting(Capture mode)
    {
        return [this, mode](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            bool on = false;
            if (auto e = parseBool(args, on))
                return e;
            if (on) {
                // Switching on a mode that is already on keeps the extreme found so far; a new
                // mode starts from the present reading.
                if (capture != mode) {
                    const Reading r = measure(now());
                    capture = mode;
                    captured = r.primary;
                }
            } else if (capture == mode) {
                // Off ends this mode only: switching maximum off while minimum is running changes
                // nothing.
                capture = Capture::None;
            }
            return std::nullopt;
        };
    }

    // A command of the scpi dialect only: the native meter does not know it.
    Handler scpiOnly(Handler handler)
    {
        return [this, handler = std::move(handler)](QByteArrayView args,
                                                    QByteArray& reply) -> std::optional<MeterError> {
            // Tested each time the command runs, not when it is registered, so setDialect() takes
            // effect at once without rebuilding the table.
            if (dialect == Dialect::Native)
                return ScpiDispatcher::undefinedHeader;
            return handler(args, reply);
        };
    }

    // The function and range as generic SCPI meters report them ("VOLT +5.000000E+00,+1.000000E-04"):
    // the range and resolution in base units (A, ohm, F), as those meters count them.
    QByteArray confText() const
    {
        static const char* const names[] = {"VOLT", "VOLT:AC", "VOLT:ACDC", "VOLT:RIP",
                                            "CURR", "CURR:AC", "CURR:ACDC", "RES",
                                            "CAP",  "DIOD",    "CONT"};
        // Factors from driver units to base units, in the order of Function: mA to A, kohm to ohm,
        // nF to F.
        static const double toBase[] = {1, 1, 1, 1, 1e-3, 1e-3, 1e-3, 1e3, 1e-9, 1, 1e3};
        const double range = rangeInEffect() * toBase[int(function)];
        auto common = [](double v) {
            const QByteArray text = QByteArray::number(v, 'E', 6);
            return v < 0 ? text : '+' + text;
        };
        // The resolution is one count in 50,000. The 5 kohm range is 5000 ohm with a step of 0.1,
        // sent as "RES +5.000000E+03,+1.000000E-01" within quotes.
        return '"' + QByteArray(names[int(function)]) + ' ' + common(range) + ',' + common(range / 50000.0) +
               '"';
    }

    Handler measureQuery(Function f)
    {
        return scpiOnly([this, f](QByteArrayView args, QByteArray& reply) -> std::optional<MeterError> {
            QByteArray ignored;
            // Configures the function as CONFigure would, and that setup remains after the query.
            // A refused range returns before display(), so no reading is taken. Configuring also
            // ends any capture, so the reply is a fresh value.
            if (auto e = (f == Function::Diode || f == Function::Cont ? configureFixed(f)
                                                                      : configure(f))(args, ignored))
                return e;
            reply = format(display());
            return std::nullopt;
        });
    }

    void addScpiCommon()
    {
        // The empty set handler makes the form without "?" an undefined header.
        add("CONFigure", {},
            scpiOnly([this](QByteArrayView args, QByteArray& reply) -> std::optional<MeterError> {
                if (auto e = noArgs(args))
                    return e;
                reply = confText();
                return std::nullopt;
            }));
        // The short headers need entries of their own, because dispatch() compares only headers
        // with the same number of nodes.
        add("CONFigure:VOLTage", scpiOnly(configure(Function::DCV)));
        add("CONFigure:CURRent", scpiOnly(configure(Function::DCA)));
        // No test is run; 0 is the IEEE 488.2 answer for a self-test that passed.
        add("*TST", {}, scpiOnly(plainQuery([] { return QByteArray("0"); })));
        // Each command has finished before execute() returns, so there is nothing to wait for, nor
        // for ABORt to stop.
        add("*WAI", scpiOnly(plainAction([] {})));
        add("ABORt", scpiOnly(plainAction([] {})));
        // Goes through display(), so it advances a running capture and gathers status bits. A
        // later FETCh only formats the stored reading again.
        add("INITiate", scpiOnly(plainAction([this] { fetched = display(); })));
        add("FETCh", {}, scpiOnly(plainQuery([this] {
                // Without an INITiate the first fetch takes the reading itself and keeps it, so
                // repeated fetches return the same value until the next INITiate or power cycle.
                if (!fetched)
                    fetched = display();
                return format(*fetched);
            })));
        const struct {
            const char* pattern;
            Function f;
        } measures[] = {
            {"MEASure:VOLTage", Function::DCV},    {"MEASure:VOLTage:DC", Function::DCV},
            {"MEASure:VOLTage:AC", Function::ACV}, {"MEASure:VOLTage:ACDC", Function::ACDCV},
            {"MEASure:CURRent", Function::DCA},    {"MEASure:CURRent:DC", Function::DCA},
            {"MEASure:CURRent:AC", Function::ACA}, {"MEASure:CURRent:ACDC", Function::ACDCA},
            {"MEASure:RESistance", Function::Ohm}, {"MEASure:CAPacitance", Function::Cap},
            {"MEASure:DIODe", Function::Diode},    {"MEASure:CONTinuity", Function::Cont},
        };
        // The table is local, but its patterns are string literals, so the views the dispatcher
        // keeps into them stay valid.
        for (const auto& m : measures)
            add(m.pattern, {}, measureQuery(m.f));
    }

    // The first matching entry wins in dispatch(), so a pattern added later that matches the same
    // header would never be reached.
    void buildCommands()
    {
        add("CONFigure:VOLTage:DC", configure(Function::DCV));
        add("CONFigure:VOLTage:AC", configure(Function::ACV));
        add("CONFigure:VOLTage:ACDC", configure(Function::ACDCV));
        add("CONFigure:VOLTage:DCAC", configure(Function::ACDCV));
        add("CONFigure:VOLTage:RIPple", configure(Function::Ripple));
        add("CONFigure:CURRent:DC", configure(Function::DCA));
        add("CONFigure:CURRent:AC", configure(Function::ACA));
        add("CONFigure:CURRent:ACDC", configure(Function::ACDCA));
        add("CONFigure:CURRent:DCAC", configure(Function::ACDCA));
        add("CONFigure:RESistance", configure(Function::Ohm));
        add("CONFigure:CAPacitance", configure(Function::Cap));
        add("CONFigure:DIODe", configureFixed(Function::Diode));
        add("CONFigure:CONTinuity", [this](QByteArrayView args, QByteArray& reply) {
            // Continuity refuses any argument, unlike diode, so the check must come before
            // configureFixed(), which would ignore one.
            if (auto e = noArgs(args))
                return e;
            return configureFixed(Function::Cont)(args, reply);
        });
        add(
            "CONFigure:AUTO",
            [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                bool on = false;
                if (auto e = parseBool(args, on))
                    return e;
                // Must come before autoRange changes, because rangeInEffect() depends on it. At
                // 230 V this freezes the 500 V range; a second "OFF" leaves the frozen range
                // alone.
                if (!on && autoRange)
                    fixedRange = rangeInEffect(); // auto off keeps the range it had chosen
                autoRange = on;
                return std::nullopt;
            },
            boolQuery(&State::autoRange));
        add("CONFigure:RANGe", {}, plainQuery([this] { return number(rangeInEffect()); }));
        add("CONFigure:MODe", {}, plainQuery([this] { return integer(modeRegister()); }));
        add("CONFigure:FUNCtion", {}, plainQuery([this] {
                return QByteArray(frequencyShown ? info(function).codeWithFrequency : info(function).code);
            }));
        add("CONFigure:SFR", [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
            if (auto e = noArgs(args))
                return e;
            // Only ACV and ACA have a frequency code. Refusing the others with -221 keeps
            // frequencyShown false where that code is null.
            if (!info(function).codeWithFrequency)
                return errSettingsConflict;
            frequencyShown = true;
            return std::nullopt;
        });

        add("READ", {}, plainQuery([this] {
                const QByteArray primary = format(display());
                // The frequency comes first, in the same order as in the function code "Hz+ACV".
                return frequencyShown ? secondary() + ',' + primary : primary;
            }));
        add("VALue", {}, plainQuery([this] { return format(display()); }));

        add(
            "CALCulate:HOLD",
            [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                double v = 0;
                if (auto e = parseNumber(args, v))
                    return e;
                if (v != 0 && v != 1 && v != 2)
                    return errDataOutOfRange;
                // Maximum and minimum share this field, so 0 ends them too, and 1 or 2 replaces
                // them.
                const Capture mode = v == 0 ? Capture::None : v == 1 ? Capture::Hold : Capture::AutoHold;
                // Sending the same mode again keeps the held value. A new hold starts from
                // measure() and not display(), so it takes the live value and not one captured
                // before.
                if (mode != capture)
                    captured = measure(now()).primary;
                capture = mode;
                return std::nullopt;
            },
            plainQuery([this] { return flag(capture == Capture::Hold || capture == Capture::AutoHold); }));
        add("CALCulate:MAXimum", captureSetting(Capture::Max),
            plainQuery([this] { return flag(capture == Capture::Max); }));
        add("CALCulate:MINimum", captureSetting(Capture::Min),
            plainQuery([this] { return flag(capture == Capture::Min); }));

        add(
            "CALCulate:RELative:STATe",
            [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                bool on = false;
                if (auto e = parseBool(args, on))
                    return e;
                // Switching relative on takes the present reading as the reference, like the key.
                if (on && !relOn) {
                    // relOn is still false here, so the former reference is not subtracted from
                    // the new one; relOn must be set afterwards. On an overload the old reference
                    // stays, but relative is switched on all the same.
                    const Reading r = measure(now());
                    if (!r.overload)
                        relRef = r.primary;
                }
                relOn = on;
                return std::nullopt;
            },
            boolQuery(&State::relOn));
        // Switching relative on stores the present reading in relRef, so a reference sent by
        // command should follow that step, not precede it.
        add("CALCulate:RELative:DATa", numberSetting(&State::relRef), numberQuery(&State::relRef));

        // The switch is accepted in any function, but measure() applies dBm to voltages only.
        add("CALCulate:SDBM:STATe", boolSetting(&State::dbmOn), boolQuery(&State::dbmOn));
        add(
            "CALCulate:SDBM:REFerence",
            [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                double v = 0;
                if (auto e = parseNumber(args, v))
                    return e;
                const auto ohms = TextRules::roundHalfEven16(v);
                // A reference that does not convert or comes out below 1 ohm is refused, which
                // protects the division in measure().
                if (!ohms || *ohms < 1)
                    return errDataOutOfRange;
                dbmRef = *ohms;
                return std::nullopt;
            },
            plainQuery([this] { return integer(dbmRef); }));

        add("CALCulate:LIMit:STATe", boolSetting(&State::limitOn), boolQuery(&State::limitOn));
        add("CALCulate:LIMit:LOWer", numberSetting(&State::limitLow), numberQuery(&State::limitLow));
        add("CALCulate:LIMit:UPPer", numberSetting(&State::limitHigh), numberQuery(&State::limitHigh));
        // Answers with the limit test switched off as well, and judges the live measurement rather
        // than a held value.
        add("CALCulate:LIMit:FAIL", {}, plainQuery([this] { return integer(limitResult(measure(now()))); }));

        add("PRESet", plainAction([this] { preset(); }));
        add("*RST", plainAction([this] { preset(); }));
        // Clears the recorded events and errors but leaves the enable masks ese and sre and the
        // measuring setup.
        add("*CLS", plainAction([this] {
                esr = 0;
                quesEvent = 0;
                errors.clear();
            }));
        add("*IDN", {}, plainQuery([this] {
                if (!identity.isEmpty())
                    return identity;
                // The serial number is built from the last six digits of the seed, padded with
                // zeros: seed 1 gives "VM000001". Meters whose seeds differ in those digits can be
                // told apart.
                return QByteArray("ZR Tolvar,QTV-5170,") +
                       QByteArray::number(qulonglong(seed % 1000000)).rightJustified(6, '0').prepend("VM") +
                       ",1.01-sim";
            }));
        // With no operation ever pending, the set form raises its bit at once. The query uses
        // flag(), which gives "1" in both dialects, where integer() would send "+1" to a scpi
        // client.
        add("*OPC", plainAction([this] { esr |= EsrOpc; }), plainQuery([this] { return flag(true); }));
        // This meter answers "*SRE?" with its standard event status register, which the read
        // clears, as "*ESR?" does. The scpi dialect has the service request enable register of
        // IEEE 488.2 there instead.
        const Handler readEsr = plainQuery([this] {
            // The value is copied before the register is cleared: right after power-on the first
            // read gives 128 and the next 0.
            const int value = esr;
            esr = 0;
            return integer(value);
        });
        add("*SRE", scpiOnly([this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                double v = 0;
                if (auto e = parseNumber(args, v))
                    return e;
                if (v < 0 || v > 255 || v != std::floor(v))
                    return errDataOutOfRange;
                // All other bits pass through, so 255 is stored as 191.
                sre = int(v) & ~(1 << 6); // bit 6 is the summary itself
                return std::nullopt;
            }),
            [this, readEsr](QByteArrayView args, QByteArray& reply) -> std::optional<MeterError> {
                if (dialect == Dialect::Native)
                    return readEsr(args, reply);
                if (auto e = noArgs(args))
                    return e;
                reply = integer(sre);
                return std::nullopt;
            });
        add("*ESR", {}, readEsr);
        addScpiCommon();
        add(
            "*ESE",
            [this](QByteArrayView args, QByteArray&) -> std::optional<MeterError> {
                double v = 0;
                if (auto e = parseNumber(args, v))
                    return e;
                // Only whole numbers that fit eight bits are taken; 32.5 gives -222. statusByte()
                // uses the mask to decide which esr bits count.
                if (v < 0 || v > 255 || v != std::floor(v))
                    return errDataOutOfRange;
                ese = int(v);
                return std::nullopt;
            },
            plainQuery([this] { return integer(ese); }));
        add("*STB", {}, plainQuery([this] { return integer(statusByte()); }));
        // Reports the state of this moment and neither adds to the event register nor clears it.
        add("STATus:QUEStionable:CONDition", {},
            plainQuery([this] { return integer(questionable(measure(now()))); }));
        add("STATus:QUEStionable:EVENt", {}, plainQuery([this] {
                // The present state is added to the gathered bits, so a condition that lasts is
                // reported again at the next read although the register was cleared.
                const int value = quesEvent | questionable(measure(now()));
                quesEvent = 0;
                return integer(value);
            }));
        add("SYSTem:ERRor", {}, plainQuery([this] {
                if (errors.empty())
                    return dialect == Dialect::Native ? QByteArray("0") : QByteArray("+0,\"No error\"");
                // A copy is needed, as the entry is gone after pop_front(). Errors leave oldest
                // first, in the form -113,"Undefined header".
                const MeterError e = errors.front();
                errors.pop_front();
                return integer(e.code) + ",\"" + e.text + '"';
            }));
    }

    // One message of the scpi dialect: its parts separated by ";" in turn (a ";" inside quotes
    // belongs to its part), a part without a leading ":" or "*" continuing the previous part's
    // path, the replies joined by ";".
    Reply executeCompound(QByteArrayView message)
    {
        QList<QByteArray> parts;
        QByteArray part;
        bool quoted = false;
        for (char c : message) {
            // The quote characters stay in the part; only their count matters, as each one
            // switches the state in which a ";" separates.
            if (c == '"')
                quoted = !quoted;
            if (c == ';' && !quoted) {
                parts << std::exchange(part, {});
                continue;
            }
            part += c;
        }
        // The last part has no separator after it, so it is added here.
        parts << part;
        QByteArray path; // the previous part's header without its last node
        QList<QByteArray> replies;
        for (QByteArray p : parts) {
            p = p.trimmed();
            // Empty parts, from ";;" or a trailing ";", are skipped without an error.
            if (p.isEmpty())
                continue;
            // After "CONF:VOLT:DC 5" the path is "CONF:VOLT", so a following "AC 500" runs as
            // "CONF:VOLT:AC 500". To leave the path, a command such as READ needs its leading
            // colon.
            if (!p.startsWith(':') && !p.startsWith('*') && !path.isEmpty())
                p.prepend(path + ':');
            const QByteArray header = p.left(p.indexOf(' ') < 0 ? p.size() : p.indexOf(' '));
            // A common command leaves the path alone: in "CALC:LIM:LOW 1;*CLS;UPP 5" the last part
            // still reaches the upper limit.
            if (!header.startsWith('*')) {
                QByteArray absolute = header.startsWith(':') ? header.mid(1) : header;
                const qsizetype lastColon = absolute.lastIndexOf(':');
                path = lastColon < 0 ? QByteArray() : absolute.left(lastColon);
            }
            ScpiDispatcher::Outcome outcome = commands.dispatch(p);
            if (outcome.error) {
                // An error does not end the message: the remaining parts still run, and the path
                // of the failed part still applies to the next one.
                pushError(*outcome.error);
                continue;
            }
            if (outcome.reply) {
                // The dispatcher ends each reply with a line feed, which must go before the
                // replies are joined into one line.
                outcome.reply->chop(1);
                replies << *outcome.reply;
            }
        }
        // With no reply at all the result is empty rather than a bare line ending, so a caller can
        // tell silence from an answer.
        if (replies.isEmpty())
            return std::nullopt;
        return replies.join(';') + "\r\n";
    }

    Reply execute(QByteArrayView command)
    {
        // In the native dialect a ";" has no special role, and the whole line goes to the
        // dispatcher as one command.
        if (dialect == Dialect::Scpi && command.contains(';'))
            return executeCompound(command);
        ScpiDispatcher::Outcome outcome = commands.dispatch(command);
        if (outcome.error) {
            pushError(*outcome.error);
            return std::nullopt;
        }
        if (outcome.reply && dialect == Dialect::Scpi) {
            // The scpi dialect ends its replies in CR LF; a native reply keeps the dispatcher's
            // single line feed.
            outcome.reply->chop(1);
            outcome.reply->append("\r\n");
        }
        return outcome.reply;
    }
};

VirtualMeter::VirtualMeter(const Clock* clock, unsigned seed)
    : d(std::make_unique<State>(clock, seed))
{
}

VirtualMeter::~VirtualMeter() = default;

std::optional<QByteArray> VirtualMeter::execute(QByteArrayView command)
{
    return d->execute(command);
}

void VirtualMeter::setDialect(Dialect dialect)
{
    d->dialect = dialect;
}

void VirtualMeter::setIdentity(const QByteArray& identity)
{
    // An empty identity brings back the built-in text with the number from the seed.
    d->identity = identity;
}

void VirtualMeter::powerCycle()
{
    d->powerCycle();
}

int VirtualMeter::pendingErrorCount() const
{
    // The overflow mark counts as an error too, so the result is at most 10.
    return int(d->errors.size());
}
