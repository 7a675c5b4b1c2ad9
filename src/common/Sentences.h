#pragma once

#include <QString>
#include <QStringList>

// A library's message as sentences: each line trimmed, with a capital first and a full stop at
// its end, the lines joined by a blank ("Connection refused\n\tIs the server running ...?" becomes
// "Connection refused. Is the server running ...?" instead of two sentences run together).
inline QString asSentences(const QString& text)
{
    QStringList parts;
    for (QString line : text.split(u'\n', Qt::SkipEmptyParts)) {
        line = line.simplified();
        if (line.isEmpty())
            continue;
        line[0] = line.at(0).toUpper();
        const QChar last = line.back();
        if (last != u'.' && last != u'!' && last != u'?' && last != u':')
            line += u'.';
        parts << line;
    }
    return parts.join(u' ');
}
