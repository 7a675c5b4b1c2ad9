#pragma once

// What the soak benchmarks share: their length from the command line, and the logger they run.

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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
    length.mark = std::clamp(parser.value(markOption).toInt(), 1, length.seconds - 1);
    return length;
}

// qtv5170-log --demo --quiet in folder, its standard output thrown away; 0 when it did not start.
inline pid_t startDemoLogger(const QString& folder)
{
    std::vector<QByteArray> storage{QByteArray(QTV_BIN_DIR "/qtv5170-log"), "--app-folder",
                                    QFile::encodeName(folder), "--demo", "--quiet"};
    std::vector<char*> args;
    for (QByteArray& s : storage)
        args.push_back(s.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}
