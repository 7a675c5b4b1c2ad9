/*
 * Turns the panel's texts, codes and ranges into decisions and display texts, touching neither
 * widgets nor the meter. No state is kept between calls: the hold and max/min steps take the
 * present math state and return the next, which the caller stores and passes back at the next
 * press. For limits, limitBounds supplies the bounds that the limit and relative checks then take.
 * A range of 0 stands for auto throughout.
 */
#include "panel/PanelLogic.h"

#include "common/TextRules.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace PanelLogic {

std::optional<double> rangeValue(std::span<const RangeOption> table, int index)
{
    // For the six voltage options, index 5 gives 0 (auto) and index 6 gives nullopt, so a caller
    // must test the optional, not the number.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return std::nullopt;
    return table[static_cast<std::size_t>(index)].value;
}

std::optional<int> rangeIndex(std::span<const RangeOption> table, double range)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Exact comparison is enough for values taken from these tables: 0.5 and the whole numbers
        // have exact doubles. A range of 7 matches nothing.
        if (table[i].value == range)
            return int(i);
    }
    return std::nullopt;
}

QString rangeText(double range)
{
    return TextRules::generalNumber(range);
}

QString keyForVoltageCode(const QString& code)
{
    // A current code among the voltage ones: cmdACA_Frq_Click stores it in Frame2Tag too, and
    // pressByVoltageCode looks it up here.
    if (code == u"ACAFREQ")
        return QStringLiteral("cmdACA_Frq");
    if (code == u"ACDCV")
        return QStringLiteral("cmdACDC_Vol");
    if (code == u"ACV")
        return QStringLiteral("cmdACV");
    if (code == u"ACVFREQ")
        return QStringLiteral("cmdACVFeq");
    if (code == u"DIODE")
        return QStringLiteral("cmdDIODE");
    if (code == u"RIPPLE")
        return QStringLiteral("cmdRipple");
    if (code == u"DCV")
        return QStringLiteral("cmdDCV");
    return {};
}

QString keyForCurrentCode(const QString& code)
{
    if (code == u"ACA")
        return QStringLiteral("cmdACA");
    if (code == u"ACAFREQ")
        return QStringLiteral("cmdACA_Frq");
    if (code == u"ACDCA")
        return QStringLiteral("cmdACDC_Cur");
    if (code == u"DCA")
        return QStringLiteral("cmdDCA");
    return {};
}

MathStep holdStep(const QString& state)
{
    if (state == u"HOLD")
        return {MathCommand::AutoHold, QStringLiteral("AutoHold")};
    if (state.isEmpty())
        return {MathCommand::HoldOn, QStringLiteral("HOLD")};
    if (state == u"MAX")
        return {MathCommand::MaxOff, QString()};
    if (state == u"MIN")
        return {MathCommand::MinOff, QString()};
    // "AutoHold" ends here, and so does any state not listed above, so an unknown text leads back
    // to the empty state.
    return {MathCommand::HoldOff, QString()};
}

MathStep maxMinStep(const QString& state)
{
    if (state == u"MAX")
        return {MathCommand::MinOn, QStringLiteral("MIN")};
    if (state == u"MIN")
        return {MathCommand::MinOff, QString()};
    // Reached from the empty state and also from "HOLD" or "AutoHold", which "MAX" then replaces
    // as the state.
    return {MathCommand::MaxOn, QStringLiteral("MAX")};
}

QString modesText(bool relOn, bool compOn)
{
    QStringList on;
    if (relOn)
        on << QStringLiteral("REL");
    if (compOn)
        on << QStringLiteral("COMP");
    return on.join(QLatin1Char(' '));
}

bool dbmKeyEnabled(const QString& unitPrimary)
{
    return unitPrimary.isEmpty() || unitPrimary == u"V";
}

QString unitText(const QString& unitPrimary)
{
    if (unitPrimary == u"kohm")
        return QStringLiteral("kΩ");
    return unitPrimary;
}

QString replaceUnits(QString format, const QString& unit)
{
    const qsizetype open = format.indexOf(QLatin1Char('"'));
    // A format without a literal gets one appended: "#.00" with the unit V becomes #.00"V".
    if (open < 0)
        return format + QLatin1Char('"') + unit + QLatin1Char('"');
    const qsizetype close = format.indexOf(QLatin1Char('"'), open + 1);
    // In #.00 "mA" the quotes are at 5 and 8, so two characters are replaced. Without a closing
    // quote the literal runs to the end of the text.
    const qsizetype length = close < 0 ? format.size() - open - 1 : close - open - 1;
    format.replace(open + 1, length, unit);
    // The replacement may have moved the closing quote, so close now only tells whether there was
    // one.
    if (close < 0)
        format += QLatin1Char('"');
    return format;
}

QString secondaryFormat(const QString& unitSecond)
{
    return QStringLiteral("#.00 \"") + unitSecond + QLatin1Char('"');
}

QString acaFrequencyFormat(const QString& unitSecond)
{
    return QStringLiteral(".#0 \"") + unitSecond + QLatin1Char('"');
}

int caretStep(int textLength, int caretPosition)
{
    // A spin control's step is an int: beyond 10^9 it would wrap.
    int exponent = textLength - caretPosition;
    // For "1200" with the caret after the 2 the exponent is 4 - 2 = 2 and the step 100. A caret at
    // or past the end gives a step of 1.
    if (exponent < 0)
        exponent = 0;
    if (exponent > 9)
        exponent = 9;
    int step = 1;
    for (int i = 0; i < exponent; ++i)
        step *= 10;
    return step;
}

int upDownLimit(double range)
{
    const auto rounded = TextRules::roundHalfEven32(range);
    // The negative side stops one above the smallest int, because negating the smallest int would
    // overflow and callers need both signs.
    if (!rounded)
        return range < 0 ? std::numeric_limits<int>::min() + 1 : std::numeric_limits<int>::max();
    return *rounded;
}

namespace {
// Commands carry limits as plain decimals with 15 places: a smaller magnitude would go to the
// meter as "0" (or "-0") while the field shows the typed value.
bool tooSmallToSend(double value)
{
    // Zero is a valid limit and passes, as does 1e-15 itself; 4e-16 of either sign is refused.
    return value != 0.0 && std::fabs(value) < 1e-15;
}

bool inside(double value, double bottom, double top)
{
    // Both ends are excluded: between -5 and 5, the value 5 is outside. If bottom and top are
    // equal, nothing is inside.
    return bottom < value && value < top;
}
} // namespace

LimitDecision upperLimit(QStringView text, double bottom, double top)
{
    // Must come before the finite test: "abc" is ignored here, whereas lowerLimit, which has only
    // the finite test, reports it as out of range.
    if (!text.isEmpty() && !TextRules::isNumber(text))
        return LimitDecision::Ignore;
    // "1e999" reads as 0: it would be sent as a limit of 0 while the field shows another number.
    if (!text.isEmpty() && !TextRules::isFiniteNumber(text))
        return LimitDecision::OutOfRange;
    if (tooSmallToSend(TextRules::numericValue(text)))
        return LimitDecision::OutOfRange;
    return inside(TextRules::numericValue(text), bottom, top) ? LimitDecision::Accept
                                                              : LimitDecision::OutOfRange;
}

LimitDecision lowerLimit(QStringView text, double bottom, double top)
{
    // Empty text skips this test and goes on as 0, which is accepted when the bounds lie on either
    // side of zero.
    if (!text.isEmpty() && !TextRules::isFiniteNumber(text))
        return LimitDecision::OutOfRange;
    if (tooSmallToSend(TextRules::numericValue(text)))
        return LimitDecision::OutOfRange;
    return inside(TextRules::numericValue(text), bottom, top) ? LimitDecision::Accept
                                                              : LimitDecision::OutOfRange;
}

bool relativeAccepted(QStringView text, double bottom, double top)
{
    // Only numbers too large for a double stop here; they read as 0 and would otherwise pass as
    // inside. Other text goes on with its leading number, and there is no lower size limit as
    // there is for the limits.
    if (TextRules::isNumber(text) && !TextRules::isFiniteNumber(text))
        return false;
    return inside(TextRules::numericValue(text), bottom, top);
}

// The indices are tied to the table order: "Auto" is last for voltage and current but first for
// resistance and capacitance. They pick 1200, 20000, 20000 and 50000; adding or moving an option
// means changing them, since landing on "Auto" would return 0.
double topRange(const QString& unitPrimary)
{
    // dBm is only offered in the voltage functions, whose range it keeps.
    if (unitPrimary.isEmpty() || unitPrimary == u"V" || unitPrimary == u"dBm")
        return voltageRanges[4].value;
    if (unitPrimary == u"mA")
        return currentRanges[5].value;
    if (unitPrimary == u"kohm")
        return ohmRanges[6].value;
    if (unitPrimary == u"nF")
        return capacityRanges[5].value;
    return 0;
}

LimitBounds limitBounds(QStringView range1, QStringView range2, const QString& unitPrimary)
{
    const double top = TextRules::numericValue(range2);
    // With range2 "0" and the unit "mA" the bounds become -20000 and 20000. A unit without ranges
    // falls through and keeps the two given texts and their values.
    if (top == 0) {
        const double autoTop = topRange(unitPrimary);
        if (autoTop > 0)
            return {-autoTop, autoTop, TextRules::generalNumber(-autoTop), TextRules::generalNumber(autoTop)};
    }
    return {TextRules::numericValue(range1), top, range1.toString(), range2.toString()};
}

QString limitMessage(const QString& range1, const QString& range2)
{
    return QStringLiteral("Input Value should between ") + range1 + QStringLiteral(" and ") + range2;
}

std::optional<std::int16_t> refOhmValue(QStringView text)
{
    // Needed because numericValue reads text without a number as 0, which would otherwise be
    // returned as a reference of 0 ohm.
    if (!TextRules::isNumber(text))
        return std::nullopt;
    return TextRules::roundHalfEven16(TextRules::numericValue(text));
}

} // namespace PanelLogic
