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
// "+9.9E+37"; its numeric value is overloadValue. Readings are a pure function of the clock, the
// seed and the meter's state, so two meters with the same seed and clock read alike.
class VirtualMeter {
public:
    static constexpr double overloadValue = 9.9e37;
    static constexpr const char* overloadText = "+9.9E+37";

    // The clock drives how readings drift; without one the system clock is used. The seed makes
    // the noise repeatable.
    explicit VirtualMeter(const Clock* clock = nullptr, unsigned seed = 1);
    ~VirtualMeter();
    VirtualMeter(const VirtualMeter&) = delete;
    VirtualMeter& operator=(const VirtualMeter&) = delete;

    // Handles one command, given without its terminator. Returns the reply ending in exactly one
    // line feed, or nullopt when the command has no reply (a command without '?', or an unknown
    // command, which also puts an error in the queue).
    std::optional<QByteArray> execute(QByteArrayView command);

    // How many errors wait in the queue that "SYST:ERR?" empties.
    int pendingErrorCount() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
