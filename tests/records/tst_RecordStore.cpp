/*
 * Runs the record stores through saving, listing, loading, updating, moving and migrating, and
 * compares what they hold with the working trace in a fixture's local file. Test cases fill that
 * trace, save it as a record, then read it back through the store or by plain SQL on a connection
 * of their own. Several cases run once per store, chosen through the ini file. The server is
 * shared by all cases, so its tables are dropped before each of them. Later cases add failures
 * part-way, child programs, the server's typed columns and an older table layout.
 */
#include "RecordsFixture.h"
#include "common/Overload.h"
#include "common/TextRules.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordStore.h"
#include "records/data/TraceRecovery.h"
#include "support/PgServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <ctime>

// The record stores on real databases: the local SQLite file, and a PostgreSQL server that this
// test starts in a temporary folder and stops at the end.
class tst_RecordStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sameOnBothStores_data();
    void sameOnBothStores();
    void failedLoadKeepsTheWorkingTrace_data();
    void failedLoadKeepsTheWorkingTrace();
    void savedTraceIsNotOfferedAgain_data();
    void savedTraceIsNotOfferedAgain();
    void textsStoredExactly_data();
    void textsStoredExactly();
    void probeAndSchema();
    void concurrentSaves();
    void serverStoppedMidSave();
    void passwordInNoFile();
    void moveLocalRecordsToServer();
    void moveCutOffAfterServerCommit();
    void loggerSavesToTheServer();
    void serviceFile();
    void stationTypedWithCommas_data();
    void stationTypedWithCommas();
    void typedColumns();
    void olderLayoutMigrated();

private:
    // Used by the _data slots whose test needs just the store's name. Qt Test runs the slot of the
    // same name without _data once per row, so one body checks both stores.
    void addStores();
    // The store of the row's name, beside the fixture's local file, as the ini file chooses it.
    std::unique_ptr<RecordStore> storeFor(RecordsFixture& f, const QString& which);
    // Runs SQL on the server as the test's own connection.
    QStringList serverRows(const QString& sql);
    QStringList typedMismatches(const QString& condition, qsizetype* compared);

    // Started once in initTestCase() and shared by the cases, which may pause and resume it. What
    // a case saves there is visible to the next one unless init() drops it.
    PgServer server;
};

namespace {

// A trace across a year's end with every kind of reading: real ones, overloads as the meter
// sends them and as the display shows them, a second display's filler, a time that is no date.
struct TypedSample {
    const char* recTime;
    const char* primary;
    const char* second;
    // A digit as a character. The server also keeps it as a number, and typedColumns() adds the
    // six of them up: 0+1+0+2+3+4 = 10.
    char reason;
};
// typedColumns() and olderLayoutMigrated() both count on these rows: averages, overload signs,
// seconds between first and last time. A changed or added row means working those expected numbers
// out again.
const TypedSample typedTrace[] = {
    {"2026/12/31 23:59:58", "1.5 V", "50 Hz", '0'},
    {"2026/12/31 23:59:59", "9.9E+37 V", "50.1 Hz", '1'},
    {"2027/01/01 00:00:00", "-2.25 V", "9.9E+37 Hz", '0'},
    {"2027/01/01 00:00:01", "-9.9E+37 V", "0", '2'},
    {"2027/01/01 00:00:02", "OL V", "49.9 Hz", '3'},
    {"2027/02/30 00:00:03", "3 V", "0", '4'},
};

// Appends one sample whose other fields follow from seq. For seq 1 that is time 2026/12/31
// 10:00:01, second reading "1 kHz", reason '2', tick 1 and difference 1; for seq 0 the reason is
// '0' and the difference 0. From seq 60 on the text is no longer a time of day, which does not
// matter to the tests that store it as text.
void addSample(TraceStore& working, qint64 seq, const QString& primary)
{
    QVERIFY(
        working.append({seq, QStringLiteral("2026/12/31 10:00:%1").arg(seq, 2, 10, QLatin1Char('0')), primary,
                        QStringLiteral("%1 kHz").arg(seq), seq == 1 ? '2' : '0', seq, seq == 0 ? 0 : 1}));
}

// The working trace as "SeqNo|RecTime|PVal|SVal|Reason|Comment|TimeTick|DiffLastTime" rows.
QStringList working(const RecordsFixture& f)
{
    // Ordered by SeqNo, so two snapshots can be compared as plain lists: one taken before a save
    // or a failure, the other after a load or the failure.
    return f.rows(QStringLiteral("select * from datatemp order by SeqNo"));
}

// Joins the header fields that both stores keep. Station is left out because its expected value
// differs by store, and the tests check it apart.
QString describe(const TraceRecordHeader& h)
{
    // The number goes in first, then the six texts in one call. A call with several arguments
    // replaces its places in one pass, so a percent sign in a memo is not taken for another place.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(h.recNo)
        .arg(h.startTime, h.endTime, h.memo, h.primaryUnit, h.secondUnit, h.recStyle);
}

} // namespace

// Runs once before the cases; if it fails, Qt Test runs none of them. The zone is set before
// anything is started, so child programs inherit it too: the logger's export is expected to carry
// +09:00.
void tst_RecordStore::initTestCase()
{
    // A zone east of UTC: a time read in the wrong zone is off by hours.
    qputenv("TZ", "Asia/Tokyo");
    // Changing the environment alone need not reach the C library's time functions; tzset() makes
    // them read TZ again.
    tzset();
    QVERIFY2(server.start(), qPrintable(server.error()));
}

void tst_RecordStore::cleanupTestCase()
{
    // The client's connection goes first, while there is still a server to take leave of.
    PgRecordStore::closeConnection();
    server.stop();
}

void tst_RecordStore::init()
{
    // Every case starts without records tables on the server.
    PgRecordStore::closeConnection();
    // "if exists" lets the first case pass, when there is nothing to drop, and "cascade" also
    // drops what depends on the tables, such as a view over them. The next use of a store
    // therefore has to set up its tables again.
    serverRows(QStringLiteral("drop table if exists datadetail, datamain, recordsschema cascade"));
}

// Gives one text per result row, its columns joined by '|', and an empty list for a statement
// without rows. A failure comes back as a row starting with "error: ", so a comparison that fails
// shows the server's message. Null and empty text both come out empty; queries that must tell them
// apart use coalesce.
QStringList tst_RecordStore::serverRows(const QString& sql)
{
    // A connection of its own for each call: the server may have been restarted since the last.
    const QString name = QStringLiteral("test-admin");
    QStringList out;
    {
        // The inner block ends the life of db and the query before removeDatabase() is called. Qt
        // wants no object still using a connection when its name is removed, and the fixed name
        // can then be added again by the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const RecordsConfig c = server.config();
        db.setHostName(c.host);
        db.setPort(c.port);
        db.setDatabaseName(c.database);
        db.setUserName(c.user);
        if (!db.open()) {
            out << QStringLiteral("error: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            // Keeps notices, such as those about a missing table in "drop table if exists", out of
            // the test's output. Warnings and errors still come through.
            q.exec(QStringLiteral("set client_min_messages to warning"));
            if (!q.exec(sql))
                out << QStringLiteral("error: ") + q.lastError().text();
            // After a failed statement next() gives false, so the error row stays the only one in
            // the list.
            while (q.next()) {
                QStringList cols;
                for (int i = 0; i < q.record().count(); ++i)
                    cols << q.value(i).toString();
                out << cols.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

void tst_RecordStore::addStores()
{
    QTest::addColumn<QString>("store");
    QTest::newRow("local") << QStringLiteral("local");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Writes the settings into the fixture's ini and then builds the store from the fixture's context.
// The order matters: the factory is given only the context, so the choice must be on disk before
// it runs. The default settings stand for the local file.
std::unique_ptr<RecordStore> tst_RecordStore::storeFor(RecordsFixture& f, const QString& which)
{
    RecordsConfig config = which == QLatin1String("postgresql") ? server.config() : RecordsConfig{};
    // A failed write only warns, since QVERIFY returns without a value and cannot stand in a
    // function that has a result. sameOnBothStores() compares isServer() with the wanted store, so
    // a wrong choice shows there.
    if (!config.save(f.ctx->iniFile()))
        qWarning("cannot write %s", qPrintable(f.ctx->iniFile()));
    return makeRecordStore(*f.ctx);
}

void tst_RecordStore::sameOnBothStores_data()
{
    addStores();
}

void tst_RecordStore::sameOnBothStores()
{
    QFETCH(QString, store);
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, store);
    QCOMPARE(records->isServer(), store == QLatin1String("postgresql"));
    // The working trace is in the local file for both stores; the server receives only saved
    // records. That is why the same helper can read the trace back in either run.
    TraceStore trace(f.ctx->dbConnection);
    std::vector<TraceRecordHeader> list;
    QVERIFY(records->listRecords(list));
    QVERIFY(list.empty());

    // Two new records take the next numbers.
    for (int i = 0; i < 3; ++i)
        addSample(trace, i, QStringLiteral("%1 V").arg(i));
    // The comment is set before the snapshot, so the check after the load also covers the samples'
    // Comment column.
    QVERIFY(trace.setComment(1, QStringLiteral("peak")));
    const QStringList firstRows = working(f);
    TraceRecordHeader first{0,
                            QStringLiteral("start1"),
                            QStringLiteral("end1"),
                            QStringLiteral("memo1"),
                            QStringLiteral("V"),
                            QStringLiteral("kHz"),
                            QStringLiteral("0")};
    // A header with number 0 asks for a new record. The store writes the number it gave back into
    // the header, here 1, and a header with that number then means an update.
    QVERIFY(records->saveRecord(first));
    QCOMPARE(first.recNo, 1);
    // The second record has fewer samples, other units and no comment, so a load that mixed up the
    // two records, or left old samples behind, would not match its snapshot.
    QVERIFY(trace.clear());
    for (int i = 0; i < 2; ++i)
        addSample(trace, i, QStringLiteral("-%1 mA").arg(i));
    const QStringList secondRows = working(f);
    TraceRecordHeader second{0,
                             QStringLiteral("start2"),
                             QStringLiteral("end2"),
                             QStringLiteral("memo2"),
                             QStringLiteral("mA"),
                             QString(),
                             QStringLiteral("1")};
    QVERIFY(records->saveRecord(second));
    QCOMPARE(second.recNo, 2);

    // Load puts the record's samples in the working trace, whatever was there.
    std::optional<TraceRecordHeader> loaded = records->loadRecord(1);
    QVERIFY(loaded);
    QCOMPARE(describe(*loaded), QStringLiteral("1|start1|end1|memo1|V|kHz|0"));
    QCOMPARE(working(f), firstRows);

    // An update replaces the memo and the samples of that record only.
    QVERIFY(trace.setComment(2, QStringLiteral("late")));
    addSample(trace, 3, QStringLiteral("3 V"));
    const QStringList updatedRows = working(f);
    // The update starts from the loaded header because its number tells the store which record to
    // replace. Of the two fields changed here only the memo may reach the record; the list below
    // still shows "start1".
    TraceRecordHeader update = *loaded;
    update.memo = QStringLiteral("memo1 again");
    update.startTime = QStringLiteral("ignored on update");
    QVERIFY(records->saveRecord(update));
    QCOMPARE(update.recNo, 1);

    // Clear empties the working trace only; the records stay.
    QVERIFY(trace.clear());
    QVERIFY(records->listRecords(list));
    QStringList listed;
    for (const TraceRecordHeader& h : list)
        listed << QStringLiteral("%1|%2|%3|%4").arg(h.recNo).arg(h.startTime, h.endTime, h.memo);
    // The list runs from the newest record to the oldest, so number 2 comes first. Other tests
    // rely on this when they take front() or back().
    QCOMPARE(listed, (QStringList{"2|start2|end2|memo2", "1|start1|end1|memo1 again"}));
    loaded = records->loadRecord(2);
    QVERIFY(loaded);
    QCOMPARE(describe(*loaded), QStringLiteral("2|start2|end2|memo2|mA||1"));
    // Loading record 2 after the update of record 1 shows that the update left the other record's
    // samples as they were.
    QCOMPARE(working(f), secondRows);
    loaded = records->loadRecord(1);
    QVERIFY(loaded);
    QCOMPARE(working(f), updatedRows);

    // No such record: nothing found, no error, the working trace kept; an update of it fails.
    QSqlError error;
    // An empty result has two meanings, told apart by the error: no valid error means that there
    // is no such record, a valid one that the load failed. failedLoadKeepsTheWorkingTrace() covers
    // the second.
    QCOMPARE(records->loadRecord(7, &error), std::nullopt);
    QVERIFY(!error.isValid());
    QCOMPARE(working(f), updatedRows);
    // A number other than 0 makes this save an update. It must not turn into an insert when the
    // record is missing, so the list still has two entries afterwards.
    TraceRecordHeader missing;
    missing.recNo = 7;
    QVERIFY(!records->saveRecord(missing, &error));
    QVERIFY(error.isValid());
    QVERIFY(records->listRecords(list));
    QCOMPARE(list.size(), std::size_t(2));

    // The server keeps the bench's name on each record; the local file has no such column.
    const QString station = store == QLatin1String("postgresql") ? QStringLiteral("bench-A") : QString();
    // At this point front() is record 2 and loaded is record 1, so the name is checked through the
    // list on one record and through a load on the other.
    QCOMPARE(list.front().station, station);
    QCOMPARE(loaded->station, station);
}

void tst_RecordStore::savedTraceIsNotOfferedAgain_data()
{
    addStores();
}

// After a save to either store, and after a load from it, the next start-up and File > Load see
// no unsaved trace; a sample or a comment added since makes it unsaved again.
void tst_RecordStore::savedTraceIsNotOfferedAgain()
{
    QFETCH(QString, store);
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, store);
    TraceStore trace(f.ctx->dbConnection);
    // Asks as a start-up would and gives the number of unsaved samples, 0 for none. A failed query
    // also gives 0, so its text goes out as a warning; otherwise it would look like a saved trace.
    auto unsavedSamples = [&]() -> qint64 {
        QSqlError error;
        const std::optional<TraceRecovery::Unsaved> unsaved = TraceRecovery::find(trace, &error);
        if (error.isValid())
            qWarning("%s", qPrintable(error.text()));
        return unsaved ? unsaved->samples : 0;
    };
    for (int i = 0; i < 3; ++i)
        addSample(trace, i, QStringLiteral("%1 V").arg(i));
    QCOMPARE(unsavedSamples(), 3);
    TraceRecordHeader header{
        0,         QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("m"), QStringLiteral("V"),
        QString(), QStringLiteral("0")};
    QVERIFY(records->saveRecord(header));
    QCOMPARE(unsavedSamples(), 0);

    addSample(trace, 3, QStringLiteral("3 V"));
    // The count is of the whole trace, not of what was added: three saved samples and one new one
    // make 4. A comment set on an old sample below gives 4 again, with no sample added.
    QCOMPARE(unsavedSamples(), 4);
    // The header now carries the number of the first save, so this replaces the record. An update
    // has to mark the trace as saved just as a new record does.
    QVERIFY(records->saveRecord(header)); // the update
    QCOMPARE(unsavedSamples(), 0);
    QVERIFY(trace.setComment(2, QStringLiteral("noted later")));
    QCOMPARE(unsavedSamples(), 4);

    QVERIFY(trace.clear());
    addSample(trace, 0, QStringLiteral("9 V"));
    QCOMPARE(unsavedSamples(), 1);
    // The trace held one unsaved sample, "9 V". The load replaces it, and because the new content
    // equals a stored record nothing counts as unsaved.
    QVERIFY(records->loadRecord(header.recNo));
    QCOMPARE(unsavedSamples(), 0);
    // A store opened anew (the next start-up) sees the same.
    TraceStore again(f.ctx->dbConnection);
    // A second TraceStore on the same connection shares no members with the first. It can only
    // agree if what marks the trace as saved is kept in the database.
    QCOMPARE(TraceRecovery::find(again), std::nullopt);
}

void tst_RecordStore::failedLoadKeepsTheWorkingTrace_data()
{
    addStores();
}

// Makes the copy back into the working trace fail after it has begun, and expects the earlier
// trace unchanged. For the server this means that the record was read well and only the local half
// of the load failed.
void tst_RecordStore::failedLoadKeepsTheWorkingTrace()
{
    QFETCH(QString, store);
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, store);
    TraceStore trace(f.ctx->dbConnection);
    for (int i = 0; i < 3; ++i)
        addSample(trace, i, QStringLiteral("%1 V").arg(i));
    TraceRecordHeader header;
    QVERIFY(records->saveRecord(header));
    QVERIFY(trace.clear());
    // One sample unlike those of the record, so the final comparison can tell the kept trace from
    // a loaded or half loaded one.
    addSample(trace, 0, QStringLiteral("7 V"));
    const QStringList before = working(f);

    // The local file refuses the second sample copied back: the load is undone whole.
    f.exec(QStringLiteral("create temp trigger full before insert on datatemp when new.SeqNo = 1"
                          " begin select raise(abort, 'database or disk is full'); end"));
    QSqlError error;
    // The trigger lets SeqNo 0 in and stops SeqNo 1, so the load has already changed the table
    // when the error comes. Only undoing the removal of "7 V" and the first copied sample together
    // gives the old rows back.
    QCOMPARE(records->loadRecord(header.recNo, &error), std::nullopt);
    QVERIFY(error.isValid());
    // The message blames the local file, not the server.
    const QString message = records->failureText(error);
    QVERIFY2(message.contains(QStringLiteral("disk is full")) && !message.contains(QStringLiteral("server")),
             qPrintable(message));
    QCOMPARE(working(f), before);
}

void tst_RecordStore::textsStoredExactly_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("text");
    // Texts that break when a value is pasted into SQL, or changed on its way. "sql" holds the
    // placeholder forms $1, ? and :name, which must stay plain text inside a bound value. The
    // emoji lies outside the 16-bit range and takes two QChars, or four bytes in UTF-8.
    const std::pair<const char*, QString> texts[] = {
        {"quotes", QStringLiteral("it's \"quoted\" ''twice''")},
        {"sql", QStringLiteral("x'); drop table datamain; -- $1 ? :name")},
        {"non-ascii", QStringLiteral("Ωμέγα 測試 ✓ 編號 😀")},
        {"backslash and controls", QStringLiteral("C:\\temp\\new \\' \t tab\r\nline")},
    };
    // Two stores and four texts make eight rows, named like "local quotes". The columns are
    // declared here and not through addStores(), which would add rows without a text.
    for (const char* store : {"local", "postgresql"}) {
        for (const auto& [name, text] : texts)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(store), QLatin1String(name))))
                << QString::fromLatin1(store) << text;
    }
}

void tst_RecordStore::textsStoredExactly()
{
    QFETCH(QString, store);
    QFETCH(QString, text);
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, store);
    TraceStore trace(f.ctx->dbConnection);
    // The same text goes through a reading, a sample's comment, the memo and the start time, so
    // samples and header are both covered. As a start time it is no date, and the save must accept
    // it and keep it as typed.
    addSample(trace, 0, text);
    addSample(trace, 1, QStringLiteral("1 V"));
    QVERIFY(trace.setComment(1, text));
    TraceRecordHeader header;
    header.memo = text;
    header.startTime = text;
    QSqlError error;
    QVERIFY2(records->saveRecord(header, &error), qPrintable(records->failureText(error)));
    // With the trace emptied, the samples read back below can only come from the stored record.
    QVERIFY(trace.clear());

    const std::optional<TraceRecordHeader> loaded = records->loadRecord(header.recNo);
    QVERIFY(loaded);
    QCOMPARE(loaded->memo, text);
    QCOMPARE(loaded->startTime, text);
    QCOMPARE(f.rows(QStringLiteral("select PVal from datatemp where SeqNo=0")), QStringList{text});
    QCOMPARE(f.rows(QStringLiteral("select Comment from datatemp where SeqNo=1")), QStringList{text});
    std::vector<TraceRecordHeader> list;
    QVERIFY(records->listRecords(list));
    QCOMPARE(list.size(), std::size_t(1));
    QCOMPARE(list.front().memo, text);
}

void tst_RecordStore::probeAndSchema()
{
    RecordsFixture f;
    PgRecordStore records(server.config(), f.ctx->dbConnection);
    // The server answers; the tables are not there, and the probe does not make them.
    PgRecordStore::Probe probe = records.probe();
    QVERIFY2(probe.reached, qPrintable(probe.reason));
    // Version 0 stands for a server without records tables. The probe only looks, so the settings
    // can be tried against a server without changing it; the query on pg_tables confirms that.
    QCOMPARE(probe.version, 0);
    QCOMPARE(serverRows(QStringLiteral("select count(*) from pg_tables where tablename='datamain'")),
             QStringList{"0"});

    // The first save makes them, with one version row.
    TraceStore trace(f.ctx->dbConnection);
    addSample(trace, 0, QStringLiteral("1 V"));
    TraceRecordHeader header;
    header.meter = QStringLiteral("QTV,5170,0,1.0");
    QVERIFY(records.saveRecord(header));
    // The literal 2 is the layout's number, checked against schemaVersion a few lines down. A new
    // layout needs this literal changed, and the one in olderLayoutMigrated() too.
    QCOMPARE(serverRows(QStringLiteral("select version from recordsschema")), QStringList{"2"});
    QCOMPARE(serverRows(QStringLiteral("select RecNo, Station, Meter from datamain")),
             QStringList{"1|bench-A|QTV,5170,0,1.0"});
    probe = records.probe();
    QVERIFY(probe.reached);
    QCOMPARE(probe.version, PgRecordStore::schemaVersion);
    QCOMPARE(probe.records, 1);
    QVERIFY(probe.text(server.config()).contains(server.config().serverName()));

    // Tables of an older program without the shared columns get them.
    PgRecordStore::closeConnection();
    serverRows(QStringLiteral("drop table datadetail, datamain, recordsschema cascade"));
    // The oldest form of the table: no Station, no Meter, no version table and no table of
    // samples. The store must take it as it is, add what is missing and keep the row.
    serverRows(
        QStringLiteral("create table datamain (RecNo integer primary key, StartTime text, EndTime text,"
                       " Comment text, PUnit text, SUnit text, RecStyle text)"));
    serverRows(QStringLiteral("insert into datamain values (4, 's', 'e', 'old', 'V', '', '0')"));
    // Puts the number back to 0. Without this the header would still carry 1 from the first save
    // and ask for an update of a record that is no longer there.
    header = {};
    QVERIFY(records.saveRecord(header));
    // New numbers follow the highest one in the table: the old record is 4, so this one gets 5.
    // The old row has no known bench, which shows as an empty Station.
    QCOMPARE(header.recNo, 5);
    QCOMPARE(serverRows(QStringLiteral("select RecNo, Station from datamain order by RecNo")),
             (QStringList{"4|", "5|bench-A"}));

    // No server on the port: not reached, and the reason says why.
    RecordsConfig nowhere = server.config();
    // Listening on port 0 lets the system pick a free port. Closing the socket again leaves a port
    // number on which nothing answers, so the connection is refused.
    QTcpServer free;
    QVERIFY(free.listen(QHostAddress::LocalHost, 0));
    nowhere.port = free.serverPort();
    free.close();
    PgRecordStore absent(nowhere, f.ctx->dbConnection);
    probe = absent.probe();
    QVERIFY(!probe.reached);
    QVERIFY2(probe.text(nowhere).contains(QString::number(nowhere.port)), qPrintable(probe.text(nowhere)));
    QVERIFY(!probe.reason.isEmpty());
}

void tst_RecordStore::concurrentSaves()
{
    // Two benches, each its own process and local file, save many records at the same moment.
    const int records = 40;
    const int samples = 60;
    QTemporaryDir benchA, benchB;
    // The station name is the only thing that tells the two settings apart. It must agree with the
    // letter passed to the child program, because the check on the samples compares the memo's
    // first letter with Station.
    QVERIFY(server.config(QStringLiteral("A")).save(benchA.filePath(QStringLiteral("QTV-5170.ini"))));
    QVERIFY(server.config(QStringLiteral("B")).save(benchB.filePath(QStringLiteral("QTV-5170.ini"))));
    // The tables exist before the race, as on a lab's server after its first save.
    {
        // Saves one record with one sample, which takes number 1. The queries after the race
        // therefore look at numbers above 1, and the totals carry an extra 1.
        RecordsFixture f;
        QVERIFY(PgRecordStore(server.config(), f.ctx->dbConnection).probe().reached);
        TraceStore trace(f.ctx->dbConnection);
        addSample(trace, 0, QStringLiteral("seed"));
        TraceRecordHeader seed;
        QVERIFY(PgRecordStore(server.config(), f.ctx->dbConnection).saveRecord(seed));
    }
    QProcess a, b;
    const QString saver = QStringLiteral(QTV_RECORDS_PGSAVER);
    // Both processes are started before either is waited for, so that their saves overlap. Waiting
    // for the first one here would turn the race into two runs in a row.
    a.start(saver, {benchA.path(), QStringLiteral("A"), QString::number(records), QString::number(samples)});
    b.start(saver, {benchB.path(), QStringLiteral("B"), QString::number(records), QString::number(samples)});
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
    QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());

    // Two benches with 40 records each and the seed make 81. Equal counts of rows and of distinct
    // numbers rule out a number given twice, and a highest number of 81 rules out gaps.
    QCOMPARE(serverRows(QStringLiteral("select count(*), count(distinct RecNo), max(RecNo) from datamain")),
             QStringList{QStringLiteral("%1|%1|%1").arg(2 * records + 1)});
    // Every record holds its own samples, all of them, and only them.
    QCOMPARE(
        serverRows(QStringLiteral("select m.Comment, m.Station, count(*) from datamain m join datadetail d"
                                  " on d.recno = m.RecNo where m.RecNo > 1 and"
                                  " d.PVal like m.Comment || ':%' and substr(m.Comment, 1, 1) = m.Station"
                                  " group by m.RecNo having count(*) = %1")
                       .arg(samples))
            .size(),
        2 * records);
    // 2 * 40 * 60 samples and the seed's one make 4801. The query above counts only samples whose
    // reading starts with their record's memo and a colon, so foreign samples in a record would
    // drop out of it unseen. This total is what shows that there are none.
    QCOMPARE(serverRows(QStringLiteral("select count(*) from datadetail")),
             QStringList{QString::number(2 * records * samples + 1)});
}

void tst_RecordStore::serverStoppedMidSave()
{
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, QStringLiteral("postgresql"));
    TraceStore trace(f.ctx->dbConnection);
    // One transaction around the 12000 inserts. Without it SQLite would commit each sample by
    // itself, which takes far longer.
    QVERIFY(f.db().transaction());
    for (int i = 0; i < 12000; ++i)
        addSample(trace, i, QStringLiteral("%1 V").arg(i));
    QVERIFY(f.db().commit());
    const QStringList before = working(f);
    std::vector<TraceRecordHeader> list;
    // The list also makes the tables, outside the save that is cut off. They are thus still there
    // when the rows are counted after the restart, although that save is rolled back.
    QVERIFY(records->listRecords(list)); // the tables are there

    // The server goes away after the first part of the samples went over.
    bool stopped = false;
    // Called as samples go over. The server is paused at a report with samples still to come, so
    // the cut falls inside the save and not after it; the flag keeps later reports from pausing it
    // again.
    records->setProgress([&](qint64 done, qint64 total) {
        QCOMPARE(total, 12000);
        if (!stopped && done < total)
            stopped = server.pause();
    });
    TraceRecordHeader header;
    header.memo = QStringLiteral("cut off");
    QSqlError error;
    QVERIFY(!records->saveRecord(header, &error));
    QVERIFY(stopped);
    // A failed save leaves the number at 0, so the same header can be saved again as a new record
    // and does not point at one that was never stored.
    QCOMPARE(header.recNo, 0);
    const QString message = records->failureText(error);
    QVERIFY2(message.contains(server.config().serverName()), qPrintable(message));
    // The server's name alone is not enough for the user. At least 31 characters more means that
    // the message also says something about what went wrong.
    QVERIFY2(message.size() > server.config().serverName().size() + 30, qPrintable(message));
    QCOMPARE(working(f), before);

    // While it is away, the list and a load say so and leave the working trace alone; a save
    // fails again, within the connect time-out.
    records->setProgress({});
    QVERIFY(!records->listRecords(list, &error));
    QVERIFY(records->failureText(error).contains(server.config().serverName()));
    QVERIFY(!records->loadRecord(1, &error));
    QVERIFY(error.isValid());
    QVERIFY(!records->saveRecord(header, &error));
    QCOMPARE(working(f), before);

    // Back again: no half record is there, and the same save now succeeds.
    QVERIFY2(server.resume(), qPrintable(server.error()));
    // The samples sent before the pause belonged to a transaction that was never committed, so the
    // server has neither the header nor a part of the samples.
    QCOMPARE(serverRows(
                 QStringLiteral("select (select count(*) from datamain), (select count(*) from datadetail)")),
             QStringList{"0|0"});
    QVERIFY2(records->saveRecord(header, &error), qPrintable(records->failureText(error)));
    // The cut-off save used up no number: the repeated one gets 1, with the same header, trace and
    // store object as before.
    QCOMPARE(header.recNo, 1);
    QCOMPARE(serverRows(QStringLiteral("select count(*) from datadetail where recno=1")),
             QStringList{"12000"});
}

void tst_RecordStore::passwordInNoFile()
{
    const QByteArray password(PgServer::password);
    QString messages;
    QString folder;
    {
        RecordsFixture f;
        folder = f.dir.path();
        // The folder has to outlive the fixture, because its files are searched after the block
        // has ended and the store and the trace object are gone.
        f.dir.setAutoRemove(false);
        std::unique_ptr<RecordStore> records = storeFor(f, QStringLiteral("postgresql"));
        TraceStore trace(f.ctx->dbConnection);
        addSample(trace, 0, QStringLiteral("1 V"));
        TraceRecordHeader header;
        QVERIFY(records->saveRecord(header));
        std::vector<TraceRecordHeader> list;
        QVERIFY(records->listRecords(list));
        QVERIFY(records->loadRecord(header.recNo));
        messages += PgRecordStore(server.config(), f.ctx->dbConnection).probe().text(server.config());

        // The messages of failed logins name the server and the reason, never the password.
        RecordsConfig wrong = server.config();
        // A user that the server does not know makes the login fail, which gives the error texts
        // in which connection details would show. The name must appear in them, as proof that they
        // belong to this login.
        wrong.user = QStringLiteral("nobody-here");
        PgRecordStore stranger(wrong, f.ctx->dbConnection);
        QSqlError error;
        QVERIFY(!stranger.listRecords(list, &error));
        messages += stranger.failureText(error) + stranger.probe().text(wrong);
        QVERIFY(messages.contains(QLatin1String("nobody-here")));
        PgRecordStore::closeConnection();
    }
    QVERIFY(!messages.toUtf8().contains(password));
    QVERIFY(!RecordsConfig::load(folder + QStringLiteral("/QTV-5170.ini"))
                 .serverName()
                 .toUtf8()
                 .contains(password));

    // The program's folder: the ini, the database and its journal files.
    QStringList seen;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        seen << QFileInfo(file).fileName();
        QVERIFY2(!file.readAll().contains(password), qPrintable(file.fileName()));
    }
    // Shows that the search met the files that matter. If the folder were empty or the files had
    // other names, the loop would find no password and prove nothing.
    QVERIFY2(seen.contains(QStringLiteral("QTV-5170.ini")) && seen.contains(QStringLiteral("QTV5170.db")),
             qPrintable(seen.join(QLatin1Char(' '))));
    // Automatic removal was switched off above, so the test deletes the folder itself.
    QDir(folder).removeRecursively();
}

void tst_RecordStore::moveLocalRecordsToServer()
{
    // Another bench saved first; this bench's file holds two records of its own.
    RecordsFixture other;
    TraceStore otherTrace(other.ctx->dbConnection);
    addSample(otherTrace, 0, QStringLiteral("other"));
    TraceRecordHeader first;
    // This record takes number 1 on the server, so the moved ones cannot keep their local numbers
    // 1 and 2 and have to become 2 and 3.
    QVERIFY(
        PgRecordStore(server.config(QStringLiteral("bench-B")), other.ctx->dbConnection).saveRecord(first));

    RecordsFixture f;
    LocalRecordStore local(f.ctx->dbConnection);
    TraceStore trace(f.ctx->dbConnection);
    // Three samples for the first record and four for the second, with the record's number in each
    // reading, so swapped or mixed samples would show.
    for (int r = 0; r < 2; ++r) {
        QVERIFY(trace.clear());
        for (int i = 0; i < 3 + r; ++i)
            addSample(trace, i, QStringLiteral("r%1 s%2").arg(r).arg(i));
        TraceRecordHeader header{0,
                                 QStringLiteral("start%1").arg(r),
                                 QStringLiteral("end%1").arg(r),
                                 QStringLiteral("memo %1 'ü'").arg(r),
                                 QStringLiteral("V"),
                                 QStringLiteral("Hz"),
                                 QStringLiteral("1")};
        QVERIFY(local.saveRecord(header));
    }
    // Read before the move, since the move empties these tables. The record number is left out
    // because it changes; ordering by it still lines the rows up with the server's as long as the
    // records keep their order.
    const QStringList localDetail = f.rows(
        QStringLiteral("select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from datadetail"
                       " order by recno, SeqNo"));
    QVERIFY(server.config(QStringLiteral("bench-A")).save(f.ctx->iniFile()));
    Database::close(f.ctx->dbConnection); // the program opens the file itself

    // The program's own option moves them, oldest first, as this bench's records.
    QProcess move;
    const QStringList args{QStringLiteral("--move-records-to-server"), QStringLiteral("--app-folder"),
                           f.dir.path()};
    move.start(QStringLiteral(QTV_BIN_DIR "/qtv5170"), args);
    QVERIFY(move.waitForFinished(60000));
    QVERIFY2(move.exitCode() == 0, move.readAllStandardError().constData());
    QVERIFY(move.readAllStandardOutput().contains("moved 2 records"));
    // The first row is the other bench's record with its empty header, untouched. The moved ones
    // carry the station from this bench's ini, a column the local file does not have.
    QCOMPARE(
        serverRows(QStringLiteral("select RecNo, StartTime, EndTime, Comment, PUnit, SUnit, RecStyle, Station"
                                  " from datamain order by RecNo")),
        (QStringList{"1|||||||bench-B", "2|start0|end0|memo 0 'ü'|V|Hz|1|bench-A",
                     "3|start1|end1|memo 1 'ü'|V|Hz|1|bench-A"}));
    QCOMPARE(serverRows(QStringLiteral("select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                                       " from datadetail where recno > 1 order by recno, SeqNo")),
             localDetail);

    // The file keeps no moved record, so a second run copies nothing twice.
    QCOMPARE(Database::open(*f.ctx), QString());
    // Database::open() gives an error text, empty when it worked. The file is opened only for this
    // look and closed again before the second run.
    QCOMPARE(
        f.rows(QStringLiteral("select (select count(*) from datamain), (select count(*) from datadetail)")),
        QStringList{"0|0"});
    Database::close(f.ctx->dbConnection);
    move.start(QStringLiteral(QTV_BIN_DIR "/qtv5170"), args);
    QVERIFY(move.waitForFinished(60000));
    QCOMPARE(move.exitCode(), 0);
    QVERIFY(move.readAllStandardOutput().contains("moved 0 records"));
    QCOMPARE(serverRows(QStringLiteral("select count(*) from datamain")), QStringList{"3"});
    QCOMPARE(Database::open(*f.ctx), QString());
}

void tst_RecordStore::moveCutOffAfterServerCommit()
{
    // The times are fixed, so two records saved with the same name and readings are equal in all
    // that could be compared. The test needs such twins to show how the move tells a copy from a
    // second record.
    auto header = [](const char* name) {
        return TraceRecordHeader{0,
                                 QStringLiteral("2026/12/31 10:00:00"),
                                 QStringLiteral("2026/12/31 10:00:03"),
                                 QString::fromLatin1(name),
                                 QStringLiteral("V"),
                                 QStringLiteral("kHz"),
                                 QStringLiteral("1")};
    };
    const QStringList a{"1 V", "2 V", "3 V"};
    const QStringList b{"4 V", "5 V", "6 V", "7 V"};
    const RecordsConfig config = server.config(QStringLiteral("bench-A"));
    {
        // The server holds a record of this station like B but for its last sample: not B's copy.
        RecordsFixture other;
        TraceStore otherTrace(other.ctx->dbConnection);
        // The header, the station and the first three samples equal those of B; only the fourth is
        // "8 V" where B has "7 V". A move that compared headers or sample counts alone would take
        // this for B and lose B.
        for (int i = 0; i < b.size(); ++i)
            addSample(otherTrace, i, i + 1 < b.size() ? b[i] : QStringLiteral("8 V"));
        TraceRecordHeader near = header("B");
        QVERIFY(PgRecordStore(config, other.ctx->dbConnection).saveRecord(near));
    }

    // The file: record A, an equal copy of it, and B.
    RecordsFixture f;
    LocalRecordStore local(f.ctx->dbConnection);
    TraceStore trace(f.ctx->dbConnection);
    auto saveLocal = [&](const char* name, const QStringList& readings) {
        QVERIFY(trace.clear());
        for (int i = 0; i < readings.size(); ++i)
            addSample(trace, i, readings[i]);
        TraceRecordHeader h = header(name);
        QVERIFY(local.saveRecord(h));
    };
    saveLocal("A", a);
    saveLocal("A", a);
    saveLocal("B", b);
    const QStringList localDetail =
        f.rows(QStringLiteral("select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime from "
                              "datadetail order by recno, SeqNo"));

    // Another program holds the file's write lock: the server commits A, its local delete fails.
    const QString holderName = QStringLiteral("lock-holder");
    {
        // A second connection to the same file stands in for the other program. "begin immediate"
        // takes the write lock at once without writing: others can still read the file, so the
        // move can send A, but it cannot delete it.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
        holder.setDatabaseName(f.ctx->databaseFile());
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("begin immediate")), qPrintable(lock.lastError().text()));
        // Starts at -1, so the 0 checked below must have been set by the call. The record counts
        // as moved only once it has left the file, and A has not.
        int moved = -1;
        int already = -1;
        QSqlError error;
        QVERIFY(!PgRecordStore(config, f.ctx->dbConnection).moveLocalRecords(&moved, &error, &already));
        QVERIFY(error.isValid());
        QCOMPARE(moved, 0);
        QVERIFY(lock.exec(QStringLiteral("rollback")));
    }
    QSqlDatabase::removeDatabase(holderName);
    // The server has the near copy of B and now A, while the file still holds its three records. A
    // is in both places, which is the state that the second run has to recognise.
    QCOMPARE(serverRows(QStringLiteral("select Comment from datamain order by RecNo")),
             (QStringList{"B", "A"}));
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datamain")), QStringList{"3"});

    // The rerun finds A on the server and only removes it locally; its equal copy and B are copied.
    int moved = -1;
    int already = -1;
    QSqlError error;
    QVERIFY2(PgRecordStore(config, f.ctx->dbConnection).moveLocalRecords(&moved, &error, &already),
             qPrintable(error.text()));
    // All three records left the file, so moved is 3. One of them, the first A, was on the server
    // already and was not sent again.
    QCOMPARE(moved, 3);
    QCOMPARE(already, 1);
    // One server record answers for one local record at most: the A from the first run covers the
    // first local A, and its twin is sent as a record of its own. The last B has four samples like
    // the near copy, yet is stored beside it.
    QCOMPARE(serverRows(QStringLiteral(
                 "select m.Comment, m.Station, count(d.SeqNo) from datamain m join datadetail d"
                 " on d.recno = m.RecNo group by m.RecNo order by m.RecNo")),
             (QStringList{"B|bench-A|4", "A|bench-A|3", "A|bench-A|3", "B|bench-A|4"}));
    // Leaves out record 1, the near copy that came from the other file. The rest must be the local
    // samples in their old order: A, its twin, B.
    QCOMPARE(serverRows(QStringLiteral("select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,DiffLastTime"
                                       " from datadetail where recno > 1 order by recno, SeqNo")),
             localDetail);
    QCOMPARE(
        f.rows(QStringLiteral("select (select count(*) from datamain), (select count(*) from datadetail)")),
        QStringList{"0|0"});
}

void tst_RecordStore::loggerSavesToTheServer()
{
    // A headless bench: qtv5170-log --save-record puts its trace where the settings say.
    RecordsFixture f;
    QVERIFY(server.config(QStringLiteral("bench-L")).save(f.ctx->iniFile()));
    // The logger opens the same file as its own process, so the fixture lets go of it first and
    // opens it again to look at the result.
    Database::close(f.ctx->dbConnection);
    QProcess logger;
    logger.start(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"),
                 {QStringLiteral("--app-folder"), f.dir.path(), QStringLiteral("--demo"),
                  QStringLiteral("--samples"), QStringLiteral("3"), QStringLiteral("--save-record"),
                  QStringLiteral("headless 'run'"), QStringLiteral("--quiet")});
    QVERIFY(logger.waitForFinished(60000));
    QVERIFY2(logger.exitCode() == 0, logger.readAllStandardError().constData());
    // Station comes from the ini written above and Meter from the demo's simulated instrument. The
    // quotes in the memo also check that the command line's text arrives unchanged.
    QCOMPARE(serverRows(QStringLiteral("select Comment, Station, Meter from datamain")),
             QStringList{"headless 'run'|bench-L|ZR Tolvar,QTV-5170,VM000001,1.01-sim"});
    QCOMPARE(serverRows(QStringLiteral("select count(*) from datadetail")), QStringList{"3"});
    // The working trace stays in the bench's own file.
    QCOMPARE(Database::open(*f.ctx), QString());
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"3"});
    Database::close(f.ctx->dbConnection);

    // A script lists and exports the server's records, as the settings choose the store.
    const qint64 recNo = serverRows(QStringLiteral("select RecNo from datamain")).value(0).toLongLong();
    logger.start(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"),
                 {QStringLiteral("--app-folder"), f.dir.path(), QStringLiteral("--list-records")});
    QVERIFY(logger.waitForFinished(60000));
    QVERIFY2(logger.exitCode() == 0, logger.readAllStandardError().constData());
    const QList<QByteArray> listed = logger.readAllStandardOutput().split('\n');
    // One record gives three pieces when split at the newlines: a line before it, the record at
    // index 1, and what follows its own newline.
    QCOMPARE(listed.size(), 3);
    QVERIFY2(listed[1].startsWith(QByteArray::number(recNo) + ',') &&
                 listed[1].contains(",bench-L,headless 'run'"),
             listed[1].constData());
    logger.start(QStringLiteral(QTV_BIN_DIR "/qtv5170-log"),
                 {QStringLiteral("--app-folder"), f.dir.path(), QStringLiteral("--export-record"),
                  QString::number(recNo), QStringLiteral("--jsonl"), QStringLiteral("-")});
    QVERIFY(logger.waitForFinished(60000));
    QVERIFY2(logger.exitCode() == 0, logger.readAllStandardError().constData());
    const QList<QByteArray> lines = logger.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    // The child inherited the time zone set in initTestCase(), so its times carry the Tokyo
    // offset. The other listing was split untrimmed; here trimmed() removes the last newline, so
    // three samples are exactly three lines.
    for (const QByteArray& line : lines)
        QVERIFY2(line.contains("\"unit\":\"V\"") && line.contains("+09:00\""), line.constData());
}

void tst_RecordStore::serviceFile()
{
    // The server named by a service of libpq's service file: the ini holds the service's name only.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const RecordsConfig c = server.config();
        // The inner block closes the file, and so writes it out, before libpq has to read it.
        f.write(QStringLiteral("[lab]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\nsslmode=disable\n")
                    .arg(c.host)
                    .arg(c.port)
                    .arg(c.database, c.user)
                    .toUtf8());
    }
    // libpq looks up service names in the file that this variable names. It is set for the whole
    // process, so it is removed again once the store has made its last call.
    qputenv("PGSERVICEFILE", file.toLocal8Bit());
    RecordsConfig config;
    config.store = RecordsConfig::Store::PostgreSql;
    config.service = QStringLiteral("lab");
    config.station = QStringLiteral("bench-S");
    RecordsFixture f;
    QVERIFY(config.save(f.ctx->iniFile()));
    // Host, port, database and user are left at their defaults in these settings. What comes back
    // from the ini must equal them, so the service's name and the station survive the round trip.
    QCOMPARE(RecordsConfig::load(f.ctx->iniFile()), config);
    std::unique_ptr<RecordStore> records = makeRecordStore(*f.ctx);
    TraceStore trace(f.ctx->dbConnection);
    addSample(trace, 0, QStringLiteral("1 V"));
    TraceRecordHeader header;
    QSqlError error;
    QVERIFY2(records->saveRecord(header, &error), qPrintable(records->failureText(error)));
    std::vector<TraceRecordHeader> list;
    QVERIFY(records->listRecords(list));
    qunsetenv("PGSERVICEFILE");
    QCOMPARE(list.size(), std::size_t(1));
    QCOMPARE(list.front().station, QStringLiteral("bench-S"));
    QCOMPARE(config.serverName(), QStringLiteral("service lab"));
}

void tst_RecordStore::stationTypedWithCommas_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("station");
    // Qt's ini format reads unquoted commas as separators of a list, so a value like this can come
    // back in pieces. The wanted result is the one text with its commas and blanks.
    QTest::newRow("commas and blanks") << QByteArray("Station=Lab 2, bench a,b") << "Lab 2, bench a,b";
    QTest::newRow("quoted, as the program writes it") << QByteArray("Station=\"a, b\"") << "a, b";
}

void tst_RecordStore::stationTypedWithCommas()
{
    // A station name typed into the ini by hand, commas and all, is the name, not the host's.
    QFETCH(QByteArray, line);
    QFETCH(QString, station);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("QTV-5170.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The line under test stands between two others that must not interfere: a Station in the
    // General section that is not the one asked for, and a Port after it that must still be read.
    file.write("[General]\nStation=other\n[Records]\nStore=postgresql\n" + line + "\nPort=5433\n");
    file.close();
    const RecordsConfig config = RecordsConfig::load(ini);
    QCOMPARE(config.stationName(), station);
    QCOMPARE(config.port, 5433);
}

void tst_RecordStore::typedColumns()
{
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, QStringLiteral("postgresql"));
    TraceStore trace(f.ctx->dbConnection);
    qint64 seq = 0;
    // Values in braces are evaluated from left to right, so the tick is already one higher than
    // the sample's number: sample 0 has tick 1.
    for (const TypedSample& s : typedTrace)
        QVERIFY(trace.append({seq++, QString::fromLatin1(s.recTime), QString::fromLatin1(s.primary),
                              QString::fromLatin1(s.second), s.reason, seq, 1}));
    TraceRecordHeader header{0,
                             QStringLiteral("2026/12/31 23:59:58"),
                             QStringLiteral("2027/01/01 00:00:03"),
                             QStringLiteral("drift"),
                             QStringLiteral("V"),
                             QStringLiteral("Hz"),
                             QStringLiteral("0")};
    header.meter = QStringLiteral("QTV,5170");
    QSqlError error;
    QVERIFY2(records->saveRecord(header, &error), qPrintable(records->failureText(error)));
    // Starts with a blank and ends with a condition, so a column list can go before it and further
    // "and" parts after it. It reads through samples, where header fields such as station, meter
    // and memo stand beside the readings.
    const QString record =
        QStringLiteral(" from samples where station = 'bench-A' and record = %1").arg(header.recNo);

    // The mean of the real readings (1.5, -2.25, 3): the overloads are no numbers.
    QCOMPARE(serverRows(QStringLiteral("select avg(value), count(value), count(*)") + record),
             QStringList{"0.75|3|6"});
    // The sign is kept and the spelling is not: 9.9E+37 and OL both become +OL, -9.9E+37 becomes
    // -OL. In sample 2 the overload is on the second display, so its first reading stays a number.
    QCOMPARE(
        serverRows(QStringLiteral("select seq, overload, second_overload") + record +
                   QStringLiteral(" and (overload is not null or second_overload is not null) order by seq")),
        (QStringList{"1|+OL|", "2||+OL", "3|-OL|", "4|+OL|"}));
    // Second values are 50, 50.1 and 49.9, so three. Four samples have a second unit, since the
    // overload in Hz keeps its unit while the filler "0" has none and gives neither a value nor a
    // unit.
    QCOMPARE(serverRows(QStringLiteral("select max(second_value), string_agg(distinct unit, ','),"
                                       " count(second_value), count(second_unit), sum(reason)") +
                        record),
             QStringList{"50.1|V|3|4|10"});

    // The time is a moment with its zone: the bench's local midnight is 15:00 UTC in Tokyo.
    QCOMPARE(serverRows(QStringLiteral("select pg_typeof(time)") + record + QStringLiteral(" limit 1")),
             QStringList{"timestamp with time zone"});
    // Samples 2 to 4 lie at or after local midnight. Sample 5 has no time, and a comparison with
    // null is not true, so it is missing here and turns up in the next query.
    QCOMPARE(serverRows(QStringLiteral("select string_agg(seq::text, ',' order by time)") + record +
                        QStringLiteral(" and time >= timestamptz '2026-12-31 15:00:00+00'")),
             QStringList{"2,3,4"});
    // 30 February is no date, so the typed time is null. The sample itself is stored, and its text
    // stays in RecTime.
    QCOMPARE(serverRows(QStringLiteral("select seq") + record + QStringLiteral(" and time is null")),
             QStringList{"5"});
    const qint64 first =
        QDateTime::fromString(QStringLiteral("2026/12/31 23:59:58"), QStringLiteral("yyyy/MM/dd HH:mm:ss"))
            .toSecsSinceEpoch();
    // From 23:59:58 to 00:00:02 is four seconds across the year's end. Both times are compared as
    // seconds since 1970 worked out here in the same zone, so a server that read the texts in
    // another zone would be off by hours.
    QCOMPARE(
        serverRows(QStringLiteral("select min(extract(epoch from time))::bigint, max(time) - min(time),"
                                  " min(extract(epoch from start_time))::bigint, min(meter), min(memo)") +
                   record),
        QStringList{QStringLiteral("%1|00:00:04|%1|QTV,5170|drift").arg(first)});
    qsizetype compared = 0;
    QCOMPARE(typedMismatches(QStringLiteral("recno = %1").arg(header.recNo), &compared), QStringList());
    QCOMPARE(compared, qsizetype(std::size(typedTrace)));

    // A long trace in the form the program stores, over more than one batch and a day's end:
    // made from its texts on the server, by the same rules.
    QVERIFY(trace.clear());
    // SQLite makes the 7000 rows straight in the working trace. Row 4, for example, gets 22:00:04,
    // (4 - 3) * 0.25 = "0.25 V", "51 Hz" and reason 4; odd rows get the filler "0" as second
    // reading.
    f.exec(QStringLiteral(
        "with recursive n(i) as (select 0 union all select i + 1 from n where i < 6999)"
        " insert into datatemp select i, strftime('%Y/%m/%d %H:%M:%S', '2026-12-31 22:00:00', '+' || i || ' "
        "seconds'),"
        " ((i % 7 - 3) * 0.25) || ' V', case when i % 2 then '0' else (50 + i % 3) || ' Hz' end,"
        " cast(i % 5 as text), '', i, 1 from n"));
    TraceRecordHeader plain;
    QVERIFY2(records->saveRecord(plain, &error), qPrintable(records->failureText(error)));
    QCOMPARE(typedMismatches(QStringLiteral("recno = %1").arg(plain.recNo), &compared), QStringList());
    QCOMPARE(compared, 7000);
}

void tst_RecordStore::olderLayoutMigrated()
{
    // A server of the first layout, with records on it that older programs saved.
    serverRows(QStringLiteral("create table recordsschema (version integer not null)"));
    serverRows(QStringLiteral("insert into recordsschema values (1)"));
    serverRows(QStringLiteral(
        "create table datamain (RecNo integer primary key, StartTime text, EndTime text,"
        " Comment text, PUnit text, SUnit text, RecStyle text, Station text not null default '',"
        " Meter text not null default '')"));
    serverRows(
        QStringLiteral("create table datadetail (recno integer not null, SeqNo integer not null,"
                       " RecTime text, PVal text, SVal text, Reason text, Comment text, TimeTick bigint,"
                       " DiffLastTime bigint, primary key (recno, SeqNo))"));
    // The second record has empty times and no station. Its typed start time must become null and
    // must not stop the migration.
    serverRows(QStringLiteral(
        "insert into datamain values (1, '2026/12/31 23:59:58', '2027/01/01 00:00:03',"
        " 'old', 'V', 'Hz', '0', 'bench-Z', 'QTV'), (2, '', '', 'empty', 'V', '', '0', '', '')"));
    // Texts no program of ours writes, which a migration must read as a save would.
    const TypedSample odd[] = {{"2027/01/01 00:00:04", "1e100 V", "-1e100 Hz", '0'},
                               {"2027/01/01 00:00:05", "1e999 V", "0", '0'},
                               {"2027/01/01 00:00:06", "12abc V", "1e-999 Hz", '0'},
                               {"2027/01/01 00:00:07", "+.5 V", "0", '0'}};
    // The six regular samples come first, then the four odd ones, so index and SeqNo agree and the
    // checks further down can count on ten samples in record 1.
    std::vector<TypedSample> samples(std::begin(typedTrace), std::end(typedTrace));
    samples.insert(samples.end(), std::begin(odd), std::end(odd));
    qint64 seq = 0;
    for (const TypedSample& s : samples) {
        // The number is used twice, as SeqNo and as TimeTick, so sample 1 has tick 1. The row
        // expected after the load shows both.
        serverRows(QStringLiteral("insert into datadetail values (1, %1, '%2', '%3', '%4', '%5', 'c', %1, 1)")
                       .arg(seq++)
                       .arg(QLatin1String(s.recTime), QLatin1String(s.primary), QLatin1String(s.second))
                       .arg(QLatin1Char(s.reason)));
    }
    // Nothing in this sample can be read: no time, no number, no second reading and a reason that
    // is no digit. Its typed columns are expected to be null.
    serverRows(
        QStringLiteral("insert into datadetail values (2, 0, 'no time', 'not a number', '', 'x', '', 0, 0)"));
    // Counts columns named "value", which the first layout does not have. After the refused
    // migration 0 shows that the added columns were rolled back too.
    const QString typedExists =
        QStringLiteral("select count(*) from information_schema.columns where column_name = 'value'");

    // A migration that fails part-way leaves the first layout whole.
    serverRows(QStringLiteral("create function refuse() returns trigger language plpgsql as"
                              " $$ begin raise exception 'refused'; end $$"));
    // Filling the typed columns means updating the old rows, and the trigger refuses the first
    // such update. The migration is then stopped in the middle of its work.
    serverRows(QStringLiteral(
        "create trigger refuse before update on datadetail for each row execute function refuse()"));
    RecordsFixture f;
    std::unique_ptr<RecordStore> records = storeFor(f, QStringLiteral("postgresql"));
    std::vector<TraceRecordHeader> list;
    QSqlError error;
    // Listing is enough to start the migration, so its failure is reported as the failure of the
    // list, with the server's own text in it.
    QVERIFY(!records->listRecords(list, &error));
    QVERIFY2(records->failureText(error).contains(QStringLiteral("refused")),
             qPrintable(records->failureText(error)));
    QCOMPARE(serverRows(QStringLiteral("select version from recordsschema")), QStringList{"1"});
    QCOMPARE(serverRows(typedExists), QStringList{"0"});
    // The trigger goes before its function, because PostgreSQL does not drop a function that a
    // trigger still depends on.
    serverRows(QStringLiteral("drop trigger refuse on datadetail"));
    serverRows(QStringLiteral("drop function refuse"));

    // The window program's store lists and loads the records as before, on the new layout.
    QVERIFY2(records->listRecords(list, &error), qPrintable(records->failureText(error)));
    QCOMPARE(serverRows(QStringLiteral("select version from recordsschema")), QStringList{"2"});
    QCOMPARE(list.size(), std::size_t(2));
    QCOMPARE(list.back().memo, QStringLiteral("old"));
    const std::optional<TraceRecordHeader> loaded = records->loadRecord(1);
    QVERIFY(loaded);
    QCOMPARE(describe(*loaded), QStringLiteral("1|2026/12/31 23:59:58|2027/01/01 00:00:03|old|V|Hz|0"));
    QCOMPARE(working(f).size(), qsizetype(samples.size()));
    QCOMPARE(working(f).at(1), QStringLiteral("1|2026/12/31 23:59:59|9.9E+37 V|50.1 Hz|1|c|1|1"));

    // Each typed column says what its text says, read by the program's own rules.
    qsizetype compared = 0;
    QCOMPARE(typedMismatches(QStringLiteral("true"), &compared), QStringList());
    // Ten samples of record 1 and the unreadable one of record 2. The number shows that the empty
    // list of mismatches comes from rows that were really compared.
    QCOMPARE(compared, qsizetype(samples.size()) + 1);
    QCOMPARE(
        serverRows(QStringLiteral("select RecNo, coalesce(extract(epoch from start_time)::bigint::text, '') "
                                  "from datamain order by RecNo")),
        (QStringList{QStringLiteral("1|%1").arg(QDateTime::fromString(QStringLiteral("2026/12/31 23:59:58"),
                                                                      QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                                    .toSecsSinceEpoch()),
                     "2|"}));
    // (1.5 - 2.25 + 3 + 0.5) / 4 = 0.6875. Of the odd readings only "+.5 V" counts as a number;
    // 1e100, 1e999 and 12abc have no value, and the average would show it if they had.
    QCOMPARE(serverRows(QStringLiteral("select count(*), avg(value) from samples where station = 'bench-Z'")),
             QStringList{"10|0.6875"});

    // A save of the same samples makes the same typed columns as the migration did.
    TraceRecordHeader again = *loaded;
    // With number 0 the save makes a new record. Its samples come from the working trace, where
    // the load of record 1 has just put them.
    again.recNo = 0;
    QVERIFY2(records->saveRecord(again, &error), qPrintable(records->failureText(error)));
    // Also compares unit, second_unit and second_overload, which typedMismatches() does not look
    // at. A typed column added to the layout belongs in this list too, or the two ways of filling
    // it could drift apart.
    const QString typedOf = QStringLiteral(
        "select SeqNo, value, unit, overload, second_value, second_unit, second_overload, reason_code, time"
        " from datadetail where recno = %1 order by SeqNo");
    QCOMPARE(serverRows(typedOf.arg(again.recNo)), serverRows(typedOf.arg(1)));
}

// Compares the typed columns of the samples that match the condition with their texts, read by
// the program's own rules: each sample whose typed columns differ, and *compared the number seen.
QStringList tst_RecordStore::typedMismatches(const QString& condition, qsizetype* compared)
{
    // Fetches the texts beside the typed columns in one row. Nulls are written out as "null" where
    // a number is expected, since they would otherwise look like empty text; a missing overload is
    // simply empty. The order of the columns must match the expected list below.
    const QStringList typed =
        serverRows(QStringLiteral("select PVal, SVal, Reason, RecTime, coalesce(value::text, 'null'),"
                                  " coalesce(overload, ''), coalesce(second_value::text, 'null'), "
                                  "coalesce(reason_code::text, 'null'),"
                                  " coalesce(extract(epoch from time)::bigint::text, 'null') from datadetail "
                                  "where %1 order by recno, SeqNo")
                       .arg(condition));
    // The number of a reading text, or null when it is an overload or no number a double holds.
    auto valueOf = [](const QString& reading) {
        // The part before the first blank is the number: "1.5 V" gives "1.5". The overload is
        // tested first, because 9.9E+37 is also a number that a double holds.
        const QString n = reading.section(QLatin1Char(' '), 0, 0);
        if (Overload::isOverload(n) || !TextRules::isFiniteNumber(n))
            return QStringLiteral("null");
        // QString::number() writes six significant digits here, while the server writes as many as
        // the value needs. Readings used with this check have to be short enough for both to give
        // the same text.
        return QString::number(TextRules::numericValue(n));
    };
    QStringList mismatches;
    for (const QString& row : typed) {
        const QStringList c = row.split(QLatin1Char('|'));
        const QString n = c[0].section(QLatin1Char(' '), 0, 0);
        // A second reading counts only with a unit after the blank. "50 Hz" has one; the filler
        // "0" has none, so its value is expected to be null and not 0.
        const bool second = !c[1].section(QLatin1Char(' '), 1).trimmed().isEmpty();
        const QDateTime time = QDateTime::fromString(c[3], QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // The first four entries repeat the texts, so the two lists have equal length and only the
        // last five can differ. toInt() gives 0 for a text that is no number, so a reason of 0 is
        // accepted only when the text is exactly "0"; "x" becomes null.
        const QStringList expected{
            c[0],
            c[1],
            c[2],
            c[3],
            valueOf(c[0]),
            Overload::isOverload(n)
                ? (Overload::readingValue(n) < 0 ? QStringLiteral("-OL") : QStringLiteral("+OL"))
                : QString(),
            second ? valueOf(c[1]) : QStringLiteral("null"),
            c[2].trimmed().toInt() > 0 || c[2].trimmed() == QLatin1String("0") ? c[2].trimmed()
                                                                               : QStringLiteral("null"),
            time.isValid() ? QString::number(time.toSecsSinceEpoch()) : QStringLiteral("null")};
        if (c != expected)
            mismatches << row + QStringLiteral(" (expected ") + expected.join(QLatin1Char('|')) +
                              QLatin1Char(')');
    }
    *compared = typed.size();
    // Callers compare the number seen as well, because an empty list would also come from a
    // condition that matches no sample.
    return mismatches;
}

// Makes a main() with a core application, so the tests run without a display. The .moc file is
// included because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_RecordStore)
#include "tst_RecordStore.moc"
