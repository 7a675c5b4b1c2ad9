#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

class Clock;

// Our model of the QTV-5170: it speaks the meter's whole command language and gives plausible,
// slowly varying readings. Used in-process (the "virtual" GPIB interface, tests) and by the
// qtv5170-sim program on a pseudo-terminal or a TCP port.
//
// A reading above the range in effect (or above the top range under auto) is the overload reply
// "+9.9E+37"; its numeric value is overloadValue.
//
// Two dialects of reply formatting: Native, as the QTV-5170 answers (a line feed after each
// reply, unsigned plain decimals, "0" for an empty error queue), and Scpi, as common SCPI bench
// meters answer (CR LF, "+1.23456000E+00", "+600", '+0,"No error"', "+9.90000000E+37"). Readings are a pure
// function of the clock, the seed and the meter's state, so two meters with the same seed and clock read
// alike.
class VirtualMeter {
public:
    static constexpr double overloadValue = 9.9e37;
    static constexpr const char* overloadText = "+9.9E+37";

    enum class Dialect { Native, Scpi };

    // The clock drives how readings drift; without one the system clock is used. The seed makes
    // the noise repeatable.
    explicit VirtualMeter(const Clock* clock = nullptr, unsigned seed = 1);
    ~VirtualMeter();
    VirtualMeter(const VirtualMeter&) = delete;
    VirtualMeter& operator=(const VirtualMeter&) = delete;

    void setDialect(Dialect dialect);
    // The "*IDN?" reply; empty restores the meter's own.
    void setIdentity(const QByteArray& identity);
    // Switched off and on: function, range, math and the error queue are forgotten, as a meter
    // comes back in its power-on state.
    void powerCycle();

    // Handles one command, given without its terminator. Returns the reply ending in its dialect's
    // terminator (LF or CR LF), or nullopt when the command has no reply (a command without '?', or an
    // unknown command, which also puts an error in the queue).
    std::optional<QByteArray> execute(QByteArrayView command);

    // How many errors wait in the queue that "SYST:ERR?" empties.
    int pendingErrorCount() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
