// Saves many small records to the records server chosen in <folder>/QTV-5170.ini, each with its
// own samples marked with this process's tag, as a bench would. The concurrency test runs two at
// once. Usage: records_pgsaver FOLDER TAG RECORDS SAMPLES
#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: records_pgsaver FOLDER TAG RECORDS SAMPLES\n");
        return 2;
    }
    CoreContext ctx;
    ctx.appFolder = args.at(1);
    const QString tag = args.at(2);
    const int records = args.at(3).toInt();
    const int samples = args.at(4).toInt();
    const QString why = Database::open(ctx);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    int status = 0;
    {
        TraceStore working(ctx.dbConnection);
        const std::unique_ptr<RecordStore> store = makeRecordStore(ctx);
        for (int r = 0; r < records && status == 0; ++r) {
            working.clear();
            const QString mark = QStringLiteral("%1-%2").arg(tag).arg(r);
            for (int s = 0; s < samples; ++s)
                working.append({s, QStringLiteral("t%1").arg(s), mark + QStringLiteral(":%1").arg(s),
                                QStringLiteral("0"), '0', s, s == 0 ? 0 : 1});
            TraceRecordHeader header;
            header.memo = mark;
            QSqlError error;
            if (!store->saveRecord(header, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(store->failureText(error)));
                status = 1;
            } else {
                std::printf("%lld %s\n", header.recNo, qPrintable(mark));
            }
        }
    }
    PgRecordStore::closeConnection();
    Database::close(ctx.dbConnection);
    return status;
}
