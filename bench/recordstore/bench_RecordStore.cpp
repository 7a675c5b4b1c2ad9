// Figures of the record stores: saving and loading a record of 100,000 samples and listing 10,000
// records, on a PostgreSQL server started on this machine for the run, each beside the same
// operation on the local SQLite file in the same run.
//
//   bench_RecordStore [--samples N] [--records N] [--runs N]

#include "BenchResult.h"
#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordStore.h"
#include "support/PgServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median time of runs calls of op in milliseconds; -1 when a call failed.
double timeOf(int runs, const std::function<bool()>& op)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!op())
            return -1.0;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

void report(const QString& figure, const QString& goal, double server, double local, double limit)
{
    const QString measured =
        millis(server) + QStringLiteral(" (local file ") + millis(local) + QLatin1Char(')');
    result(figure, goal, measured, server >= 0 && local >= 0 && (limit <= 0 || server < limit));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int samples = 100000;
    int records = 10000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--samples"))
            samples = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--records"))
            records = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
    }

    PgServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_RecordStore: %s\n", qPrintable(server.error()));
        result(QStringLiteral("records server starts"), QStringLiteral("starts"), server.error().left(60),
               false);
        return 1;
    }
    QTemporaryDir dir;
    CoreContext ctx;
    ctx.appFolder = dir.path();
    if (const QString why = Database::open(ctx); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    {
        QSqlDatabase localDb = Database::connection(ctx);
        LocalRecordStore local(ctx.dbConnection);
        PgRecordStore remote(server.config(QStringLiteral("bench")), ctx.dbConnection);

        // A working trace of the size of a long run, comments on some samples.
        TraceStore trace(ctx.dbConnection);
        localDb.transaction();
        for (int s = 0; s < samples; ++s)
            trace.append({s, QStringLiteral("2026/12/31 10:%1:%2").arg(s / 60 % 60).arg(s % 60),
                          QStringLiteral("%1 VDC").arg(1.0 + s * 1e-6, 0, 'f', 6), QStringLiteral("50.00 Hz"),
                          s % 50 == 0 ? '1' : '0', s, 1});
        exec(localDb,
             QStringLiteral("update datatemp set Comment='checked ' || SeqNo where SeqNo % 1000 = 0"));
        localDb.commit();

        std::vector<TraceRecordHeader> list;
        auto save = [](RecordStore& store) {
            return [&store] {
                TraceRecordHeader header;
                header.memo = QStringLiteral("bench");
                QSqlError error;
                if (!store.saveRecord(header, &error)) {
                    std::fprintf(stderr, "%s\n", qPrintable(store.failureText(error)));
                    return false;
                }
                return true;
            };
        };
        // The first save to the server also creates its tables: time the steady state.
        save(remote)();
        const double saveServer = timeOf(runs, save(remote));
        const double saveLocal = timeOf(runs, save(local));
        report(QStringLiteral("save %1 samples to the records server").arg(samples),
               QStringLiteral("< 2000 ms"), saveServer, saveLocal, 2000.0);

        auto load = [](RecordStore& store) { return [&store] { return store.loadRecord(1).has_value(); }; };
        const double loadServer = timeOf(runs, load(remote));
        const double loadLocal = timeOf(runs, load(local));
        report(QStringLiteral("load %1 samples from the records server").arg(samples),
               QStringLiteral("beside local"), loadServer, loadLocal, 0.0);

        // Many headers, as a lab's server gathers over the years.
        QSqlDatabase serverDb = QSqlDatabase::database(QString::fromLatin1(PgRecordStore::connectionName));
        const bool filled =
            exec(serverDb,
                 QStringLiteral("insert into datamain (RecNo,StartTime,EndTime,Comment,PUnit,SUnit,RecStyle,"
                                "Station,Meter) select n, '2026/12/31 10:00:00', '2026/12/31 11:00:00',"
                                " 'memo ' || n, 'V', 'Hz', '0', 'bench ' || (n % 7), ''"
                                " from generate_series(100, %1) as n")
                     .arg(records + 99)) &&
            exec(localDb, QStringLiteral(
                              "with recursive n(x) as (select 100 union all select x + 1 from n where x < %1)"
                              " insert into datamain select x, '2026/12/31 10:00:00',"
                              " '2026/12/31 11:00:00', 'memo ' || x, 'V', 'Hz', '0' from n")
                              .arg(records + 99));
        auto listAll = [&list](RecordStore& store) {
            return [&store, &list] { return store.listRecords(list); };
        };
        const double listServer = filled ? timeOf(runs * 2, listAll(remote)) : -1.0;
        const qint64 listed = qint64(list.size());
        const double listLocal = filled ? timeOf(runs * 2, listAll(local)) : -1.0;
        report(QStringLiteral("list %1 records on the records server").arg(listed),
               QStringLiteral("< 200 ms"), listServer, listLocal, 200.0);
    }
    PgRecordStore::closeConnection();
    Database::close(ctx.dbConnection);
    return 0;
}
