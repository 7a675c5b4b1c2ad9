#pragma once

#include <QString>

#include <cstdio>

// One line of bench/run's table: RESULT|figure|goal|measured|pass-or-short, and for a figure
// measured beside its floor |floor|ratio after it.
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

// A figure in milliseconds beside the floor measured in the same run. Reached when the ratio is at
// most maxRatio and, when a bound is given (> 0), the figure is under it.
inline bool resultBesideFloor(const QString& figure, double ms, double floorMs, double maxRatio,
                              double boundMs = 0.0, int decimals = 1, const QString& failure = {})
{
    QString goal = QStringLiteral("<= %1x floor").arg(maxRatio, 0, 'f', 1);
    if (boundMs > 0.0)
        goal += QStringLiteral(", < %1 ms").arg(boundMs);
    const bool measured = failure.isEmpty() && floorMs > 0.0;
    const double ratio = measured ? ms / floorMs : 0.0;
    const bool reached = measured && ratio <= maxRatio && (boundMs <= 0.0 || ms < boundMs);
    std::printf("RESULT|%s|%s|%s|%s|%s|%s\n", qPrintable(figure), qPrintable(goal),
                qPrintable(failure.isEmpty() ? millis(ms, decimals) : failure), reached ? "pass" : "short",
                qPrintable(millis(floorMs, decimals)),
                measured ? qPrintable(QString::number(ratio, 'f', 2)) : "-");
    std::fflush(stdout);
    return reached;
}
