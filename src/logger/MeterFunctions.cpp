/*
 * Finds a meter function and a range by text and sends the pair to the driver. One table holds the
 * functions, and the group of an entry picks the range table that goes with it, so find() comes
 * first, findRange() takes its result, and select() takes both. Texts are compared in squeezed
 * form, without spaces and in lower case. The tables are constant and live as long as the program,
 * so the pointers and spans handed out stay good and nothing has to be freed.
 */
#include "logger/MeterFunctions.h"

#include "common/TextRules.h"
#include "instrument/clsQTV5710.h"

#include <array>

namespace MeterFunctions {

namespace {

using Group = RangeGroup;

// select() branches on the key texts, so an entry added here needs a branch there; without one
// nothing is set and only Func() is asked. find() takes the first match, so captions, keys and
// names of different entries must still differ once squeezed.
constexpr std::array<Function, 13> kFunctions{{
    {"cmdDCV", "DCV", "DC Voltage", Group::Voltage},
    {"cmdACV", "ACV", "AC Voltage", Group::Voltage},
    {"cmdACDC_Vol", "ACDCV", "AC+DC Voltage", Group::Voltage},
    {"cmdACVFeq", "ACV Feq", "ACV + Frequence", Group::Voltage},
    {"cmdRipple", "Ripple", "Ripple", Group::Voltage},
    {"cmdDIODE", "Diode", "Diode", Group::None},
    {"cmdDCA", "DCA", "DC Current", Group::Current},
    {"cmdACA", "ACA", "AC Current", Group::Current},
    {"cmdACDC_Cur", "ACDCA", "AC+DC Current", Group::Current},
    {"cmdACA_Frq", "ACA Feq", "ACA + Frequence", Group::Current},
    {"cmdOhm", "Ω", "Resitance", Group::Ohm},
    {"cmdCapacitance", "Capacity", "Capacitance", Group::Capacity},
    {"cmdContinue", "Continue", "Continuity", Group::None},
}};

// The value goes to the driver as it stands, and 0 means Auto; rangeList() relies on that.
struct Range {
    const char* caption;
    double value;
};

// The front panel's range options of each group (PanelLogic's tables; the panel library has
// windows in it, so the values are kept here too).
constexpr Range kVoltage[] = {{"0.5V", 0.5}, {"5 V", 5},      {"50V", 50},
                              {"500V", 500}, {"1200V", 1200}, {"Auto", 0}};
// Values count in the unit of the captions, here mA: "2000mA" is 2000, not 2.
constexpr Range kCurrent[] = {{"0.5mA", 0.5},   {"5mA", 5},         {"50mA", 50}, {"500mA", 500},
                              {"2000mA", 2000}, {"20000mA", 20000}, {"Auto", 0}};
// In kOhm, so a plain "5" names 5 kOhm, not 5 Ohm.
constexpr Range kOhm[] = {{"Auto", 0},      {"0.5kOhm", 0.5},   {"5kOhm", 5},        {"50kOhm", 50},
                          {"500kOhm", 500}, {"5000kOhm", 5000}, {"20000kOhm", 20000}};
constexpr Range kCapacity[] = {{"Auto", 0},     {"5 nF", 5},      {"50 nF", 50},
                               {"500 nF", 500}, {"5000nF", 5000}, {"50000 nF", 50000}};

std::span<const Range> ranges(Group group)
{
    switch (group) {
    case Group::Voltage:
        return kVoltage;
    case Group::Current:
        return kCurrent;
    case Group::Ohm:
        return kOhm;
    case Group::Capacity:
        return kCapacity;
    // No table gives an empty span: findRange() then finds nothing, not even "Auto", and
    // rangeList() is empty.
    case Group::None:
        break;
    }
    return {};
}

QString squeezed(const QString& text)
{
    // simplified() first turns tabs and line breaks into spaces, so removing the space character
    // is enough: " 5 V" becomes "5v".
    return text.simplified().remove(QLatin1Char(' ')).toLower();
}

} // namespace

std::span<const Function> all()
{
    return kFunctions;
}

const Function* find(const QString& text)
{
    QString wanted = squeezed(text);
    // The sign has to be squeezed as well, because lower case turns the capital omega into the
    // small one and the caption goes through the same change below.
    if (wanted == QLatin1String("ohm"))
        wanted = squeezed(QStringLiteral("Ω"));
    for (const Function& f : kFunctions) {
        if (wanted == squeezed(QString::fromUtf8(f.caption)) || wanted == squeezed(QLatin1String(f.key)) ||
            wanted == squeezed(QLatin1String(f.name)))
            return &f;
    }
    return nullptr;
}

std::optional<double> findRange(const Function& function, const QString& text)
{
    const QString wanted = squeezed(text);
    const bool numeric = TextRules::isNumber(text.trimmed());
    // The -1.0 is only a filler; the comparison below looks at value only when numeric is true.
    const double value = numeric ? TextRules::numericValue(text) : -1.0;
    for (const Range& r : ranges(function.group)) {
        // With the voltage group "5v" matches by caption and "5" by value, both giving 5; "0"
        // gives Auto.
        if (wanted == squeezed(QLatin1String(r.caption)) || (numeric && value == r.value))
            return r.value;
    }
    return std::nullopt;
}

QString rangeList(RangeGroup group)
{
    QStringList out;
    for (const Range& r : ranges(group))
        out << (r.value == 0 ? QStringLiteral("Auto") : TextRules::generalNumber(r.value));
    return out.join(QStringLiteral(", "));
}

QString select(clsQTV5710& meter, const Function& function, double range)
{
    // The diode and continuity branches take no range, so the argument has no effect there.
    const QLatin1StringView key(function.key);
    if (key == QLatin1String("cmdDCV"))
        meter.setVoltageDC(range);
    else if (key == QLatin1String("cmdACV"))
        meter.setVoltageAC(range);
    else if (key == QLatin1String("cmdACDC_Vol"))
        meter.setVoltageACDC(range);
    else if (key == QLatin1String("cmdACVFeq")) {
        // The same call as for cmdACV; the SFR() after it is what sets the two keys apart.
        meter.setVoltageAC(range);
        meter.SFR();
    } else if (key == QLatin1String("cmdRipple"))
        meter.setRipple(range);
    else if (key == QLatin1String("cmdDIODE"))
        meter.setDiode();
    else if (key == QLatin1String("cmdDCA"))
        meter.setCurrentDC(range);
    else if (key == QLatin1String("cmdACA"))
        meter.setCurrentAC(range);
    else if (key == QLatin1String("cmdACDC_Cur"))
        meter.setCurrentACDC(range);
    else if (key == QLatin1String("cmdACA_Frq")) {
        meter.setCurrentAC(range);
        meter.SFR();
    } else if (key == QLatin1String("cmdOhm"))
        meter.setResitance(range);
    else if (key == QLatin1String("cmdCapacitance"))
        meter.setCapacitance(range);
    else if (key == QLatin1String("cmdContinue"))
        meter.Continuity();
    // The units of the function now on, as the key's status bar update reads them.
    return meter.Func();
}

} // namespace MeterFunctions
