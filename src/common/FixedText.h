#pragma once

#include "common/TextRules.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// A text field of a fixed byte length, as a binary record stores it: assigning cuts the text so
// that its UTF-8 form fits (never inside a character) and pads it with blanks; reading trims
// blanks and zero bytes at both ends. ASCII texts keep one byte per character.
template <std::size_t N> class FixedText {
public:
    static constexpr std::size_t size = N;

    FixedText() = default;
    FixedText(const QString& text) { assign(text); } // NOLINT: assignment from text is the point

    FixedText& operator=(const QString& text)
    {
        assign(text);
        return *this;
    }

    // The trimmed text, as every reader uses it.
    QString value() const { return TextRules::trimmedField(QString::fromUtf8(bytes_)); }
    operator QString() const { return value(); } // NOLINT

    // Exactly N bytes: the stored form.
    const QByteArray& bytes() const { return bytes_; }

    // Takes the stored form as read from a record: zero bytes count as padding.
    void setBytes(const QByteArray& raw)
    {
        QByteArray cut = raw.left(qsizetype(N));
        // A record written elsewhere may end inside a character; drop the broken tail.
        QString text = QString::fromUtf8(cut);
        if (text.contains(QChar::ReplacementCharacter))
            text = QString::fromLatin1(cut);
        assign(TextRules::trimmedField(text));
    }

    bool operator==(const FixedText& other) const { return bytes_ == other.bytes_; }

private:
    void assign(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        if (utf8.size() > qsizetype(N)) {
            qsizetype cut = qsizetype(N);
            // Step back over continuation bytes so the cut falls on a character boundary.
            while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
                --cut;
            utf8.truncate(cut);
        }
        utf8.append(QByteArray(qsizetype(N) - utf8.size(), ' '));
        bytes_ = utf8;
    }

    QByteArray bytes_ = QByteArray(qsizetype(N), ' ');
};
