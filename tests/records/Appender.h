#pragma once

// The sample writer that tests kill with SIGKILL while it appends: samples go into the sample
// table of the application folder given as the first argument until it is killed, each SeqNo
// printed once it is stored.
//
// With a second argument "stray", samples come every 20 ms from a timer and the tenth is followed
// by an open and close of QTV5170.db behind SQLite's back (as a library might do); with "dialog",
// by `dialog(folder)` instead, which returns once the dialog is gone (records_dialog_appender
// opens the program's file dialog). Then "posix-locks N" (the POSIX locks this process still
// holds on the file, from /proc/locks) and "closed" are printed.

#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/SampleRecorder.h"
#include "records/data/TraceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

namespace appender {

inline int posixLocksOn(const QString& file)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return -1;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(info.st_ino)) + ' ';
    const QByteArray pid = ' ' + QByteArray::number(QCoreApplication::applicationPid()) + ' ';
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    int n = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains(" POSIX ") && line.contains(pid) && line.contains(inode))
            ++n;
    }
    return n;
}

inline int run(int argc, char** argv, const std::function<void(const QString& folder)>& dialog = {})
{
    if (argc < 2)
        return 2;
    const QByteArray mode = argc < 3 ? QByteArray() : QByteArray(argv[2]);
    if (mode == "dialog" && !dialog)
        return 2;
    CoreContext ctx;
    ctx.appFolder = QString::fromLocal8Bit(argv[1]);
    const QString reason = Database::open(ctx);
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    // What the sample table does with a reading, without the table: classify (no conditions, every
    // reading), number, store.
    TraceStore store(Database::connectionName(ctx));
    SampleRecorder recorder(store);
    if (!store.clear())
        std::fprintf(stderr, "the old trace was not cleared\n");
    recorder.reset();
    int i = 0;
    auto appendOne = [&] {
        Reading reading;
        reading.primary = i;
        reading.readTime = i;
        reading.now = ctx.clock->now();
        const SampleRecorder::Outcome outcome =
            recorder.record(reading, SampleConditions{}, QStringLiteral("1"));
        if (outcome.status == SampleRecorder::Outcome::Status::Waiting) {
            std::fprintf(stderr, "sample %d not stored\n", i);
            std::exit(1);
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
        ++i;
    };
    if (mode != "dialog" && mode != "stray") {
        for (;;)
            appendOne();
    }

    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, QCoreApplication::instance(), [&] {
        appendOne();
        if (i != 10)
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), [&] {
            if (mode == "dialog") {
                dialog(ctx.appFolder);
            } else {
                QFile stray(ctx.databaseFile());
                if (stray.open(QIODevice::ReadOnly))
                    stray.read(100);
                stray.close();
            }
            std::printf("posix-locks %d\n", posixLocksOn(ctx.databaseFile()));
            std::printf("closed\n");
            std::fflush(stdout);
        });
    });
    ticks.start(20);
    return QCoreApplication::exec();
}

} // namespace appender
