#include "common/TextRules.h"

#include <QByteArray>

#include <cmath>
#include <cstdio>
#include <limits>

namespace TextRules {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Copies the leading numeric part of text (blanks skipped) into out as plain ASCII; returns
// whether at least one digit was seen before the exponent.
bool leadingNumber(QStringView text, QByteArray& out, qsizetype* consumed = nullptr)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        out += char(text[i].unicode());
        ++i;
    }
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isBlank(c))
            continue;
        if (c >= u'0' && c <= u'9') {
            out += char(c.unicode());
            digits = true;
        } else if (c == u'.' && !point) {
            out += '.';
            point = true;
        } else {
            break;
        }
    }
    if (digits && i < n && (text[i] == u'e' || text[i] == u'E' || text[i] == u'd' || text[i] == u'D')) {
        qsizetype j = i + 1;
        QByteArray exponent = "e";
        while (j < n && isBlank(text[j]))
            ++j;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            exponent += char(text[j++].unicode());
        bool expDigits = false;
        for (; j < n; ++j) {
            if (isBlank(text[j]))
                continue;
            if (text[j] < u'0' || text[j] > u'9')
                break;
            exponent += char(text[j].unicode());
            expDigits = true;
        }
        if (expDigits) {
            out += exponent;
            i = j;
        }
    }
    if (consumed)
        *consumed = i;
    return digits;
}

} // namespace

double numericValue(QStringView text)
{
    QByteArray ascii;
    if (!leadingNumber(text, ascii))
        return 0.0;
    const double value = std::strtod(ascii.constData(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

bool isNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    QByteArray ascii;
    qsizetype consumed = 0;
    if (!leadingNumber(trimmed, ascii, &consumed))
        return false;
    return consumed == trimmed.size();
}

bool isFiniteNumber(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    QByteArray ascii;
    qsizetype consumed = 0;
    if (trimmed.isEmpty() || !leadingNumber(trimmed, ascii, &consumed) || consumed != trimmed.size())
        return false;
    return std::isfinite(std::strtod(ascii.constData(), nullptr));
}

QString generalNumber(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
                                 : (value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    if (value == 0.0)
        return QStringLiteral("0");
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0) {
        // "1e+20" -> "1E+20": the exponent form of the general number text.
        text[e] = u'E';
    }
    return text;
}

template <typename Int> static std::optional<Int> roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode sends halves to even
    if (rounded < double(std::numeric_limits<Int>::min()) ||
        rounded > double(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

std::optional<std::int16_t> roundHalfEven16(double value)
{
    return roundHalfEven<std::int16_t>(value);
}
std::optional<std::int32_t> roundHalfEven32(double value)
{
    return roundHalfEven<std::int32_t>(value);
}

QString trimmedField(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto padding = [](QChar c) { return c == u' ' || c == QChar(0); };
    while (begin < end && padding(text[begin]))
        ++begin;
    while (end > begin && padding(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace TextRules
