#pragma once

#include <QByteArray>
#include <QList>

// Cuts a byte stream into lines ended by CR, LF or CRLF; empty lines (the LF of a CRLF) are
// dropped. An unended rest waits for more bytes, up to a bound so a stream without line ends
// cannot grow without limit.
class LineSplitter {
public:
    static constexpr qsizetype maxLine = 4096;

    QList<QByteArray> feed(const QByteArray& bytes)
    {
        QList<QByteArray> lines;
        for (char c : bytes) {
            if (c == '\r' || c == '\n') {
                if (!rest_.isEmpty())
                    lines.append(std::exchange(rest_, {}));
            } else if (rest_.size() < maxLine) {
                rest_ += c;
            }
        }
        return lines;
    }
    void clear() { rest_.clear(); }

private:
    QByteArray rest_;
};
