// Appends samples to the sample table of the application folder given as the first argument
// until it is killed, printing each SeqNo once AppendData has returned.

#include "core/AppContext.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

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
    frmDataTable table(ctx);
    table.conditionSource = [] { return SampleConditions{}; };
    table.ClearData();
    table.txtTimerSample->setText(QStringLiteral("1"));
    for (int i = 0;; ++i) {
        table.ReadValue = i;
        ctx.LastReadTime = i;
        if (!table.AppendData())
            return 1;
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}
