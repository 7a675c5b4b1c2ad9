// Figures of the record stores: saving and loading a record of 100,000 samples and listing 10,000
// records, on a PostgreSQL server started on this machine for the run, each beside the same
// operation on the local SQLite file in the same run; the save with the server's typed columns
// beside the same save without them; the migration of a layout-1 server's samples.
//
//   bench_RecordStore [--samples N] [--records N] [--runs N] [--migrate N]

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

// Takes the vector by value, so sorting leaves the caller's times untouched. An even count gives
// the upper of the two middle values, not their mean: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and returns
// v[2] = 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The median time of runs calls of op in milliseconds; -1 when a call failed.
double timeOf(int runs, const std::function<bool()>& op)
{
    // The first failure ends the loop and discards the times already taken, so a figure never
    // rests on part of its runs. Zero runs would give 0 rather than -1; main keeps runs at 1 or
    // more.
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

// Prints the statement with the database's error on failure, so callers can chain calls with &&
// and still see which one stopped the chain.
bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// A figure passes when both timings succeeded and the server's lies strictly below limit. A limit
// of 0 or less means that there is none. With limit 2000, a server time of 1999 passes and 2000
// fails; a local time of -1 fails whatever the server did.
void report(const QString& figure, const QString& goal, double server, double local, double limit)
{
    const QString measured =
        millis(server) + QStringLiteral(" (local file ") + millis(local) + QLatin1Char(')');
    result(figure, goal, measured, server >= 0 && local >= 0 && (limit <= 0 || server < limit));
}

} // namespace

// The figures build on each other, so their order matters: the saves create the records that the
// load reads, the listing adds headers beside them, and the migration comes last because it drops
// the server's tables.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int samples = 100000;
    int records = 10000;
    int runs = 5;
    int migrate = 1000000;
    const QStringList args = app.arguments();
    // Options are read in pairs of name and value. A last name without a value is ignored, and an
    // unknown name is skipped with its value. Text that is not a number becomes 0, which --runs
    // and --migrate raise to 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--samples"))
            samples = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--records"))
            records = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--migrate"))
            migrate = std::max(1, args.at(i + 1).toInt());
    }

    PgServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_RecordStore: %s\n", qPrintable(server.error()));
        // The failed start is also reported as a figure, with the error cut to 60 characters.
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
        // The inner block ends the life of the stores and database handles before the connections
        // are closed below it.
        QSqlDatabase localDb = Database::connection(ctx);
        LocalRecordStore local(ctx.dbConnection);
        PgRecordStore remote(server.config(QStringLiteral("bench")), ctx.dbConnection);

        // A working trace of the size of a long run, comments on some samples.
        TraceStore trace(ctx.dbConnection);
        // One transaction spans all the appends and the update; otherwise SQLite would commit each
        // statement by itself, which is far slower for this many rows.
        localDb.transaction();
        // Sample 3725 gets the time 10:02:05 and the value 1.003725 VDC. The hour stays 10, so
        // times repeat after 3600 samples, while the sequence number keeps growing.
        for (int s = 0; s < samples; ++s)
            trace.append({s,
                          QStringLiteral("2026/12/31 10:%1:%2")
                              .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(s % 60, 2, 10, QLatin1Char('0')),
                          QStringLiteral("%1 VDC").arg(1.0 + s * 1e-6, 0, 'f', 6), QStringLiteral("50.00 Hz"),
                          s % 50 == 0 ? '1' : '0', s, 1});
        exec(localDb,
             QStringLiteral("update datatemp set Comment='checked ' || SeqNo where SeqNo % 1000 = 0"));
        localDb.commit();

        std::vector<TraceRecordHeader> list;
        // Returns a closure that holds the store by reference, so the store must outlive it. Each
        // call starts from a fresh header, and a failure is printed here before timeOf turns it
        // into -1.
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

        // What the typed columns cost: the same save, the texts alone, in turns so that neither
        // gets a warmer server.
        PgRecordStore textsOnly(server.config(QStringLiteral("bench")), ctx.dbConnection);
        textsOnly.setTypedColumns(false);
        std::vector<double> typedTimes;
        std::vector<double> textTimes;
        // Each turn takes a single time of each kind; the medians are formed after the loop.
        for (int i = 0; i < runs; ++i) {
            textTimes.push_back(timeOf(1, save(textsOnly)));
            typedTimes.push_back(timeOf(1, save(remote)));
        }
        resultBesideFloor(
            QStringLiteral("save %1 samples to the records server with the typed columns (floor: "
                           "the same save without them)")
                .arg(samples),
            median(typedTimes), median(textTimes), 1.5, 2000.0);

        // Reads record 1, so the saves have to come first. An empty result counts as a failure.
        auto load = [](RecordStore& store) { return [&store] { return store.loadRecord(1).has_value(); }; };
        const double loadServer = timeOf(runs, load(remote));
        const double loadLocal = timeOf(runs, load(local));
        report(QStringLiteral("load %1 samples from the records server").arg(samples),
               QStringLiteral("beside local"), loadServer, loadLocal, 0.0);

        // Many headers, as a lab's server gathers over the years.
        QSqlDatabase serverDb = QSqlDatabase::database(QString::fromLatin1(PgRecordStore::connectionName));
        // Both inserts number their headers from 100 to records + 99, which is 100 to 10099 for
        // 10,000 records. Starting at 100 leaves the low numbers to the records saved above. These
        // headers have no samples.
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
        // Taken before the local listing reuses the same list. The count includes the records
        // saved earlier, so it can exceed the number asked for.
        const qint64 listed = qint64(list.size());
        const double listLocal = filled ? timeOf(runs * 2, listAll(local)) : -1.0;
        report(QStringLiteral("list %1 records on the records server").arg(listed),
               QStringLiteral("< 200 ms"), listServer, listLocal, 200.0);
        // A lab's server of the first layout, texts only, brought to the typed layout in place.
        exec(serverDb, QStringLiteral("drop table if exists datadetail, datamain, recordsschema cascade"));
        // The && chain stops at the first statement that fails. Sample n goes to record n % 10 + 1
        // with SeqNo n / 10, so each pair is unique as the primary key demands: n = 123456 becomes
        // record 7, SeqNo 12345, at 13:25:45. The closing vacuum analyze settles the table and its
        // statistics before anything is timed.
        const bool layoutOne =
            exec(serverDb, QStringLiteral("create table recordsschema (version integer not null)")) &&
            exec(serverDb, QStringLiteral("insert into recordsschema values (1)")) &&
            exec(serverDb,
                 QStringLiteral("create table datamain (RecNo integer primary key, StartTime text,"
                                " EndTime text, Comment text, PUnit text, SUnit text, RecStyle text,"
                                " Station text not null default '', Meter text not null default '')")) &&
            exec(serverDb,
                 QStringLiteral("create table datadetail (recno integer not null, SeqNo integer not null,"
                                " RecTime text, PVal text, SVal text, Reason text, Comment text,"
                                " TimeTick bigint, DiffLastTime bigint, primary key (recno, SeqNo))")) &&
            exec(serverDb,
                 QStringLiteral("insert into datamain select r, '2026/12/31 10:00:00', '2026/12/31 11:00:00',"
                                " 'memo', 'V', 'Hz', '0', 'bench', '' from generate_series(1, 10) r")) &&
            exec(serverDb,
                 QStringLiteral("insert into datadetail select n % 10 + 1, n / 10,"
                                " to_char(timestamp '2026-12-31 10:00:00' + n / 10 * interval '1 second',"
                                " 'YYYY/MM/DD HH24:MI:SS'), (1 + n * 1e-7)::text || ' VDC', '50.00 Hz',"
                                " case when n % 50 = 0 then '1' else '0' end, '', n / 10, 1"
                                " from generate_series(0, %1 - 1) n")
                     .arg(migrate)) &&
            exec(serverDb, QStringLiteral("vacuum analyze datadetail"));
        // Qt expects no copy of a connection to remain in use when it is removed, so this handle
        // is let go before the close.
        serverDb = QSqlDatabase(); // the next connection checks the layout anew
        PgRecordStore::closeConnection();
        double migration = -1.0;
        if (layoutOne) {
            QElapsedTimer timer;
            timer.start();
            // The first use of the store after the close, so the time covers connecting, the
            // migration and listing the ten headers.
            if (remote.listRecords(list))
                migration = double(timer.nsecsElapsed()) / 1e6;
        }
        // The floor: a bare rewrite of every sample row, which any migration that fills columns does.
        QSqlDatabase again = QSqlDatabase::database(QString::fromLatin1(PgRecordStore::connectionName));
        QElapsedTimer timer;
        timer.start();
        // Setting a column to itself still makes PostgreSQL write a new version of each row. The
        // update is skipped when the migration failed, and the floor is then -1 too.
        const bool rewritten =
            migration >= 0 && exec(again, QStringLiteral("update datadetail set Comment = Comment"));
        const double rewrite = rewritten ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
        // Passes whenever the migration succeeded; the rewrite time is printed for comparison and
        // has no say in the outcome.
        result(QStringLiteral("migrate %1 samples of a layout-1 server to the typed layout").arg(migrate),
               QStringLiteral("printed"),
               millis(migration) + QStringLiteral(" (a bare rewrite of the rows: ") + millis(rewrite) +
                   QLatin1Char(')'),
               migration >= 0);
    }
    PgRecordStore::closeConnection();
    Database::close(ctx.dbConnection);
    // A figure that misses its goal does not change the exit code; 1 is returned only when the
    // server or the local database could not be opened.
    return 0;
}
