/*
 * Splits a format text once, on construction, into pattern, unit and decimal count, from which
 * number() and suffix() build the two halves of the shown text.
 */
#include "acquisition/DisplayFormat.h"

#include <cmath>

DisplayFormat::DisplayFormat(const QString& formatText)
    : text_(formatText)
{
    const qsizetype quote = formatText.indexOf(QLatin1Char('"'));
    // For `.##0 "V"` the quote is at index 5: the pattern is ".##0 " with its blank, the unit is V
    // and three decimals are counted. Without a quote the whole text is pattern.
    if (quote < 0) {
        patternPart_ = formatText;
    } else {
        patternPart_ = formatText.left(quote);
        const qsizetype close = formatText.indexOf(QLatin1Char('"'), quote + 1);
        // An unclosed literal runs to the end of the text.
        unit_ = close < 0 ? formatText.mid(quote + 1) : formatText.mid(quote + 1, close - quote - 1);
    }
    const qsizetype point = patternPart_.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        for (qsizetype i = point + 1; i < patternPart_.size(); ++i) {
            const QChar c = patternPart_.at(i);
            if (c == QLatin1Char('0') || c == QLatin1Char('#'))
                ++decimals_;
        }
    }
}

QString DisplayFormat::number(double value) const
{
    // Infinity and NaN have no decimals to lay out, so they return as Qt's plain text.
    if (!std::isfinite(value))
        return QString::number(value);
    QString digits = QString::number(value, 'f', decimals_);
    // A value that rounds to zero shows no sign.
    if (digits.startsWith(QLatin1Char('-'))) {
        // With three decimals -0.0004 is rounded to "-0.000" and shown as "0.000"; -0.001 has a
        // nonzero digit and keeps its sign.
        bool allZero = true;
        for (qsizetype i = 1; i < digits.size() && allZero; ++i)
            allZero = digits.at(i) == QLatin1Char('0') || digits.at(i) == QLatin1Char('.');
        if (allZero)
            digits.remove(0, 1);
    }
    return digits;
}

QString DisplayFormat::suffix() const
{
    // The blanks after the number pattern, kept as written.
    qsizetype end = patternPart_.size();
    // Walks back from the end, so ".##0 " yields one blank and the suffix " V".
    qsizetype start = end;
    while (start > 0 && patternPart_.at(start - 1) == QLatin1Char(' '))
        --start;
    return patternPart_.mid(start, end - start) + unit_;
}

QString DisplayFormat::apply(double value) const
{
    return number(value) + suffix();
}

QString DisplayFormat::compose(const QString& patternPart, const QString& unit)
{
    return patternPart + QLatin1Char('"') + unit + QLatin1Char('"');
}
