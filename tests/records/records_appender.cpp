// Appends samples to the sample table of the application folder given as the first argument
// until it is killed, printing each SeqNo once AppendData has returned.
//
// With a second argument "dialog", samples come every 20 ms from a timer and, after the tenth, a
// file-save dialog of the program opens on the application folder, stays up while the samples go
// on (as a modal box does during a run) and is cancelled. With "stray", the tenth sample is
// followed by an open and close of QTV5170.db behind SQLite's back instead (as a library might
// do). Then "posix-locks N" (the POSIX locks this process still holds on the file, from
// /proc/locks) and "closed" are printed.

#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "records/RecordsLinks.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

namespace {

int posixLocksOn(const QString& file)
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    AppContext ctx;
    ctx.appFolder = QString::fromLocal8Bit(argv[1]);
    const QString reason = Database::open(ctx);
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    frmDataTable table(ctx, makeRecordsLinks(ctx));
    table.conditionSource = [] { return SampleConditions{}; };
    table.ClearData();
    table.txtTimerSample->setText(QStringLiteral("1"));
    int i = 0;
    auto appendOne = [&] {
        table.ReadValue = i;
        ctx.LastReadTime = i;
        if (!table.AppendData()) {
            std::fprintf(stderr, "sample %d not stored\n", i);
            std::exit(1);
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
        ++i;
    };
    const QByteArray mode = argc < 3 ? QByteArray() : QByteArray(argv[2]);
    if (mode != "dialog" && mode != "stray") {
        for (;;)
            appendOne();
    }

    // The dialog is the only window: closing it must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &app, [&] {
        appendOne();
        if (i != 10)
            return;
        QTimer::singleShot(0, &app, [&] {
            if (mode == "dialog") {
                // Cancelled once the dialog has listed the folder (its model reads it in a thread).
                QTimer::singleShot(1500, &app, [] {
                    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                        dialog->reject();
                });
                ctx.fileDialogs.save(nullptr, QStringLiteral("Export"), ctx.appFolder,
                                     QStringLiteral("trace.csv"), QStringLiteral("CSV (*.csv)"));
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
    return QApplication::exec();
}
