#pragma once

#include <QString>

#include <optional>
#include <span>

class clsQTV5710;

// The front panel's function keys as the logger offers them: the same driver calls and range
// tables, chosen by the key's caption ("DCV", "ACV Feq", "Ω"), its name ("cmdDCV") or the
// function name the meter reports ("DC Voltage").
namespace MeterFunctions {

enum class RangeGroup { None, Voltage, Current, Ohm, Capacity };

struct Function {
    const char* key;     // object name of the front panel's key
    const char* caption; // the key's caption
    const char* name;    // what the meter's :CONF:FUNC? reads as (the status bar's Function:)
    RangeGroup group;
};

std::span<const Function> all();

// The function a text names (compared without regard to case; "Ohm" names "Ω"); none when it
// names none.
const Function* find(const QString& text);

// The range a text names within the function's group: its option caption ("5 V", "Auto") or
// its value ("5", "0.5", "0" for auto). None when it is not one of the group's ranges.
std::optional<double> findRange(const Function& function, const QString& text);

// The group's ranges as a text for messages ("0.5, 5, 50, 500, 1200, Auto").
QString rangeList(RangeGroup group);

// Sends the function with the range to the meter, as its key does; the meter's units follow.
// Returns the function's name as the meter then reports it.
QString select(clsQTV5710& meter, const Function& function, double range);

} // namespace MeterFunctions
