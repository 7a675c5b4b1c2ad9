#pragma once

#include "records/data/RecordStore.h"

#include <QSqlDatabase>

// The trace records on a PostgreSQL server shared by several benches (Qt's QPSQL driver). The
// tables datamain and datadetail are those of the local file plus the Station and Meter of each
// record, and a schema version row; they are created when missing. Record numbers stay "the next
// number": a save takes max + 1 under the primary key and takes the following one when another
// bench won the race, inside its own transaction. The password comes from libpq (~/.pgpass,
// PGPASSFILE, a service file), never from this program.
//
// Layout 2 adds typed columns for a lab's own tools, made on the server from the texts at each
// save: datadetail's time (timestamptz, the bench's local time with its zone), value and
// second_value (double precision in the function's unit, null for an overload or no reading),
// unit, second_unit, overload and second_overload ('+OL', '-OL' or null) and reason_code
// (integer); datamain's start_time and end_time. The view samples joins each sample with its
// record's station, meter, memo and start. A server of layout 1 is brought to layout 2 in place
// by the first connection that may change it.
class PgRecordStore : public RecordStore {
public:
    static constexpr int schemaVersion = 2;
    // The Qt SQL connection kept open between calls (one per process).
    static constexpr const char* connectionName = "QTV5170-records";

    // serverConnection: the name of the kept connection (empty: connectionName); each thread that
    // uses a store needs its own.
    PgRecordStore(RecordsConfig config, QString localConnection, QString serverConnection = {});

    bool saveRecord(TraceRecordHeader& header, QSqlError* error = nullptr) override;
    std::optional<TraceRecordHeader> loadRecord(qint64 recNo, QSqlError* error = nullptr) override;
    bool listRecords(std::vector<TraceRecordHeader>& records, QSqlError* error = nullptr) override;
    std::optional<TraceRecordHeader> visitRecord(qint64 recNo,
                                                 const std::function<void(const TraceRowView&)>& visitor,
                                                 QSqlError* error = nullptr) override;
    QString failureText(const QSqlError& error) const override;
    bool isServer() const override { return true; }

    // What the settings dialog's "Test" key reports: whether the server answers, and whether the
    // records tables are there (nothing is created).
    struct Probe {
        bool reached = false;
        int version = 0;    // 0: no records tables yet
        qint64 records = 0; // number of records when the tables are there
        QString reason;     // why the server could not be used
        QString text(const RecordsConfig& config) const;
    };
    Probe probe();

    // Copies every record of the local file to the server as a new record of this station, oldest
    // first, and removes each from the local file once the server has committed it. A record the
    // server holds already (a move cut off between the server's commit and the local delete) is
    // not copied again: only its local copy goes. *moved counts the records gone from the file,
    // *alreadyThere those of them that were on the server before.
    bool moveLocalRecords(int* moved, QSqlError* error = nullptr, int* alreadyThere = nullptr);

    // Closes the kept connection (tests, the end of the program).
    static void closeConnection();
    static void closeConnection(const QString& name);

    // Off only to measure what the typed columns cost (bench/): saves then write the texts alone
    // and leave the typed columns null.
    void setTypedColumns(bool on) { typedColumns_ = on; }

private:
    using RowSource = std::function<bool(const std::function<void(const TraceRowView&)>&, QSqlError*)>;

    // The open connection with the tables in place, or an invalid one with *error set.
    // *missingTables tells that the server answered but has no records tables (createSchema false).
    QSqlDatabase connect(bool createSchema, QSqlError* error, bool* missingTables = nullptr);
    bool saveRows(TraceRecordHeader& header, qint64 total, const RowSource& rows, QSqlError* error);

    RecordsConfig config_;
    QString local_;
    QString connection_;
    bool localFailure_ = false; // the last failure was the local file's, not the server's
    bool typedColumns_ = true;
};
