#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// Number and text rules that every layer shares, so that a reply, a typed value and a stored
// field are all read the same way.
namespace TextRules {

// The leading numeric part of the text (optional sign, digits, decimal point, exponent) read as a
// decimal number; blanks anywhere are ignored. 0 when the text does not start with a number.
double numericValue(QStringView text);

// True when the whole text, surrounding blanks aside, reads as one number.
bool isNumber(QStringView text);

// True when the whole text reads as one number that a double holds: "1e999" is a number, but
// numericValue reads it as 0, so it is no value to act on.
bool isFiniteNumber(QStringView text);

// Shortest decimal text with up to 15 significant digits, no leading blank, no grouping.
// Very large or very small magnitudes use an exponent ("1E+20").
QString generalNumber(double value);

// Rounded to the nearest whole number, halves to the even neighbour; nullopt when the result does
// not fit (or the value is not finite) instead of wrapping.
std::optional<std::int16_t> roundHalfEven16(double value);
std::optional<std::int32_t> roundHalfEven32(double value);

// Text with blanks and zero bytes removed at both ends.
QString trimmedField(QStringView text);

} // namespace TextRules
