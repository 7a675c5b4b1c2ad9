#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The front panel's and status bar's decisions, kept apart from the widgets: range option
// tables, which key a group's key code presses, the math key state tables, limit checks and the
// unit texts.
namespace PanelLogic {

struct RangeOption {
    const char* caption;
    double value;
};

// Index order is the option arrays' order (OptVolSetting, OptCurSetting, optkOhm, optCapacity).
inline constexpr std::array<RangeOption, 6> voltageRanges{{
    {"0.5V", 0.5},
    {"5 V", 5},
    {"50V", 50},
    {"500V", 500},
    {"1200V", 1200},
    {"Auto", 0},
}};
inline constexpr std::array<RangeOption, 7> currentRanges{{
    {"0.5mA", 0.5},
    {"5mA", 5},
    {"50mA", 50},
    {"500mA", 500},
    {"2000mA", 2000},
    {"20000mA", 20000},
    {"Auto", 0},
}};
inline constexpr std::array<RangeOption, 7> ohmRanges{{
    {"Auto", 0},
    {"0.5kOhm", 0.5},
    {"5kOhm", 5},
    {"50kOhm", 50},
    {"500kOhm", 500},
    {"5000kOhm", 5000},
    {"20000kOhm", 20000},
}};
inline constexpr std::array<RangeOption, 6> capacityRanges{{
    {"Auto", 0},
    {"5 nF", 5},
    {"50 nF", 50},
    {"500 nF", 500},
    {"5000nF", 5000},
    {"50000 nF", 50000},
}};

// The value of option index i of a table; nullopt for an index outside it.
std::optional<double> rangeValue(std::span<const RangeOption> table, int index);

// The option index of a range value in a table; nullopt when no option has that value.
std::optional<int> rangeIndex(std::span<const RangeOption> table, double range);

// The range as the status bar shows it: "0" for auto, "0.5", "1200".
QString rangeText(double range);

// Object name of the key that a group's key code presses again, or empty for none. The current
// group's "ACAFREQ" presses the frequency key again, so a range change keeps the frequency.
QString keyForVoltageCode(const QString& code);
QString keyForCurrentCode(const QString& code);

// ---- math keys ----
enum class MathCommand { HoldOn, HoldOff, AutoHold, MaxOn, MaxOff, MinOn, MinOff };
struct MathStep {
    MathCommand command;
    QString next; // the math state afterwards
};
// Hold key: empty -> hold on; "HOLD" -> auto-hold; "AutoHold" -> hold off. During "MAX" or "MIN"
// it switches that mode off with the mode's own command, so the meter is surely left in none.
MathStep holdStep(const QString& state);
// Max/Min key: "MAX" -> minimum; "MIN" -> minimum off; anything else -> maximum.
MathStep maxMinStep(const QString& state);
// What the status bar shows of the relative and limit-compare modes: "REL", "COMP", "REL COMP", "".
QString modesText(bool relOn, bool compOn);
// The dBm key is usable while the primary unit is "V" or empty.
bool dbmKeyEnabled(const QString& unitPrimary);

// ---- status bar ----
// The unit as shown: "kohm" becomes "kΩ".
QString unitText(const QString& unitPrimary);
// The primary display's format with its unit literal (the text between the double quotes) set to
// a new unit text; the number pattern stays. Replacing only the unit names "V", "mA", "kΩ" and
// "nF" inside the format would lose the unit for good once a function without one (ripple) or
// with another ("dBm") had been shown: DC voltage would then show no unit or the wrong one.
QString replaceUnits(QString format, const QString& unit);
// Secondary display format for a function with a secondary unit (two decimals, then the unit).
QString secondaryFormat(const QString& unitSecond);
// Secondary display format after the AC current with frequency key.
QString acaFrequencyFormat(const QString& unitSecond);

// The up/down step for a field: 10 to the power (length - caret), so the arrows step the digit
// left of the caret. Clamped to what a spin control can hold.
int caretStep(int textLength, int caretPosition);

// The up/down bounds from a range value: the value rounded half to even, and its negative.
int upDownLimit(double range);

enum class LimitDecision { Ignore, Accept, OutOfRange };
// Upper limit on Enter: text that is neither empty nor a number is ignored; otherwise its value
// (0 for empty) must be finite and lie strictly between bottom and top.
LimitDecision upperLimit(QStringView text, double bottom, double top);
// Lower limit on Enter: Accept, or OutOfRange for anything else (not a number, not finite, outside).
LimitDecision lowerLimit(QStringView text, double bottom, double top);
// The relative reference is passed on to the views when its value (leading number, 0 for none)
// lies strictly between bottom and top; a number too large for a double is not.
bool relativeAccepted(QStringView text, double bottom, double top);

// The bounds a limit or relative reference must lie strictly between, and their texts for the
// message. A fixed range gives -range .. range as the status bar shows them; auto range (0) gives
// minus and plus the top range of the function's unit, so that limits can be set in auto too.
struct LimitBounds {
    double bottom = 0;
    double top = 0;
    QString bottomText;
    QString topText;
};
LimitBounds limitBounds(QStringView range1, QStringView range2, const QString& unitPrimary);
// The top range of a unit's functions ("V" 1200, "mA" 20000, …); 0 for a unit without ranges.
double topRange(const QString& unitPrimary);

// The "Input Value should between …" message text.
QString limitMessage(const QString& range1, const QString& range2);

// The dBm reference to send for txtRefOhm's text; nullopt when the text is not a whole number
// that fits the meter's 16-bit field.
std::optional<std::int16_t> refOhmValue(QStringView text);

} // namespace PanelLogic
