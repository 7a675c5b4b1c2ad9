/*
 * Runs the move as a command-line job: it finds the folder, checks that its settings name a
 * PostgreSQL server, opens the local database and lets PgRecordStore do the moving. Each step
 * needs the one before it, and a failure in one ends the run with exit code 1 and a message on
 * stderr.
 */
#include "app/MoveRecords.h"

#include "core/AppFolder.h"
#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"

#include <cstdio>

int moveRecordsToServer(const QString& requestedFolder)
{
    CoreContext ctx;
    QString why;
    ctx.appFolder = AppFolder::resolve(requestedFolder, &why);
    if (ctx.appFolder.isEmpty()) {
        std::fprintf(stderr, "qtv5170: %s\n", qPrintable(why));
        return 1;
    }
    const RecordsConfig config = RecordsConfig::load(ctx.iniFile());
    if (config.store != RecordsConfig::Store::PostgreSql) {
        std::fprintf(stderr,
                     "qtv5170: %s keeps the records in the local file; choose a records server first "
                     "([Records] Store=postgresql)\n",
                     qPrintable(ctx.iniFile()));
        return 1;
    }
    why = Database::open(ctx);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "qtv5170: %s\n", qPrintable(why));
        return 1;
    }
    int status = 0;
    {
        // The inner block destroys the store before the connections are closed below.
        PgRecordStore server(config, ctx.dbConnection);
        server.setProgress([](qint64 done, qint64 total) {
            std::printf("  %lld of %lld samples\r", static_cast<long long>(done),
                        static_cast<long long>(total));
            // The progress line ends in \r, to be overwritten by the next; without a newline
            // stdout may hold it back.
            std::fflush(stdout);
        });
        int moved = 0;
        int alreadyThere = 0;
        QSqlError error;
        const bool ok = server.moveLocalRecords(&moved, &error, &alreadyThere);
        // Printed before ok is looked at, so a move that fails partway still tells how many
        // records it moved.
        std::printf("moved %d records from %s to %s as station %s\n", moved, qPrintable(ctx.databaseFile()),
                    qPrintable(config.serverName()), qPrintable(config.stationName()));
        if (alreadyThere > 0)
            std::printf("%d of them were on the server already (an earlier move was cut off); only their "
                        "local copies were removed\n",
                        alreadyThere);
        if (!ok) {
            std::fprintf(stderr, "qtv5170: %s\n", qPrintable(server.failureText(error)));
            status = 1;
        }
    }
    PgRecordStore::closeConnection();
    Database::close(ctx.dbConnection);
    return status;
}
