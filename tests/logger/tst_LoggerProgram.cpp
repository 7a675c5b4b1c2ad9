// qtv5170-log as a program: runs against qtv5170-sim over a real pseudo-terminal (and a Prologix
// controller on TCP), its outputs parsed back and compared with the database it wrote.
#include "core/OperationFile.h"
#include "instrument/IoConfig.h"
#include "records/data/CsvExport.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"
#include "records/data/TraceStore.h"
#include "support/MeterSim.h"
#include "support/PgServer.h"
#include "support/SmallDisk.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString logger()
{
    return QStringLiteral(QTV_BIN_DIR "/qtv5170-log");
}

// One application folder with its port table, and the logger started on it.
struct LoggerRig {
    QTemporaryDir dir;
    QProcess process;
    // Both texts grow over all runs made with one rig, so a test that starts the logger again
    // clears the one it wants to look at afresh.
    QByteArray out;
    QByteArray err;

    QString home; // the application folder when not dir (a small disk)

    QString folder() const { return home.isEmpty() ? dir.path() : home; }
    QString database() const { return folder() + QStringLiteral("/QTV5170.db"); }

    // Serial port 1 is the sim's link; GPIB goes to its Prologix port when it has one.
    void writePortTable(const MeterSim& sim, int timeoutMs = 300)
    {
        IoConfig io;
        io.serialPorts[0] = sim.link();
        // The time-out must be longer than the sim takes to reply. A test that delays the replies
        // passes a larger one.
        io.timeoutMs = timeoutMs;
        if (sim.port() > 0) {
            io.gpibInterface = IoConfig::GpibInterface::PrologixTcp;
            io.prologixHost = QStringLiteral("127.0.0.1");
            io.prologixPort = sim.port();
        }
        QVERIFY(io.save(folder() + QStringLiteral("/QTV-5170.ini")));
    }

    // Returns once the program runs, not once it measures; a test that needs samples calls
    // waitForLines() next.
    void start(const QStringList& arguments)
    {
        process.setProgram(logger());
        process.setArguments(QStringList{QStringLiteral("--app-folder"), folder()} + arguments);
        process.start();
        QVERIFY(process.waitForStarted(5000));
    }
    // Waits for the end; the exit code, or -1 when it did not end or crashed.
    int wait(int ms = 30000)
    {
        const bool ended = process.waitForFinished(ms);
        // Adds what is left to what waitForLines() has already taken, so out ends up as the
        // complete output in its order.
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        if (!ended || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }
    // For runs that end by themselves, through --duration, --samples or an error. A run without an
    // end would use up ms and give -1.
    int run(const QStringList& arguments, int ms = 30000)
    {
        start(arguments);
        return wait(ms);
    }
    // Waits until standard output holds n lines.
    bool waitForLines(int n, int ms = 15000)
    {
        const QDeadlineTimer deadline(ms);
        // n counts from the start of out, not from this call: to wait for two more lines, pass the
        // present count plus two.
        while (out.count('\n') < n) {
            if (deadline.hasExpired() || process.state() != QProcess::Running)
                return false;
            // Short waits let the loop notice a passed deadline or an ended logger within about
            // 100 ms. They also drive the process's pipes, since no event loop runs here.
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return true;
    }
    // Ends a logger that a failed check left running, so that it does not go on writing into a
    // folder about to be removed.
    ~LoggerRig()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The rows of the database's working trace, and its records, read after the logger ended.
struct Trace {
    // At one sample a second and without gaps, timeTick equals seqNo; checkWholeRun() relies on
    // that.
    struct Row {
        qint64 seqNo;
        QString recTime;
        QString primary;
        qint64 timeTick;
    };
    std::vector<Row> rows;
    // samples is the number of detail rows found for the record, not a figure taken from its
    // header.
    struct Record {
        qint64 recNo;
        QString memo;
        qint64 samples;
    };
    std::vector<Record> records;

    // A database that cannot be opened gives a Trace without rows or records, so the callers'
    // counts fail instead of this function.
    static Trace read(const QString& file)
    {
        Trace t;
        const QString connection = QStringLiteral("check");
        if (!Database::open(file, connection).isEmpty())
            return t;
        {
            // Store and query both use the connection, so both have to be gone before it is closed
            // after this block.
            TraceStore store(connection);
            store.visit(QString(), [&](const TraceRowView& r) {
                auto text = [](std::string_view v) {
                    return QString::fromUtf8(v.data(), qsizetype(v.size()));
                };
                t.rows.push_back({r.seqNo, text(r.recTime), text(r.primary), r.timeTick});
            });
            QSqlQuery q(store.database());
            // The count is a subquery, so a record without any samples is still listed, with 0; a
            // join with the details would leave it out.
            q.exec(QStringLiteral("select m.RecNo, m.Comment, (select count(*) from datadetail d where "
                                  "d.recno = m.RecNo) from datamain m order by m.RecNo"));
            while (q.next())
                t.records.push_back(
                    {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong()});
        }
        Database::close(connection);
        return t;
    }
};

// Writes a working trace of n samples into the folder's database, as a window program left it.
void seedTrace(const QString& file, int n, const QString& saveAsMemo = QString())
{
    const QString connection = QStringLiteral("seed");
    // open() returns an error text, and an empty one means success.
    QCOMPARE(Database::open(file, connection), QString());
    {
        TraceStore store(connection);
        // Sample 3, for instance, gets the time 09:00:03, the reading "4 mA", tick 3 and a
        // difference of 1 to the one before; the first sample has the difference 0. i is used as
        // the seconds field, so n must not exceed 60.
        for (int i = 0; i < n; ++i)
            QVERIFY(
                store.append({i, QStringLiteral("2026/12/30 09:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                              QStringLiteral("%1 mA").arg(i + 1), QStringLiteral("0 "), '0', i, i ? 1 : 0}));
        // The default memo is a null string and leaves the trace unsaved. Given a memo, the trace
        // is saved as a record as well and also stays in the working table.
        if (!saveAsMemo.isNull()) {
            TraceRecordHeader header;
            header.memo = saveAsMemo;
            QVERIFY(store.saveRecord(header));
        }
    }
    Database::close(connection);
}

// A saved record with overloads of both signs, its times in winter and in summer, and a working
// trace of its own beside it.
void seedRecordWithOverloads(const QString& file)
{
    const QString connection = QStringLiteral("seed");
    QCOMPARE(Database::open(file, connection), QString());
    {
        TraceStore store(connection);
        // The readings of 9.9E+37 in size are the overloads, which the exports are expected to
        // show as +OL and -OL. The dates jump from January to July so that a zone with daylight
        // saving time needs two different offsets within one record.
        const char* const readings[][2] = {{"2027/01/02 05:23:42", "1.5 V"},
                                           {"2027/01/02 05:23:43", "9.9E+37 V"},
                                           {"2027/01/02 05:23:44", "-2.25 V"},
                                           {"2027/07/02 05:23:45", "-9.9E+37 V"},
                                           {"2027/07/02 05:23:46", "7.25 V"}};
        qint64 seq = 0;
        for (const auto& [time, reading] : readings) {
            QVERIFY(store.append({seq, QString::fromLatin1(time), QString::fromLatin1(reading),
                                  QStringLiteral("50 Hz"), '0', seq, seq ? 1 : 0}));
            ++seq;
        }
        // Text that a spreadsheet would take for a formula. The CSV export is expected to put an
        // apostrophe before it, the JSON export to leave it as it is.
        QVERIFY(store.setComment(0, QStringLiteral("=1+2")));
        // The memo starts with @ and holds a comma and quotation marks, so it tests the formula
        // guard and the CSV quoting together.
        TraceRecordHeader header{0,
                                 QStringLiteral("2027/01/02 05:23:42"),
                                 QStringLiteral("2027/07/02 05:23:46"),
                                 QStringLiteral("@drift, \"night\""),
                                 QStringLiteral("V"),
                                 QStringLiteral("Hz"),
                                 QStringLiteral("0")};
        // The order matters: the record is saved first, then the working table is emptied and
        // given a single 3 V sample. An export that read the working trace instead of the record
        // would show that one.
        QVERIFY(store.saveRecord(header));
        QVERIFY(store.clear());
        QVERIFY(store.append({0, QStringLiteral("2027/01/03 10:00:00"), QStringLiteral("3 V"),
                              QStringLiteral("0 "), '0', 0, 0}));
    }
    Database::close(connection);
}

// One bad line makes the whole result empty, so the size checks of the callers fail. The empty
// piece after the last line end is no line and is skipped.
QList<QJsonObject> jsonLines(const QByteArray& text)
{
    QList<QJsonObject> out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return {}; // every line must be one object
        out << doc.object();
    }
    return out;
}

// The stored text has no zone, so it is read as local time. Compared with isoTime(), it is equal
// when both mean the same instant.
QDateTime recTime(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Another connection holding the database's write lock, as a backup or a program left in a
// transaction does, until released.
class HeldLock {
public:
    // held_ becomes true only when both statements succeed. If the lock cannot be had, the insert
    // is not tried and held() tells the test. The connection name is fixed, so there can be one
    // HeldLock at a time.
    explicit HeldLock(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            held_ = q.exec(QStringLiteral("begin exclusive")) &&
                    q.exec(QStringLiteral("insert into datamain (RecNo, Comment) values (900, 'other')"));
        }
    }
    ~HeldLock() { release(); }
    bool held() const { return held_; }
    // May be called more than once, as the destructor calls it again after a test has: by then the
    // named connection is gone, the handle is not open, and nothing is left to do.
    void release()
    {
        {
            // false keeps Qt from opening the connection just to look at it. The handle lives in
            // its own block because a connection must not be removed while a handle still refers
            // to it.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) {
                // Undoes the insert of record 900, so the other program leaves no row behind for
                // the tests to count.
                QSqlQuery(db).exec(QStringLiteral("rollback"));
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name_);
        held_ = false;
    }

private:
    QString name_ = QStringLiteral("other program");
    bool held_ = false;
};

// The samples' SeqNos and times are one run: SeqNo i is i seconds after the first, TimeTick i.
void checkWholeRun(const std::vector<Trace::Row>& rows)
{
    // Times are measured from the first row, not from the row before, so small errors cannot add
    // up unseen. An empty list passes, so callers check the size beforehand.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].seqNo, qint64(i));
        QCOMPARE(rows[i].timeTick, qint64(i));
        QCOMPARE(recTime(rows[0].recTime).secsTo(recTime(rows[i].recTime)), qint64(i));
    }
}

// A JSON line's time, which carries its offset from UTC.
QDateTime isoTime(const QJsonObject& o)
{
    const QString text = o.value("time").toString();
    // "2027-01-02T05:23:42+09:00" has 25 characters. A time without an offset has 19 and one
    // ending in Z has 20; both give an invalid QDateTime, which equals no stored time.
    return text.size() == 25 ? QDateTime::fromString(text, Qt::ISODate) : QDateTime();
}

} // namespace

// The exit codes checked here are 0 for a clean end, 1 for a folder in use, 2 for a meter that
// does not answer, 3 for a database that cannot be used, 4 for refused arguments or an unknown
// record, and 5 when samples were dropped or did not get into the database. Each test works in the
// temporary folder of its own LoggerRig.
class tst_LoggerProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fiveSecondsToCsvJsonlAndDatabase();
    void signalEndsRunCleanly_data();
    void signalEndsRunCleanly();
    void storedSettingsByDefault();
    void silentMeterExits2();
    void meterSilentMidRunAndBack();
    void badArguments_data();
    void badArguments();
    void secondInstanceRefused();
    void killedLoggerHoldsNothing();
    void readerGoneEndsCleanly();
    void unusableDatabaseExits3();
    void unsavedTraceKeptFirst_data();
    void unsavedTraceKeptFirst();
    void progressOnlyOnTerminal_data();
    void progressOnlyOnTerminal();
    void progressNamesWaitingSamples();
    void storeHiccupRidesThrough_data();
    void storeHiccupRidesThrough();
    void endDuringALock_data();
    void endDuringALock();
    void outputOntoTheFolderFilesRefused_data();
    void outputOntoTheFolderFilesRefused();
    void saveRecordWaitsForTheServer_data();
    void saveRecordWaitsForTheServer();
    void stoppedWhileSavingKeepsTheMemo();
    void savedRecordsFromTheCommandLine_data();
    void savedRecordsFromTheCommandLine();
};

namespace {

// A --demo run of three samples saved to the records server as memo, the server paused so that the
// save waits (retrying for up to retrySec): returns once the logger says it is trying again.
void startSavingToPausedServer(LoggerRig& rig, PgServer& server, int retrySec, const char* memo)
{
    // The server's settings go into the ini file first; the retry time is then added by a
    // temporary QSettings, which writes the file when its statement ends.
    QVERIFY(server.config().save(rig.folder() + QStringLiteral("/QTV-5170.ini")));
    QSettings(rig.folder() + QStringLiteral("/QTV-5170.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("Records/SaveRetrySeconds"), retrySec);
    // Paused before the logger starts, so the first attempt to save already fails.
    QVERIFY(server.pause());
    rig.start({"--demo", "--samples", "3", "--save-record", memo});
    const QDeadlineTimer deadline(30000);
    // The loop also ends, without a failure of its own, when the time is up or the logger has
    // ended. Callers therefore check err for the message before they go on.
    while (!rig.err.contains("trying again") && !deadline.hasExpired() &&
           rig.process.state() == QProcess::Running) {
        // This waits on standard output, the default channel, while the message comes on standard
        // error, so it is picked up after 100 ms at the latest.
        rig.process.waitForReadyRead(100);
        // What is read here is gone from the process, so it is added to err, where wait() later
        // appends the rest.
        rig.err += rig.process.readAllStandardError();
    }
}

} // namespace

void tst_LoggerProgram::initTestCase()
{
    // Checked once for all tests, since Qt Test runs none of them when this slot fails.
    QVERIFY2(QFile::exists(logger()), "qtv5170-log is not built");
    QVERIFY2(MeterSim::available(), "qtv5170-sim is not built");
}

void tst_LoggerProgram::fiveSecondsToCsvJsonlAndDatabase()
{
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    LoggerRig rig;
    rig.writePortTable(sim);
    const QString csvFile = rig.dir.filePath(QStringLiteral("run.csv"));
    // The CSV goes to a file and the JSON Lines to standard output, where "-" sends them, so both
    // can be checked from a single run.
    QCOMPARE(
        rig.run({"--rs232", "1", "--function", "DCV", "--duration", "5", "--csv", csvFile, "--jsonl", "-"}),
        0);

    const QList<QJsonObject> json = jsonLines(rig.out);
    QFile csv(csvFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QList<QByteArray> csvLines = csv.readAll().split('\n');
    // The file starts with the three bytes of the UTF-8 byte order mark. trimmed() takes off the
    // carriage return that stays behind when the text is split at the line feed.
    QCOMPARE(csvLines.takeFirst().trimmed(), QByteArray("\xEF\xBB\xBFSeqNo,RecTime,Primary,PrimaryUnit,"
                                                        "Second,SecondUnit,Reason,Condition,Comment,TimeTick,"
                                                        "DiffLastTime"));
    // The text ends with a line end, so the split leaves an empty last piece, which would spoil
    // the count.
    csvLines.removeAll(QByteArray());
    const Trace trace = Trace::read(rig.database());

    // One reading each whole second of the run: 5 (4 when the last second's tick came late).
    QVERIFY2(json.size() == 5 || json.size() == 4, rig.out + rig.err);
    QCOMPARE(qsizetype(csvLines.size()), json.size());
    QCOMPARE(qsizetype(trace.rows.size()), json.size());
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QJsonObject& o = json[i];
        // A plain split at the commas is enough here, because the fields of these readings contain
        // none and so are not quoted.
        const QList<QByteArray> fields = csvLines[i].trimmed().split(',');
        const Trace::Row& row = trace.rows[std::size_t(i)];
        QCOMPARE(o.value("seq").toInteger(), qint64(i));
        QCOMPARE(o.value("unit").toString(), QString("V"));
        QCOMPARE(o.value("elapsed").toInteger(), qint64(i));
        // Compares instants: the JSON time carries its offset, the stored one is read as local
        // time.
        QCOMPARE(isoTime(o), recTime(row.recTime));
        QCOMPARE(row.seqNo, qint64(i));
        QCOMPARE(row.timeTick, qint64(i));
        if (i > 0)
            QCOMPARE(isoTime(json[i - 1]).secsTo(isoTime(o)), qint64(1));
        QCOMPARE(fields.value(0).toLongLong(), qint64(i));
        QCOMPARE(QString::fromUtf8(fields.value(1)), row.recTime);
        QCOMPARE(QString::fromUtf8(fields.value(3)), QString("V"));
        // The same reading in the three places.
        QCOMPARE(QString::fromUtf8(fields.value(2)) + " V", row.primary);
        // Compared as numbers, since CSV and JSON may write the same value differently. The CSV
        // text against the stored text, just above, has to match character for character.
        QCOMPARE(fields.value(2).toDouble(), o.value("value").toDouble());
    }

    // The window program's export of the same trace is the same file.
    const QString exported = rig.dir.filePath(QStringLiteral("export.csv"));
    // The trace is exported again from the database, after the run, and the two files must agree
    // byte for byte.
    QCOMPARE(Database::open(rig.database(), QStringLiteral("export")), QString());
    QCOMPARE(CsvExport::writeTrace(QSqlDatabase::database(QStringLiteral("export")), exported), QString());
    Database::close(QStringLiteral("export"));
    QFile exportedFile(exported);
    QVERIFY(exportedFile.open(QIODevice::ReadOnly));
    // The file was read to its end above, so it has to be rewound before it is read again.
    QVERIFY(csv.seek(0));
    QCOMPARE(csv.readAll(), exportedFile.readAll());
}

void tst_LoggerProgram::signalEndsRunCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("gpib");
    QTest::addColumn<int>("lateMs"); // how late the meter's replies come
    QTest::newRow("SIGTERM, serial over a pty") << int(SIGTERM) << false << 0;
    QTest::newRow("SIGINT, GPIB over a Prologix controller") << int(SIGINT) << true << 0;
    // The signal lands while a reading waits on its reply more often than not: that reading is
    // finished and kept, and the end follows it.
    QTest::newRow("SIGTERM, serial, replies 400 ms late") << int(SIGTERM) << false << 400;
}

void tst_LoggerProgram::signalEndsRunCleanly()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, gpib);
    QFETCH(int, lateMs);
    MeterSim sim;
    const QStringList faults =
        lateMs > 0 ? QStringList{QStringLiteral("--fault-late"), QString::number(lateMs)} : QStringList{};
    // Over TCP the sim takes the part of the Prologix controller, which writePortTable()
    // recognises by its port.
    QVERIFY2(gpib ? sim.start(faults, MeterSim::Transport::Tcp) : sim.start(faults), qPrintable(sim.error()));
    LoggerRig rig;
    // Replies that are 400 ms late would exceed the usual 300 ms and count as silence, so that row
    // gets a time-out of 1000 ms.
    rig.writePortTable(sim, lateMs > 0 ? 1000 : 300);
    const QStringList link = gpib ? QStringList{"--gpib", "4"} : QStringList{"--rs232", "1"};
    // The comma and the apostrophe in the memo have to reach the database unchanged. --duration 60
    // is long enough for the signal, not the timer, to end the run.
    rig.start(link + QStringList{"--duration", "60", "--save-record", "bench A, it's on", "--jsonl", "-"});
    // Three lines show that the run is under way before the signal is sent.
    QVERIFY2(rig.waitForLines(3), rig.out + rig.process.readAllStandardError());
    ::kill(pid_t(rig.process.processId()), signalNumber);
    QCOMPARE(rig.wait(), 0);

    // Every sample reported is stored, and the record holds them all.
    const QList<QJsonObject> json = jsonLines(rig.out);
    QVERIFY(json.size() >= 3);
    const Trace trace = Trace::read(rig.database());
    // The signal must neither lose a reported sample nor leave a stored one unreported, so the
    // counts have to be equal.
    QCOMPARE(qsizetype(trace.rows.size()), json.size());
    for (qsizetype i = 0; i < json.size(); ++i)
        QCOMPARE(recTime(trace.rows[std::size_t(i)].recTime), isoTime(json[i]));
    QCOMPARE(trace.records.size(), size_t(1));
    QCOMPARE(trace.records[0].memo, QString("bench A, it's on"));
    QCOMPARE(trace.records[0].samples, qint64(json.size()));
    QVERIFY2(rig.err.contains("saved as trace record 1"), rig.err);

    // Back to local: the controller's ++loc after the last reading.
    if (gpib) {
        const QStringList commands = sim.commands();
        // lastIndexOf() gives -1 for a command that was never sent, so a missing ++loc fails the
        // comparison too.
        QVERIFY2(commands.lastIndexOf(QStringLiteral("++loc")) >
                     commands.lastIndexOf(QStringLiteral(":READ?")),
                 qPrintable(commands.mid(commands.size() - 8).join(" | ")));
    }
}

void tst_LoggerProgram::storedSettingsByDefault()
{
    // No connection, function or range on the command line: those the window program stored.
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    LoggerRig rig;
    rig.writePortTable(sim);
    OperationSettings stored;
    // Each of these settings shows in the result: the port makes the connection, function and
    // range give ":CONF:CURR:DC 50" and readings in mA, and the interval puts the second sample 2
    // s after the first.
    stored.sUseSerial = QStringLiteral("1");
    stored.iComPort = 1;
    stored.sLastFunction = QStringLiteral("DC Current");
    stored.iRangeCurr = 50;
    stored.sInterval = QStringLiteral("2");
    QVERIFY(OperationFile::write(rig.dir.filePath(QStringLiteral("QTV-5170.Log")), stored));
    QCOMPARE(rig.run({"--samples", "2", "--jsonl", "-"}), 0);

    QVERIFY2(sim.commands().contains(QStringLiteral(":CONF:CURR:DC 50")),
             qPrintable(sim.commands().join(" | ")));
    const QList<QJsonObject> json = jsonLines(rig.out);
    QCOMPARE(json.size(), 2);
    QCOMPARE(json[0].value("unit").toString(), QString("mA"));
    QCOMPARE(json[1].value("elapsed").toInteger(), qint64(2));
}

void tst_LoggerProgram::silentMeterExits2()
{
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Silenced before the logger starts, so the very first contact fails.
    QVERIFY(sim.toggleSilent());
    LoggerRig rig;
    rig.writePortTable(sim);
    // Three samples lie in the working table beforehand, to show that a start which fails neither
    // replaces them nor saves them as a record.
    seedTrace(rig.database(), 3);
    QCOMPARE(rig.run({"--rs232", "1", "--duration", "5"}), 2);
    QVERIFY2(rig.err.contains("the meter did not answer on serial port 1 (" + sim.link().toUtf8() + ")"),
             rig.err);
    // Nothing was started: the working trace the window program left is as it was.
    const Trace trace = Trace::read(rig.database());
    QCOMPARE(trace.rows.size(), size_t(3));
    QVERIFY(trace.records.empty());
}

void tst_LoggerProgram::meterSilentMidRunAndBack()
{
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    LoggerRig rig;
    rig.writePortTable(sim);
    rig.start({"--rs232", "1", "--duration", "60", "--jsonl", "-"});
    QVERIFY(rig.waitForLines(2));
    QVERIFY(sim.toggleSilent());
    // At one reading a second, 2.5 s of silence covers at least two readings, enough for the
    // elapsed seconds to jump by 2 or more.
    QTest::qWait(2500);
    QVERIFY(sim.toggleSilent());
    // waitForLines() counts from the start of the run, so the target is the number of lines
    // already read plus two.
    const int before = int(rig.out.count('\n'));
    QVERIFY2(rig.waitForLines(before + 2), rig.out);
    ::kill(pid_t(rig.process.processId()), SIGTERM);
    QCOMPARE(rig.wait(), 0);

    // The run rode it out: said so, stored nothing for the silent seconds (a gap in the elapsed
    // seconds, no false reading), and went on in the same trace.
    QVERIFY2(rig.err.contains("the meter does not answer") && rig.err.contains("the meter answers again"),
             rig.err);
    const QList<QJsonObject> json = jsonLines(rig.out);
    bool gap = false;
    for (qsizetype i = 1; i < json.size(); ++i) {
        // SeqNos count stored samples and stay unbroken across the silence, while elapsed shows
        // it: seq may go from 2 to 3 as elapsed goes from 2 to 5.
        QCOMPARE(json[i].value("seq").toInteger(), qint64(i));
        const qint64 step = json[i].value("elapsed").toInteger() - json[i - 1].value("elapsed").toInteger();
        QVERIFY(step >= 1);
        gap = gap || step >= 2;
        // A zero would be a value made up for a reading that never came.
        QVERIFY(json[i].value("value").toDouble() != 0.0);
    }
    QVERIFY(gap);
    QCOMPARE(qsizetype(Trace::read(rig.database()).rows.size()), json.size());
}

void tst_LoggerProgram::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The text the error message must contain, so that the user learns which argument was refused.
    // Where two options clash, it is one of the two.
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("positional") << QStringList{"--demo", "extra"} << "extra";
    QTest::newRow("port 5") << QStringList{"--rs232", "5"} << "--rs232 5";
    // GPIB primary addresses run from 0 to 30.
    QTest::newRow("address 31") << QStringList{"--gpib", "31"} << "--gpib 31";
    // --demo counts as a link of its own and so cannot go with a serial port.
    QTest::newRow("two links") << QStringList{"--rs232", "1", "--demo"} << "--demo";
    QTest::newRow("function") << QStringList{"--demo", "--function", "XYZ"} << "--function XYZ";
    QTest::newRow("range of function")
        << QStringList{"--demo", "--function", "DCV", "--range", "7"} << "--range 7";
    QTest::newRow("range of diode") << QStringList{"--demo", "--function", "Diode", "--range", "5"}
                                    << "--range 5";
    QTest::newRow("interval 0") << QStringList{"--demo", "--interval", "0"} << "--interval 0";
    QTest::newRow("interval 1.5") << QStringList{"--demo", "--interval", "1.5"} << "--interval 1.5";
    QTest::newRow("duration") << QStringList{"--demo", "--duration", "-3"} << "--duration -3";
    // 3e6 s are 3,000,000,000 ms, more than the 2,147,483,647 that a 32-bit signed millisecond
    // count can hold.
    QTest::newRow("duration beyond the timer")
        << QStringList{"--demo", "--duration", "3e6"} << "--duration 3e6";
    QTest::newRow("samples") << QStringList{"--demo", "--samples", "ten"} << "--samples ten";
    QTest::newRow("both ends") << QStringList{"--demo", "--duration", "5", "--samples", "3"} << "--samples";
    QTest::newRow("twice") << QStringList{"--demo", "--duration", "5", "--duration", "6"} << "--duration";
    // Two formats on one stream would mix their lines, so standard output can be given to one of
    // them.
    QTest::newRow("stdout twice") << QStringList{"--demo", "--csv", "-", "--jsonl", "-"} << "--jsonl -";
    QTest::newRow("csv unwritable") << QStringList{"--demo", "--csv", "/nonexistent/x.csv"}
                                    << "--csv /nonexistent";
    // 70000 is above 65535, the highest TCP port.
    QTest::newRow("mqtt port") << QStringList{"--demo", "--mqtt", "broker:70000"} << "--mqtt broker:70000";
    QTest::newRow("mqtt no host") << QStringList{"--demo", "--mqtt", ":1883"} << "--mqtt :1883";
    QTest::newRow("export without a file") << QStringList{"--export-record", "1"} << "--export-record";
    QTest::newRow("export to both") << QStringList{"--export-record", "1", "--csv", "a", "--jsonl", "b"}
                                    << "--export-record";
    QTest::newRow("export record 0") << QStringList{"--export-record", "0", "--csv", "a"}
                                     << "--export-record 0";
    QTest::newRow("list with a run") << QStringList{"--list-records", "--demo"} << "--demo";
    QTest::newRow("list with mqtt") << QStringList{"--list-records", "--mqtt", "broker:1883"} << "--mqtt";
    QTest::newRow("export with a run")
        << QStringList{"--export-record", "1", "--csv", "a", "--samples", "3"} << "--samples";
}

void tst_LoggerProgram::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    LoggerRig rig;
    // All rows share one exit code; what sets them apart is the text in the message.
    QCOMPARE(rig.run(arguments), 4);
    QVERIFY2(QString::fromUtf8(rig.err).contains(named), rig.err);
    QVERIFY(rig.out.isEmpty());
    // Refused before anything was opened or connected.
    QVERIFY(!QFile::exists(rig.database()));
}

void tst_LoggerProgram::secondInstanceRefused()
{
    LoggerRig first;
    first.start({"--demo", "--jsonl", "-"});
    // The first line proves that the first logger is past its start and holds the folder before
    // the second one tries.
    QVERIFY2(first.waitForLines(1), first.process.readAllStandardError());

    QProcess second;
    // The short duration ends the second logger by itself if it should be let in, so the test then
    // fails on the exit code and does not hang.
    second.start(logger(), {"--app-folder", first.folder(), "--demo", "--duration", "2"});
    QVERIFY(second.waitForFinished(15000));
    const QString err = QString::fromUtf8(second.readAllStandardError());
    QCOMPARE(second.exitCode(), 1);
    // The message has to name both the folder and the process that holds it, so that the user can
    // find that process.
    QVERIFY2(err.contains(first.folder()) && err.contains(QString::number(first.process.processId())),
             qPrintable(err));
    QVERIFY(second.readAllStandardOutput().isEmpty());

    // Nor when the lock file is old: a run holds its folder for days.
    QFile lockFile(first.dir.filePath(QStringLiteral("QTV5170.lock")));
    QVERIFY(lockFile.open(QIODevice::ReadWrite));
    // Set three days back, the file looks like a leftover to a rule that goes by age. The refusal
    // has to rest on the first logger still running.
    QVERIFY(
        lockFile.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    lockFile.close();
    second.start(logger(), {"--app-folder", first.folder(), "--demo", "--duration", "2"});
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 1);

    ::kill(pid_t(first.process.processId()), SIGTERM);
    QCOMPARE(first.wait(), 0);
    // The first one's trace is whole; the second one wrote nothing into it.
    QCOMPARE(qsizetype(Trace::read(first.database()).rows.size()), jsonLines(first.out).size());

    // Once the first has ended the folder is free again.
    QProcess third;
    third.start(logger(), {"--app-folder", first.folder(), "--demo", "--samples", "1"});
    QVERIFY(third.waitForFinished(15000));
    QCOMPARE(third.exitCode(), 0);
}

void tst_LoggerProgram::killedLoggerHoldsNothing()
{
    // A logger that could not end cleanly (SIGKILL, a power cut) leaves its lock file and an
    // unsaved trace: the next one takes the folder over and keeps the trace.
    LoggerRig killed;
    killed.start({"--demo", "--jsonl", "-"});
    QVERIFY(killed.waitForLines(2));
    // On Unix this is SIGKILL, so the logger gets no chance to save or to remove its lock file.
    // wait() reports such an end as -1.
    killed.process.kill();
    QCOMPARE(killed.wait(), -1);
    QVERIFY(QFile::exists(killed.dir.filePath(QStringLiteral("QTV5170.lock"))));
    // Counted straight after the kill, with no logger in between. The next start must name exactly
    // this number when it keeps the trace.
    const qsizetype taken = Trace::read(killed.database()).rows.size();
    QVERIFY(taken >= 2);

    QProcess next;
    next.start(logger(), {"--app-folder", killed.folder(), "--demo", "--samples", "1"});
    QVERIFY(next.waitForFinished(15000));
    const QByteArray err = next.readAllStandardError();
    QCOMPARE(next.exitCode(), 0);
    QVERIFY2(err.contains(QStringLiteral("(%1 samples) was kept as trace record 1").arg(taken).toUtf8()),
             err);
}

void tst_LoggerProgram::readerGoneEndsCleanly()
{
    // A pipe into a reader that stops (head -n 2): the run ends as if signalled, not killed by
    // SIGPIPE, so the trace is saved and the meter let go.
    LoggerRig rig;
    QProcess head;
    // Connected before either process starts. The logger's lines go to head instead of the test,
    // so rig.out stays empty here and the trace is checked in the database.
    rig.process.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("2")});
    rig.start({"--demo", "--jsonl", "-", "--save-record", "piped"});
    // head ends after its second line. The logger's next write then finds a pipe without a reader,
    // which by default would kill it with SIGPIPE.
    QVERIFY(head.waitForFinished(15000));
    QCOMPARE(head.readAllStandardOutput().count('\n'), 2);
    QCOMPARE(rig.wait(), 0);
    QVERIFY2(rig.err.contains("--jsonl -: cannot be written any more"), rig.err);
    const Trace trace = Trace::read(rig.database());
    QVERIFY(trace.rows.size() >= 2);
    QCOMPARE(trace.records.size(), size_t(1));
    QCOMPARE(trace.records[0].samples, qint64(trace.rows.size()));
}

void tst_LoggerProgram::unusableDatabaseExits3()
{
    LoggerRig rig;
    // Something that is no database where the database belongs.
    QVERIFY(QDir(rig.folder()).mkdir(QStringLiteral("QTV5170.db")));
    QCOMPARE(rig.run({"--demo", "--samples", "1"}), 3);
    QVERIFY2(rig.err.contains("QTV5170.db"), rig.err);
    QVERIFY(rig.out.isEmpty());
}

void tst_LoggerProgram::unsavedTraceKeptFirst_data()
{
    QTest::addColumn<bool>("alreadyRecord");
    QTest::newRow("unsaved trace") << false;
    QTest::newRow("trace that is a record") << true;
}

void tst_LoggerProgram::unsavedTraceKeptFirst()
{
    QFETCH(bool, alreadyRecord);
    LoggerRig rig;
    // The seeded readings are in mA and the demo's in V, so the unit tells below which trace is in
    // the working table.
    seedTrace(rig.database(), 4, alreadyRecord ? QStringLiteral("saved by hand") : QString());
    QCOMPARE(rig.run({"--demo", "--samples", "2"}), 0);

    const Trace trace = Trace::read(rig.database());
    // The new trace replaced the old one in the working table...
    QCOMPARE(trace.rows.size(), size_t(2));
    QVERIFY(trace.rows[0].primary.endsWith(" V"));
    // ... which lives on as a record, once.
    QCOMPARE(trace.records.size(), size_t(1));
    // Four samples, the size of the old trace; the new one has two.
    QCOMPARE(trace.records[0].samples, qint64(4));
    if (alreadyRecord) {
        QCOMPARE(trace.records[0].memo, QString("saved by hand"));
        // A trace that is already a record must not be saved a second time, nor may the logger say
        // that it was.
        QVERIFY2(!rig.err.contains("kept"), rig.err);
    } else {
        QVERIFY2(rig.err.contains("the unsaved working trace (4 samples) was kept as trace record 1"),
                 rig.err);
    }
}

void tst_LoggerProgram::progressOnlyOnTerminal_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

void tst_LoggerProgram::progressOnlyOnTerminal()
{
    QFETCH(bool, terminal);
    LoggerRig rig;
    int master = -1;
    if (terminal) {
        // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test itself.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // The other side of the pair cannot be opened until both calls have succeeded.
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        // Standard error goes to the terminal, so rig.err stays empty and the text is read from
        // the master side after the run.
        rig.process.setStandardErrorFile(QString::fromLocal8Bit(::ptsname(master)));
    }
    QCOMPARE(rig.run({"--demo", "--samples", "3"}), 0);
    QByteArray err = rig.err;
    // The master is made non-blocking so that read() returns an error once the buffered text is
    // used up, instead of waiting for more. Any result of 0 or less ends the loop.
    if (terminal) {
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            err.append(buffer, n);
        ::close(master);
    }
    QVERIFY2(err.contains("3 samples stored"), err);
    // A terminal turns each line feed into a carriage return and a line feed, so "\r" alone proves
    // nothing; the parts of the progress line are asked for as well.
    const bool progress = err.contains("\r") && err.contains("samples  elapsed 0:00:0") &&
                          err.contains("LIVE") && err.contains("last ") && err.contains(" V  ");
    // Works in both directions: the line must be there on a terminal and absent on a pipe.
    QVERIFY2(progress == terminal, err);
}

// The progress line counts stored samples; while the store takes no writes, the waiting ones are
// named beside the count, not in it.
void tst_LoggerProgram::progressNamesWaitingSamples()
{
    LoggerRig rig;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    rig.process.setStandardErrorFile(QString::fromLocal8Bit(::ptsname(master)));
    // The samples also go out as JSON Lines, which gives the test a count of what was stored
    // before the lock.
    rig.start({"--demo", "--duration", "7", "--jsonl", "-"});
    QVERIFY2(rig.waitForLines(2), rig.out);
    qint64 storedBefore = 0;
    {
        // The lock lasts to the end of this block, 3 s in all, in which about three samples have
        // to wait.
        HeldLock lock(rig.database());
        QVERIFY(lock.held());
        storedBefore = rig.out.count('\n');
        QTest::qWait(3000);
    }
    QCOMPARE(rig.wait(60000), 0);
    QByteArray err;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        err.append(buffer, n);
    ::close(master);
    // The first number is the count of stored samples, the second that of the waiting ones.
    // match() finds the earliest such line.
    const QRegularExpression waiting(QStringLiteral("(\\d+) samples \\((\\d+) waiting\\)  elapsed"));
    const QRegularExpressionMatch seen = waiting.match(QString::fromUtf8(err));
    QVERIFY2(seen.hasMatch(), err);
    // One more is allowed because a sample can be stored after the lines were counted and before
    // the lock was taken: with 2 lines read, "3 samples (1 waiting)" is right.
    QVERIFY2(seen.captured(1).toLongLong() <= storedBefore + 1, err);
    QVERIFY(seen.captured(2).toInt() >= 1);
}

void tst_LoggerProgram::storeHiccupRidesThrough_data()
{
    QTest::addColumn<bool>("fullDisk"); // else another connection's exclusive lock
    QTest::addColumn<int>("seconds");   // how long the store takes no writes
    QTest::addColumn<int>("limit");     // [Storing] WaitingLimit; 0: the default
    QTest::addColumn<int>("exitCode");
    QTest::newRow("5 s exclusive lock") << false << 5 << 0 << 0;
    QTest::newRow("10 s full disk") << true << 10 << 0 << 0;
    // Eight seconds without writes bring about eight samples. A queue of three keeps the newest
    // three and drops the older ones, which turns the exit code into 5.
    QTest::newRow("full disk, a queue of 3") << true << 8 << 3 << 5;
}

void tst_LoggerProgram::storeHiccupRidesThrough()
{
    QFETCH(bool, fullDisk);
    QFETCH(int, seconds);
    QFETCH(int, limit);
    QFETCH(int, exitCode);
    SmallDisk disk(4096);
    LoggerRig rig;
    if (fullDisk) {
        if (!disk.ok())
            QSKIP(qPrintable(disk.why()));
        // Set before the port table is written, as folder() and all paths built on it follow home
        // from here on.
        rig.home = disk.path();
    }
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    rig.writePortTable(sim);
    if (limit > 0) {
        QSettings ini(rig.folder() + QStringLiteral("/QTV-5170.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Storing/WaitingLimit"), limit);
    }
    // The run lasts 8 s longer than the writes are refused, in total, so time is left for a start
    // before the trouble and for catching up after it.
    rig.start(
        {"--rs232", "1", "--function", "DCV", "--duration", QString::number(seconds + 8), "--jsonl", "-"});
    QVERIFY2(rig.waitForLines(3), rig.out + rig.process.readAllStandardError());
    {
        // Optional, so that the row with the full disk takes no lock. In the other row the lock is
        // released when this block ends.
        std::optional<HeldLock> lock;
        if (fullDisk) {
            QVERIFY(disk.fill() > 0);
        } else {
            lock.emplace(rig.database());
            QVERIFY(lock->held());
        }
        QTest::qWait(seconds * 1000);
        disk.release();
    }
    QCOMPARE(rig.wait(60000), exitCode);

    const Trace trace = Trace::read(rig.database());
    const QString err = QString::fromUtf8(rig.err);
    // The message must come once for the whole stretch, however often storing was tried in it.
    QCOMPARE(err.count(QStringLiteral("cannot store samples")), 1); // once an episode
    QVERIFY2(err.contains(QStringLiteral("stored again")), qPrintable(err));
    // What went out is what is stored, in the same order.
    const QList<QJsonObject> json = jsonLines(rig.out);
    QCOMPARE(qsizetype(trace.rows.size()), json.size());
    // Both lists agree item by item, so a sample that was dropped appears in neither of them.
    for (qsizetype i = 0; i < json.size(); ++i)
        QCOMPARE(json[i].value("seq").toInteger(), trace.rows[std::size_t(i)].seqNo);
    if (limit == 0) {
        // For the 5 s lock the run lasts 13 s and at least 11 samples must be there; two are
        // allowed for late ticks at start and end.
        QVERIFY2(qsizetype(trace.rows.size()) >= seconds + 8 - 2, qPrintable(err));
        checkWholeRun(trace.rows);
        return;
    }
    // The oldest waiting ones were dropped, one stretch of SeqNos; the messages name their count
    // and times.
    std::vector<qint64> missing;
    qint64 seq = 0;
    for (const Trace::Row& row : trace.rows) {
        // Samples keep the SeqNo they were taken with, so even after a drop a SeqNo still tells
        // the seconds since the first sample.
        QCOMPARE(recTime(trace.rows[0].recTime).secsTo(recTime(row.recTime)), row.seqNo);
        // With stored SeqNos 0 to 3 and then 8, seq stands at 4 when row 8 comes: 4, 5, 6 and 7
        // are noted as missing, and seq goes on at 9.
        while (seq < row.seqNo)
            missing.push_back(seq++);
        ++seq;
    }
    QVERIFY(!missing.empty());
    // Holds only for one unbroken stretch: 4 to 7 gives 7 - 4 + 1 = 4, the number of missing ones.
    QCOMPARE(missing.back() - missing.front() + 1, qint64(missing.size()));
    const QDateTime first = recTime(trace.rows[0].recTime);
    // The times of the dropped samples are worked out from the first row: at one sample a second,
    // SeqNo 4 was taken 4 s after SeqNo 0.
    const QString told =
        QStringLiteral("%1 sample(s) from %2 to %3 were dropped")
            .arg(missing.size())
            .arg(first.addSecs(missing.front()).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                 first.addSecs(missing.back()).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    QVERIFY2(err.contains(told), qPrintable(told + QStringLiteral("\n") + err));
    QVERIFY2(err.contains(QStringLiteral("queue of samples waiting to be stored is full (3)")),
             qPrintable(err));
}

void tst_LoggerProgram::endDuringALock_data()
{
    QTest::addColumn<int>("releaseAfterMs"); // after the signal; -1: held until the logger ended
    QTest::addColumn<int>("exitCode");
    // The lock is still there when the logger gives up, so the waiting samples go to a file beside
    // the database and the exit code is 5.
    QTest::newRow("lock outlasts the last try") << -1 << 5;
    QTest::newRow("lock goes during the last try") << 1500 << 0;
}

void tst_LoggerProgram::endDuringALock()
{
    QFETCH(int, releaseAfterMs);
    QFETCH(int, exitCode);
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    LoggerRig rig;
    rig.writePortTable(sim);
    // No duration and no sample count: the signal below is what ends this run.
    rig.start({"--rs232", "1", "--function", "DCV", "--jsonl", "-"});
    QVERIFY2(rig.waitForLines(3), rig.out + rig.process.readAllStandardError());
    HeldLock lock(rig.database());
    QVERIFY(lock.held());
    // Under the lock nothing can be stored, so about three samples are waiting when the signal
    // comes.
    QTest::qWait(3000);
    ::kill(pid_t(rig.process.processId()), SIGTERM);
    int code = -1;
    // The order of waiting and releasing is the whole difference between the rows: here the lock
    // goes while the logger is still trying, in the other branch it stays until the logger has
    // ended.
    if (releaseAfterMs >= 0) {
        QTest::qWait(releaseAfterMs);
        lock.release();
        code = rig.wait();
    } else {
        code = rig.wait();
        lock.release();
    }
    QCOMPARE(code, exitCode);

    // Every sample taken is in the database or in the file beside it, once.
    const Trace trace = Trace::read(rig.database());
    std::vector<Trace::Row> all = trace.rows;
    // The middle part of the file name is left open here; the check below wants the logger's
    // message to contain the full name.
    const QStringList beside = QDir(rig.folder()).entryList({QStringLiteral("QTV5170-unstored-*.csv")});
    QCOMPARE(beside.size(), exitCode == 0 ? 0 : 1);
    if (!beside.isEmpty()) {
        QVERIFY2(rig.err.contains(beside[0].toUtf8()), rig.err);
        QFile file(rig.folder() + u'/' + beside[0]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeFirst(), QByteArray("SeqNo,RecTime,Primary,Second,Reason,TimeTick,DiffLastTime"));
        lines.removeAll(QByteArray());
        QVERIFY(lines.size() >= 3); // those of the 3 s under the lock at least
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(',');
            QCOMPARE(f.size(), 7);
            QVERIFY(f[2].endsWith(" V"));
            // The columns follow the header checked above, so f[5] is TimeTick.
            all.push_back(
                {f[0].toLongLong(), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]), f[5].toLongLong()});
        }
    }
    // Three were reported before the lock and at least three more were taken under it.
    QVERIFY(all.size() >= 6);
    // The rows of the file follow those of the database, so the check also covers the seam: with 0
    // to 3 stored, the file has to begin at 4, with nothing missing and nothing there twice.
    checkWholeRun(all);
}

void tst_LoggerProgram::outputOntoTheFolderFilesRefused_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");   // in the application folder
    QTest::addColumn<QString>("target"); // the folder's file a symlink named `name` leads to
    QTest::newRow("--csv the database") << "--csv"
                                        << "QTV5170.db"
                                        << "";
    QTest::newRow("--jsonl the database") << "--jsonl"
                                          << "QTV5170.db"
                                          << "";
    QTest::newRow("--csv its WAL") << "--csv"
                                   << "QTV5170.db-wal"
                                   << "";
    QTest::newRow("--jsonl its shared memory") << "--jsonl"
                                               << "QTV5170.db-shm"
                                               << "";
    QTest::newRow("--csv the lock file") << "--csv"
                                         << "QTV5170.lock"
                                         << "";
    QTest::newRow("--csv the operation file") << "--csv"
                                              << "QTV-5170.Log"
                                              << "";
    // The name given on the command line is harmless by itself. The logger has to follow the link
    // to see that it would write over the database.
    QTest::newRow("--jsonl through a symlink") << "--jsonl"
                                               << "out.jsonl"
                                               << "QTV5170.db";
}

void tst_LoggerProgram::outputOntoTheFolderFilesRefused()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(QString, target);
    LoggerRig rig;
    // Saved as a record too, so that both the working trace and the record can be shown to be
    // unchanged.
    seedTrace(rig.database(), 3, QStringLiteral("kept"));
    const QString chosen = rig.folder() + u'/' + name;
    // The file that is really at stake: the link's target where there is a link, otherwise the
    // chosen name itself.
    const QString kept = rig.folder() + u'/' + (target.isEmpty() ? name : target);
    if (!target.isEmpty())
        QVERIFY(QFile::link(kept, chosen));
    // A file that does not exist has the size 0, so for those rows the comparison after the run
    // shows that nothing was written there.
    const qint64 size = QFileInfo(kept).size();
    QCOMPARE(rig.run({"--demo", "--samples", "2", option, chosen}), 4);
    // The message must name the file behind a link, not merely the link, along with the option
    // that led to it.
    QVERIFY2(rig.err.contains(kept.toUtf8()) && rig.err.contains(option.toUtf8()), rig.err);
    QCOMPARE(QFileInfo(kept).size(), size);
    // Refused before the folder was taken: no lock file made, the database as it was.
    QVERIFY(name == QLatin1String("QTV5170.lock") ||
            !QFile::exists(rig.folder() + QStringLiteral("/QTV5170.lock")));
    const Trace trace = Trace::read(rig.database());
    QCOMPARE(trace.rows.size(), size_t(3));
    QCOMPARE(trace.records.size(), size_t(1));
    QCOMPARE(trace.records[0].samples, qint64(3));
}

void tst_LoggerProgram::saveRecordWaitsForTheServer_data()
{
    QTest::addColumn<int>("backAfterMs"); // the server starts again this long after the first try
    QTest::addColumn<int>("retrySec");    // [Records] SaveRetrySeconds
    QTest::addColumn<bool>("onServer");
    // The server is back 2 s after the first attempt failed, well within the 60 s of retrying, so
    // the record must end up there.
    QTest::newRow("back within the retry time") << 2000 << 60 << true;
    // With -1 the server is not resumed at all, and the logger gives up after 3 s.
    QTest::newRow("back too late") << -1 << 3 << false;
}

void tst_LoggerProgram::saveRecordWaitsForTheServer()
{
    QFETCH(int, backAfterMs);
    QFETCH(int, retrySec);
    QFETCH(bool, onServer);
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    LoggerRig rig;
    startSavingToPausedServer(rig, server, retrySec, "overnight");
    QVERIFY2(rig.err.contains("trying again for up to"), rig.err);
    if (backAfterMs >= 0) {
        QTest::qWait(backAfterMs);
        QVERIFY(server.resume());
    }
    // The exit code is 0 in both rows: a record kept in the local file instead of on the server
    // still counts as a clean end.
    QCOMPARE(rig.wait(90000), 0);

    const Trace local = Trace::read(rig.database());
    if (onServer) {
        QVERIFY2(rig.err.contains("on the records server after"), rig.err);
        // A record that reached the server must not be in the local file as well.
        QVERIFY(local.records.empty());
        QCOMPARE(Database::open(rig.database(), QStringLiteral("check-server")), QString());
        {
            std::vector<TraceRecordHeader> records;
            // The remote store gets its own block, so that it is gone before the server connection
            // and then the local one are closed.
            PgRecordStore remote(server.config(), QStringLiteral("check-server"));
            QVERIFY(remote.listRecords(records));
            QCOMPARE(records.size(), size_t(1));
            QCOMPARE(records[0].memo, QStringLiteral("overnight"));
        }
        PgRecordStore::closeConnection();
        Database::close(QStringLiteral("check-server"));
    } else {
        // The message has to say where the record is now and which command moves it to the server
        // later.
        QVERIFY2(rig.err.contains("kept as record 1 of the local file") &&
                     rig.err.contains("qtv5170 --move-records-to-server"),
                 rig.err);
        QCOMPARE(local.records.size(), size_t(1));
        QCOMPARE(local.records[0].memo, QStringLiteral("overnight"));
        QCOMPARE(local.records[0].samples, qint64(local.rows.size()));
    }
    server.stop();
}

void tst_LoggerProgram::stoppedWhileSavingKeepsTheMemo()
{
    // The logger is killed while it waits for the records server to take the record.
    PgServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    LoggerRig rig;
    // With 120 s of retrying, the logger is sure to be still waiting when it is killed.
    startSavingToPausedServer(rig, server, 120, "overnight 'drift'");
    QVERIFY2(rig.err.contains("trying again for up to"), rig.err);
    rig.process.kill();
    QVERIFY(rig.process.waitForFinished(10000));
    // The server stays away from here on, so the two runs below keep their records in the local
    // file.
    server.stop();

    // The next start keeps the unsaved trace under the memo it was to be saved with; the memo
    // belongs to that trace only, not to the next one.
    for (int run = 0; run < 2; ++run) {
        // Cleared so that the message checked in each pass comes from that pass.
        rig.err.clear();
        // The first pass keeps the three samples of the killed run as record 1. The second keeps
        // the single sample the first pass left unsaved as record 2.
        QCOMPARE(rig.run({"--demo", "--samples", "1"}), 0);
        QVERIFY2(rig.err.contains("was kept as trace record"), rig.err);
    }
    const Trace local = Trace::read(rig.database());
    QCOMPARE(local.records.size(), size_t(2));
    QCOMPARE(local.records[0].memo, QStringLiteral("overnight 'drift'"));
    QCOMPARE(local.records[0].samples, qint64(3));
    // The second trace had no memo waiting, so it gets the general text and not the one of the
    // killed run.
    QVERIFY2(local.records[1].memo.startsWith(QStringLiteral("Recovered unsaved trace")),
             qPrintable(local.records[1].memo));
}

void tst_LoggerProgram::savedRecordsFromTheCommandLine_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("winter");
    QTest::addColumn<QString>("summer");
    // Tokyo has no daylight saving time, so both offsets are the same; New York's differ by an
    // hour between January and July.
    QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << "2027-01-02T05:23:42+09:00"
                           << "2027-07-02T05:23:45+09:00";
    QTest::newRow("New York") << QByteArray("America/New_York") << "2027-01-02T05:23:42-05:00"
                              << "2027-07-02T05:23:45-04:00";
}

void tst_LoggerProgram::savedRecordsFromTheCommandLine()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, winter);
    QFETCH(QString, summer);
    LoggerRig rig;
    seedRecordWithOverloads(rig.database());
    // Starts from a copy of the test's own environment, so that PATH and the rest are kept. The
    // zone changes for the logger alone and not for the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    rig.process.setProcessEnvironment(env);

    // The list: CSV a script reads, the memo as text.
    QCOMPARE(rig.run({"--list-records"}), 0);
    // The memo gets an apostrophe before its @, stands in quotation marks because of its comma,
    // and has its own quotation marks doubled. Station is empty, hence the two commas in a row.
    QCOMPARE(rig.out,
             QByteArray("RecNo,StartTime,EndTime,Station,Memo\r\n"
                        "1,2027/01/02 05:23:42,2027/07/02 05:23:46,,\"'@drift, \"\"night\"\"\"\r\n"));

    // JSON Lines: overloads are null with their sign named; times carry the zone's offset.
    const QString jsonFile = rig.dir.filePath(QStringLiteral("record.jsonl"));
    rig.out.clear();
    QCOMPARE(rig.run({"--export-record", "1", "--jsonl", jsonFile}), 0);
    QFile in(jsonFile);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QList<QJsonObject> json = jsonLines(in.readAll());
    QCOMPARE(json.size(), 5);
    // Samples 0 and 3 are the first of the January and of the July times; their offsets have to be
    // those valid on the day of the sample, not on the day of the export.
    QCOMPARE(json[0].value("time").toString(), winter);
    QCOMPARE(json[3].value("time").toString(), summer);
    QCOMPARE(json[0].value("comment").toString(), QStringLiteral("=1+2"));
    QStringList overloads;
    // Collects one text for each sample: the number where there is one, otherwise the named
    // overload. An overload is thus expected to have a null value, not 9.9E+37.
    for (const QJsonObject& o : json)
        overloads << (o.value("value").isNull() ? o.value("overload").toString()
                                                : QStringLiteral("%1").arg(o.value("value").toDouble()));
    QCOMPARE(overloads, (QStringList{"1.5", "+OL", "-2.25", "-OL", "7.25"}));

    // What an analyst's jq finds as the largest reading is the largest real one.
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (jq.isEmpty()) {
        // On a developer's machine a missing jq merely leaves out this check, while in CI it is a
        // failure.
        if (qgetenv("CI") == "true")
            QFAIL("jq is missing (scripts/setup installs it)");
    } else {
        QProcess p;
        // -s gathers the lines into one array. jq orders null below all numbers, so the overloads
        // cannot win, whereas a 9.9E+37 written as a number would be the maximum.
        p.start(jq, {QStringLiteral("-s"), QStringLiteral("map(.value) | max"), jsonFile});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("7.25"));
    }

    // CSV as the window program's export writes it; the working trace is untouched.
    const QString csvFile = rig.dir.filePath(QStringLiteral("record.csv"));
    QCOMPARE(rig.run({"--export-record", "1", "--csv", csvFile}), 0);
    QFile csv(csvFile);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // The header, five samples and the empty piece after the last line end make seven.
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines[0].startsWith(CsvExport::byteOrderMark));
    // The fields follow the header of the live CSV: 50 and Hz are the second reading, Time is the
    // condition that goes with reason 0, and the comment has got its apostrophe.
    QVERIFY2(lines[1].startsWith("0,2027/01/02 05:23:42,1.5,V,50,Hz,0,Time,'=1+2,0,0"), lines[1]);
    QVERIFY2(lines[4].startsWith("3,2027/07/02 05:23:45,-OL,V,"), lines[4]);
    const Trace trace = Trace::read(rig.database());
    QCOMPARE(trace.rows.size(), std::size_t(1));
    // This is the sample seeded after the record was saved, so the exports have not replaced the
    // working trace with the record's samples.
    QCOMPARE(trace.rows[0].primary, QStringLiteral("3 V"));

    // No such record: said, and no file left behind.
    rig.err.clear();
    const QString none = rig.dir.filePath(QStringLiteral("none.csv"));
    // Record 9 was never seeded, and the missing record must be noticed without leaving an empty
    // output file.
    QCOMPARE(rig.run({"--export-record", "9", "--csv", none}), 4);
    QVERIFY2(rig.err.contains("9") && rig.err.contains("no such"), rig.err);
    QVERIFY(!QFile::exists(none));
}

QTEST_GUILESS_MAIN(tst_LoggerProgram)
#include "tst_LoggerProgram.moc"
