#include "common/TextRules.h"

#include <QByteArray>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <system_error>

namespace TextRules {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Room for the ASCII form of a number without allocating (a graph rebuild reads millions);
// longer texts are marked as overflowed and read again into a QByteArray.
struct SmallAscii {
    static constexpr int capacity = 80;
    char data[capacity + 1];
    int size = 0;
    bool overflow = false;
    SmallAscii& operator+=(char c)
    {
        if (size < capacity)
            data[size++] = c;
        else
            overflow = true;
        return *this;
    }
    SmallAscii& operator+=(const SmallAscii& other)
    {
        for (int k = 0; k < other.size; ++k)
            *this += other.data[k];
        overflow = overflow || other.overflow;
        return *this;
    }
    const char* text()
    {
        data[size] = '\0';
        return data;
    }
};

// The value of a number in the plain ASCII form leadingNumber makes, whatever the locale: strtod
// reads the decimal point of the user's locale, which QApplication puts in force, and would read
// "1.5" as 1 on a German desktop. Out of range: ±0 below it, ±infinity above it, as strtod gives
// (that fallback reads up to text[size], which is a NUL).
double asciiValue(const char* text, std::size_t size)
{
    const char* first = text;
    const char* const last = text + size;
    if (first != last && *first == '+')
        ++first; // from_chars takes no plus sign
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc::result_out_of_range)
        return value;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text, nullptr, c);
}

// Copies the leading numeric part of text (blanks skipped) into out as plain ASCII; returns
// whether at least one digit was seen before the exponent.
template <class Out> bool leadingNumber(QStringView text, Out& out, qsizetype* consumed = nullptr)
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
        Out exponent;
        exponent += 'e';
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
    SmallAscii small;
    if (!leadingNumber(text, small))
        return 0.0;
    double value = 0.0;
    if (!small.overflow) {
        value = asciiValue(small.text(), std::size_t(small.size));
    } else {
        QByteArray ascii;
        leadingNumber(text, ascii);
        value = asciiValue(ascii.constData(), std::size_t(ascii.size()));
    }
    return std::isfinite(value) ? value : 0.0;
}

double numericValue(std::string_view utf8)
{
    // Readings are ASCII: widened in place, no string made.
    char16_t wide[128];
    if (utf8.size() <= std::size(wide)) {
        bool ascii = true;
        for (std::size_t k = 0; k < utf8.size(); ++k) {
            const auto c = static_cast<unsigned char>(utf8[k]);
            ascii = ascii && c < 0x80;
            wide[k] = char16_t(c);
        }
        if (ascii)
            return numericValue(QStringView(wide, qsizetype(utf8.size())));
    }
    return numericValue(QStringView(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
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
    return std::isfinite(asciiValue(ascii.constData(), std::size_t(ascii.size())));
}

QString generalNumber(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NaN")
                                 : (value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf"));
    if (value == 0.0)
        return QStringLiteral("0");
    // printf's "%.15g" in the C locale, whatever the user's.
    char buffer[40];
    const std::to_chars_result written =
        std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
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
