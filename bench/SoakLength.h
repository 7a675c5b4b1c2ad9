/*
 * Reads how long a soak runs and when its first reading falls from the command line, with the
 * caller's defaults for options not given.
 */
#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>

#include <algorithm>

// A soak's length and the moment of its first reading, from --seconds and --mark.
struct SoakLength {
    int seconds = 0;
    int mark = 0;
};

inline SoakLength soakLength(QCoreApplication& app, int defaultSeconds, int defaultMark)
{
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the run."),
                                           QStringLiteral("n"), QString::number(defaultSeconds));
    const QCommandLineOption markOption(QStringLiteral("mark"),
                                        QStringLiteral("When the first reading is taken, in seconds."),
                                        QStringLiteral("m"), QString::number(defaultMark));
    parser.addOptions({secondsOption, markOption});
    parser.addHelpOption();
    parser.process(app);
    SoakLength length;
    length.seconds = std::max(2, parser.value(secondsOption).toInt());
    // The length was raised to at least 2 first, so this range is never empty. With --seconds 1
    // --mark 9 the result is 2 and 1.
    length.mark = std::clamp(parser.value(markOption).toInt(), 1, length.seconds - 1);
    return length;
}
