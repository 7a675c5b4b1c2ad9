#pragma once

#include <QString>
#include <QStringView>

// How the meter says a reading is beyond its range: "+9.9E+37" (the SCPI overload value, in any
// number of digits, with either sign) or the display's "OL" / "-OL". One rule for every place a
// reading is shown, stored, counted or compared, so an overload is never taken for a value.
namespace Overload {

// The smallest magnitude that means overload; no range of the meter comes near it.
inline constexpr double threshold = 9.9e37;
inline constexpr double positiveValue = 9.9e37;

// Whether a value read from a reply is an overload (either sign). Not-a-number is not.
bool isOverload(double value);
// Whether a reply text is an overload: "OL", "-OL", "+OL" (blanks and a unit after it allowed)
// or a number of overload magnitude.
bool isOverload(QStringView text);
// The value of a reading's text: an overload as +/-9.9E+37 (an "OL" text too), else its number.
double readingValue(QStringView text);
// "OL" or "-OL" for an overload value, else an empty text.
QString displayText(double value);
// A stored reading text ("1.234 V", "9.9E+37 V") as a table shows it: an overload's number is
// "OL" / "-OL" with its unit kept; any other text as it stands.
QString shownReading(const QString& stored);

} // namespace Overload
