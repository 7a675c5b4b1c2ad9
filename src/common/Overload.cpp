/*
 * Recognises an overload in its two forms, the letters "OL" and a number at or beyond the
 * threshold, and turns one form into the other.
 */
#include "common/Overload.h"

#include "common/TextRules.h"

#include <cmath>

namespace Overload {

namespace {

// +1 for "OL" / "+OL", -1 for "-OL", 0 for anything else. A unit may follow ("OL V").
int olSign(QStringView text)
{
    QStringView t = text.trimmed();
    int sign = 1;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        sign = t.front() == u'-' ? -1 : 1;
        t = t.mid(1).trimmed();
    }
    if (!t.startsWith(QStringView(u"OL"), Qt::CaseInsensitive))
        return 0;
    const QStringView rest = t.mid(2);
    // Letters or digits straight after "OL" make it another word: "OLD" gives 0, while "-OL V"
    // gives -1.
    if (!rest.isEmpty() && !rest.front().isSpace())
        return 0;
    return sign;
}

} // namespace

bool isOverload(double value)
{
    return std::fabs(value) >= threshold;
}

bool isOverload(QStringView text)
{
    return olSign(text) != 0 || isOverload(TextRules::numericValue(text));
}

double readingValue(QStringView text)
{
    if (const int sign = olSign(text))
        return sign * positiveValue;
    return TextRules::numericValue(text);
}

QString displayText(double value)
{
    if (!isOverload(value))
        return {};
    return value < 0 ? QStringLiteral("-OL") : QStringLiteral("OL");
}

QString shownReading(const QString& stored)
{
    const QString t = stored.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    const QString number = blank < 0 ? t : t.left(blank);
    if (!TextRules::isNumber(number) || !isOverload(TextRules::numericValue(number)))
        return stored;
    // The unit is kept together with its leading blank: "-9.9E+37 V" has its blank at index 8, so
    // the result is "-OL" followed by " V".
    return displayText(TextRules::numericValue(number)) + (blank < 0 ? QString() : t.mid(blank));
}

} // namespace Overload
