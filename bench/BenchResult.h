#pragma once

#include <QString>

#include <cstdio>

// One line of bench/run's table: RESULT|figure|goal|measured|pass-or-short.
inline void result(const QString& figure, const QString& goal, const QString& measured, bool reached)
{
    std::printf("RESULT|%s|%s|%s|%s\n", qPrintable(figure), qPrintable(goal), qPrintable(measured),
                reached ? "pass" : "short");
    std::fflush(stdout);
}

inline QString millis(double ms, int decimals = 1)
{
    return QString::number(ms, 'f', decimals) + QStringLiteral(" ms");
}
