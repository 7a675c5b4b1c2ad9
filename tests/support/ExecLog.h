#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The commands the driver's execution log says were sent ("Execute Start: [COMMAND]hh:mm:ss"), in
// order, from the given text on.
inline QStringList sentCommands(const QString& execLog)
{
    static const QRegularExpression start(QStringLiteral("^Execute Start: \\[(.*)\\]"),
                                          QRegularExpression::MultilineOption);
    QStringList commands;
    for (auto it = start.globalMatch(execLog); it.hasNext();)
        commands << it.next().captured(1);
    return commands;
}
