/*
 * Turns one reading from the meter's reply into a number in the unit its function shows. parse
 * splits the text into a number or OL and a unit, resolves the unit to a base quantity and factor,
 * rejects a unit of another quantity, then converts by way of the base unit. normalized builds on
 * parse but returns text, so both accept exactly the same input.
 */
#include "instrument/ReadingText.h"

#include "common/Overload.h"
#include "common/TextRules.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// The quantity a unit measures and its factor to that quantity's base unit.
struct UnitOf {
    QString base; // "V", "A", "ohm", "Hz", "F", "dBm"
    double factor = 1;
};

std::optional<QString> baseUnit(QStringView text)
{
    if (text == u"V")
        return QStringLiteral("V");
    if (text == u"A")
        return QStringLiteral("A");
    // Greek capital omega and the separate ohm sign look alike but are different code points, so
    // both are compared.
    if (text == u"\u03A9" || text == u"\u2126" || text.compare(u"ohm", Qt::CaseInsensitive) == 0)
        return QStringLiteral("ohm");
    if (text.compare(u"Hz", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Hz");
    if (text == u"F")
        return QStringLiteral("F");
    if (text.compare(u"dBm", Qt::CaseInsensitive) == 0)
        return QStringLiteral("dBm");
    return std::nullopt;
}

// Case decides between m (1e-3) and M (1e6), so the text must not be case-folded before it gets
// here; only k is taken in both forms.
std::optional<double> prefixFactor(QChar c)
{
    switch (c.unicode()) {
    case u'p':
        return 1e-12;
    case u'n':
        return 1e-9;
    case u'u':
    case 0x00B5: // micro sign, as Latin-1 and UTF-8 meters send it
    case 0x03BC: // Greek small mu
        return 1e-6;
    case u'm':
        return 1e-3;
    case u'k':
    case u'K':
        return 1e3;
    case u'M':
        return 1e6;
    case u'G':
        return 1e9;
    default:
        return std::nullopt;
    }
}

std::optional<UnitOf> unitOf(QStringView text)
{
    if (auto base = baseUnit(text))
        return UnitOf{*base, 1};
    if (text.size() < 2)
        return std::nullopt;
    const auto factor = prefixFactor(text.front());
    const auto base = baseUnit(text.sliced(1));
    // dBm is a level, not a quantity: no prefix goes with it.
    if (!factor || !base || *base == u"dBm")
        return std::nullopt;
    return UnitOf{*base, *factor};
}

// The unit texts the driver shows for each function.
std::optional<UnitOf> functionUnitOf(const QString& unit)
{
    if (unit == u"V")
        return UnitOf{QStringLiteral("V"), 1};
    if (unit == u"mA")
        return UnitOf{QStringLiteral("A"), 1e-3};
    if (unit == u"kohm")
        return UnitOf{QStringLiteral("ohm"), 1e3};
    if (unit == u"kHz")
        return UnitOf{QStringLiteral("Hz"), 1e3};
    if (unit == u"nF")
        return UnitOf{QStringLiteral("F"), 1e-9};
    if (unit == u"dBm")
        return UnitOf{QStringLiteral("dBm"), 1};
    // An unknown or empty unit is no error: parse then skips the quantity check and leaves a
    // converted value in its base unit.
    return std::nullopt;
}

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

namespace ReadingText {

std::optional<Value> parse(QStringView text, const QString& functionUnit, QString* why)
{
    // Group 1 is the number, group 2 an OL with or without sign, group 3 the non-blank run that
    // follows. Junk after the number can therefore match and is refused later as a unit: 1.2.3
    // gives the number 1.2 and the unit .3.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(?:([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)|([+-]?OL))\\s*(\\S*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text.toString());
    if (!m.hasMatch()) {
        setWhy(why, QStringLiteral("not one number"));
        return std::nullopt;
    }
    const QString unitText = m.captured(3);
    std::optional<UnitOf> unit;
    if (!unitText.isEmpty()) {
        unit = unitOf(unitText);
        if (!unit) {
            setWhy(why, QStringLiteral("unknown unit \"%1\"").arg(unitText));
            return std::nullopt;
        }
    }
    const std::optional<UnitOf> wanted = functionUnitOf(functionUnit);
    if (unit && wanted && unit->base != wanted->base) {
        setWhy(why, QStringLiteral("unit \"%1\" does not fit %2").arg(unitText, functionUnit));
        return std::nullopt;
    }
    // OL has no digits to scale, so it returns before the conversion but after the unit checks: OL
    // A under V is still refused.
    if (m.capturedLength(2) > 0) {
        const bool negative = m.captured(2).startsWith(u'-');
        return Value{negative ? -Overload::positiveValue : Overload::positiveValue, unit.has_value()};
    }
    bool ok = false;
    const double number = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        setWhy(why, QStringLiteral("value beyond a double"));
        return std::nullopt;
    }
    if (!unit)
        return Value{number, false};
    // The factors lead to the base unit and on to the function's: 250 uA under mA is 250 * 1e-6 /
    // 1e-3 = 0.25. An overload number is a marker, and scaling could make it pass for a real
    // reading.
    const double value =
        Overload::isOverload(number) ? number : number * unit->factor / (wanted ? wanted->factor : 1);
    if (!std::isfinite(value)) {
        setWhy(why, QStringLiteral("value beyond a double"));
        return std::nullopt;
    }
    return Value{value, true};
}

std::optional<QString> normalized(QStringView text, const QString& functionUnit, QString* why)
{
    const std::optional<Value> value = parse(text, functionUnit, why);
    if (!value)
        return std::nullopt;
    // Text without a unit goes back untouched, blanks included, so a plain OL stays OL while OL V
    // under V becomes 9.9E+37.
    if (!value->hadUnit)
        return text.toString();
    // Overloads keep the form every receiver tells from a reading.
    if (Overload::isOverload(value->value))
        return value->value < 0 ? QStringLiteral("-9.9E+37") : QStringLiteral("9.9E+37");
    return TextRules::generalNumber(value->value);
}

} // namespace ReadingText
