#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How one reading of a reply is read: a single number, optionally followed by a unit with its SI
// prefix, or the display's overload "OL". The value comes back in the unit the function shows
// ("V", "mA", "kohm", "kHz", "nF", "dBm"), so "1.2345 mV" under "V" is 0.0012345. Anything else
// (junk after the number, a unit of another quantity, a value a double cannot hold) is no
// reading: taking its leading digits would store a value off by a factor, or a made-up 0.
namespace ReadingText {

struct Value {
    double value = 0;
    bool hadUnit = false; // the text carried a unit (the value was converted to the function's)
};

// The reading of text for a function whose unit is functionUnit. An empty functionUnit (a
// function the driver does not know) takes any known unit in its base unit. nullopt, with why
// set, when the text is no reading of that function.
std::optional<Value> parse(QStringView text, const QString& functionUnit, QString* why = nullptr);

// The reading as the driver hands it on: the text as read when it carried no unit (the meter's own
// digits), else the converted value in general number form. nullopt when parse refuses it.
std::optional<QString> normalized(QStringView text, const QString& functionUnit, QString* why = nullptr);

} // namespace ReadingText
