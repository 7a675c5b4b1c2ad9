// Writing back the samples that waited for the database: 3,600 (an hour at one a second) held by
// another connection's write lock, then the lock goes and the run's readings go on, one a tick.
// Each tick writes its own reading and part of the queue within a time budget: the figure is the
// longest tick while the queue drains, beside the floor of a bare one-row commit on the same disk.

#include "BareSqlite.h"
#include "BenchResult.h"
#include "records/data/Database.h"
#include "records/data/SampleRecorder.h"
#include "records/data/Statements.h"
#include "records/data/TraceStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QTV5170.db"));
    const QString connection = QStringLiteral("bench");
    if (!Database::open(file, connection).isEmpty())
        return 1;
    {
        // No wait on the lock while the queue fills: the bench would take an hour otherwise.
        QSqlDatabase db = QSqlDatabase::database(connection);
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            return 1;
    }
    constexpr int queued = 3600;
    TraceStore store(connection);
    SampleRecorder recorder(store);
    const SampleConditions none;
    double clock = 0.0;
    const QDateTime start = QDateTime::currentDateTime();
    auto reading = [&] {
        clock += 1.0;
        return Reading{1.5,       std::nullopt, QStringLiteral("V"),
                       QString(), clock,        start.addSecs(qint64(clock))};
    };
    {
        BareSqlite other(file);
        other.exec("BEGIN EXCLUSIVE");
        other.exec("INSERT INTO datamain (RecNo, Comment) VALUES (900, 'other')");
        for (int i = 0; i < queued; ++i)
            recorder.record(reading(), none, QStringLiteral("1"));
        other.exec("ROLLBACK");
    }
    if (recorder.waitingCount() != queued) {
        std::printf("the queue holds %lld, not %d\n", qint64(recorder.waitingCount()), queued);
        return 1;
    }

    std::vector<double> ticks;
    QElapsedTimer all;
    all.start();
    while (recorder.waitingCount() > 0 && ticks.size() < 10000) {
        QElapsedTimer t;
        t.start();
        recorder.record(reading(), none, QStringLiteral("1"));
        ticks.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double drained = double(all.nsecsElapsed()) / 1e6;
    const double longest = *std::max_element(ticks.begin(), ticks.end());

    // The floor: one bare one-row commit on the same disk.
    std::vector<double> bare;
    {
        BareSqlite db(dir.filePath(QStringLiteral("floor.db")));
        db.exec(Statements::CreateDataTemp);
        BareSqlite::Statement insert(db.handle(), Statements::InsertTemp);
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            sqlite3_bind_int64(insert.get(), 1, i);
            sqlite3_step(insert.get());
            sqlite3_reset(insert.get());
            bare.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(bare.begin(), bare.end());
    const double floorMs = bare[bare.size() / 2];
    std::printf("write-back of %d waiting samples: %zu ticks, %.1f ms of work in all, longest tick %.2f ms; "
                "floor (bare one-row commit) %.3f ms\n",
                queued, ticks.size(), drained, longest, floorMs);
    result(QStringLiteral("longest tick while %1 waiting samples are written back (floor: a bare one-row "
                          "commit, %2 ms)")
               .arg(queued)
               .arg(floorMs, 0, 'f', 3),
           QStringLiteral("< 20 ms"), millis(longest, 2), longest < 20.0);
    Database::close(connection);
    return 0;
}
