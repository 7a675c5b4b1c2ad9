/*
 * Checks what the SQLite working database promises: the tables and journal settings it opens with,
 * the files it refuses, the effect of the catalogue's statements, and what survives when its
 * writer is killed. The plain cases run in this process on the fixture's connection. The kill
 * cases start a separate appender program that prints a SeqNo once that sample is stored, kill it,
 * and hold the last number printed against the rows in the file. They read those rows over
 * connections of their own, whose handles must be gone before the connection name is removed.
 */
#include "RecordsFixture.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

class tst_Database : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createsTablesAndJournal();
    void keepsRowsAcrossOpens();
    void refusesFilesThatAreNoDatabase_data();
    void refusesFilesThatAreNoDatabase();
    void catalogueEffects();
    void transactionRollsBackUnlessCommitted();
    void storedSamplesSurviveAKill();
    void strayClosesAndBackupKeepTheWal_data();
    void strayClosesAndBackupKeepTheWal();
};

namespace {

QProcess* startAppender(QProcess& child, const QStringList& arguments)
{
    // The child's errors go to the test's own error stream, so the standard output that is parsed
    // holds none of them.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets a program with windows start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // The program's file dialog needs widgets: that mode is a writer of its own.
    const bool dialog = arguments.value(1) == QStringLiteral("dialog");
    // The second argument is the mode. value(1) gives an empty string when only the folder is
    // passed, which picks the plain appender.
    child.start(dialog ? QStringLiteral(QTV_RECORDS_DIALOG_APPENDER) : QStringLiteral(QTV_RECORDS_APPENDER),
                arguments);
    // The caller keeps ownership; this is only the address of its argument, and the start has not
    // been waited for.
    return &child;
}

// Reads the appender's output until it holds `lines` lines or `marker` as a line.
bool readUntil(QProcess& child, QByteArray& out, qsizetype lines, const QByteArray& marker = {})
{
    // Looks at what `out` already holds before waiting, so text from earlier calls counts. Gives
    // up when the child ends or prints nothing for 30 seconds.
    for (;;) {
        const QList<QByteArray> got = out.split('\n');
        // With a marker the line count is ignored. The marker must equal a whole line: "closed" is
        // not found in "not closed".
        if (marker.isEmpty() ? out.count('\n') >= lines : got.contains(marker))
            return true;
        if (!child.waitForReadyRead(30000))
            return false;
        out += child.readAllStandardOutput();
    }
}

// The highest SeqNo the appender printed (each printed once stored).
int lastPrinted(const QByteArray& out)
{
    // Lines that are no number, such as "closed", are passed over, and so is the empty piece after
    // the last newline. The last number stands for the highest because the appender counts
    // upwards; -1 means that none was printed.
    int last = -1;
    for (const QByteArray& line : out.split('\n')) {
        bool number = false;
        const int n = line.toInt(&number);
        if (number)
            last = n;
    }
    return last;
}

} // namespace

void tst_Database::createsTablesAndJournal()
{
    RecordsFixture f;
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("QTV5170.db"))));
    QCOMPARE(f.rows(QStringLiteral("select name from sqlite_master where type='table' order by name")),
             (QStringList{"datadetail", "datamain", "datatemp", "tempsaved", "tracememo"}));
    // WAL mode is recorded in the database file, whereas synchronous belongs to a connection and
    // has to be set at each open.
    QCOMPARE(f.rows(QStringLiteral("PRAGMA journal_mode")), QStringList{"wal"});
    QCOMPARE(f.rows(QStringLiteral("PRAGMA synchronous")), QStringList{"2"}); // FULL
    // Table and column names match whatever their case.
    QCOMPARE(f.rows(QStringLiteral("select count(*) from DataTemp where timetick=0 and RECTIME=''")),
             QStringList{"0"});
}

void tst_Database::keepsRowsAcrossOpens()
{
    RecordsFixture f;
    f.exec(QStringLiteral("insert into datamain (RecNo, Comment) values (3, 'kept')"));
    // The second open finds the tables in place and must leave their rows alone. rows() joins the
    // columns with a bar, hence 3|kept.
    Database::close(f.ctx->dbConnection);
    QCOMPARE(Database::open(*f.ctx), QString());
    QCOMPARE(f.rows(QStringLiteral("select RecNo, Comment from datamain")), QStringList{"3|kept"});
}

void tst_Database::refusesFilesThatAreNoDatabase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("folder") << "folder";
    QTest::newRow("missing folder") << "missing";
    QTest::newRow("foreign table layout") << "foreign";
}

void tst_Database::refusesFilesThatAreNoDatabase()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("QTV5170.db"));
    if (kind == QLatin1String("text")) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // SQLite knows a database by its header, which a run of x is not. An empty file would not
        // do here, as SQLite takes it for a new database.
        out.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("QTV5170.db")));
    } else if (kind == QLatin1String("missing")) {
        file = dir.filePath(QStringLiteral("no/such/folder/QTV5170.db"));
    } else {
        {
            // A genuine SQLite file, so only a look at the columns of datatemp can tell that it
            // belongs to something else. The scope ends the handle and the query before
            // removeDatabase, which must not find the connection in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table datatemp (x integer)")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    }
    // Gives no bytes for a folder or a missing file, so the comparison below says something only
    // for the text file and the foreign database.
    auto bytesOf = [&file] {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray before = bytesOf();
    const QString reason = Database::open(file, QStringLiteral("refused"));
    QVERIFY(!reason.isEmpty());
    QVERIFY2(reason.contains(QDir::toNativeSeparators(file)), qPrintable(reason));
    // A refused open must also take back its connection name, or a later open under that name
    // would meet a leftover.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("refused")));
    // Checked before anything is changed: no table added, no journal mode switched.
    QCOMPARE(bytesOf(), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
}

void tst_Database::catalogueEffects()
{
    RecordsFixture f;
    const QSqlDatabase db = f.db();
    // Aggregates over no rows: null maximum, zero count.
    QVERIFY(Database::scalar(db, Statements::MaxSeqNoTemp).isNull());
    QVERIFY(Database::scalar(db, Statements::MaxRecNo).isNull());
    QCOMPARE(Database::scalar(db, Statements::CountTemp).toInt(), 0);

    // Stored out of order, and with 10 among them, to show that numbers are compared as numbers:
    // as text, 9 would be the maximum and head the list.
    for (int n : {9, 10, 2})
        f.exec(QString::fromUtf8(Statements::InsertMain),
               {n, "s", "e", QStringLiteral("memo %1").arg(n), "V", "", "0"});
    QCOMPARE(Database::scalar(db, Statements::MaxRecNo).toInt(), 10);
    QCOMPARE(f.rows(QString::fromUtf8(Statements::ListRecords)),
             (QStringList{"10|s|e|memo 10", "9|s|e|memo 9", "2|s|e|memo 2"}));

    // A record's samples go out and come back with every column.
    f.addSample(0, QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("1 V"), QStringLiteral("0"),
                QStringLiteral("c0"));
    f.addSample(1, QStringLiteral("2026/01/02 10:00:05"), QStringLiteral("2 V"), QStringLiteral("3"),
                QStringLiteral("c1"));
    const QStringList before = f.rows(QString::fromUtf8(Statements::SelectTempAll));
    // The copy must come before the delete, which empties the only other place that holds the
    // samples. 9 is the record number they are filed under.
    f.exec(QString::fromUtf8(Statements::InsertTempToDetail), {9});
    f.exec(QString::fromUtf8(Statements::DeleteTemp));
    QCOMPARE(Database::scalar(db, Statements::CountTemp).toInt(), 0);
    f.exec(QString::fromUtf8(Statements::InsertDetailToTemp), {9});
    QCOMPARE(f.rows(QString::fromUtf8(Statements::SelectTempAll)), before);
    // Only the second sample was stored with reason 3.
    QCOMPARE(f.rows(QString::fromUtf8(Statements::SelectTempByReason), {"3"}), QStringList{before[1]});
    f.exec(QString::fromUtf8(Statements::DeleteDetail), {9});
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datadetail")), QStringList{"0"});
}

void tst_Database::transactionRollsBackUnlessCommitted()
{
    RecordsFixture f;
    {
        // No commit follows, so the end of this scope has to undo the insert.
        Database::Transaction t(f.db());
        QVERIFY(t.begun());
        f.exec(QStringLiteral("insert into datamain (RecNo) values (1)"));
    }
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datamain")), QStringList{"0"});
    {
        // A different number from the first insert, so that a row surviving the rollback would
        // show up beside it.
        Database::Transaction t(f.db());
        f.exec(QStringLiteral("insert into datamain (RecNo) values (2)"));
        QVERIFY(t.commit());
    }
    QCOMPARE(f.rows(QStringLiteral("select RecNo from datamain")), QStringList{"2"});
}

void tst_Database::storedSamplesSurviveAKill()
{
    // Declared before the child, so that it is destroyed after it: the folder is removed only once
    // no process is using it.
    QTemporaryDir dir;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QTV_RECORDS_APPENDER), {dir.path()});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    while (out.count('\n') < 300) {
        QVERIFY2(child.waitForReadyRead(30000), "the appender stopped printing");
        out += child.readAllStandardOutput();
    }
    child.kill(); // SIGKILL: no chance to flush or close anything
    QVERIFY(child.waitForFinished());
    // Numbers still in the pipe at the kill count too: their samples were stored before they were
    // printed.
    out += child.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    int last = -1;
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            last = line.toInt();
    // 300 lines numbered from 0 end at 299.
    QVERIFY(last >= 299);

    // A plain connection and not Database::open, so that the rows seen are what SQLite itself
    // recovers from the file and its WAL.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after-kill"));
    db.setDatabaseName(dir.filePath(QStringLiteral("QTV5170.db")));
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        q.finish();
        // Every sample the writer had stored is there, numbered without gaps.
        QVERIFY(q.prepare(
            QStringLiteral("select count(*), min(SeqNo), max(SeqNo) from datatemp where SeqNo <= ?")));
        // The kill can fall between storing a sample and printing its number, so rows above the
        // last number are left out. With 320 printed last, 321 rows from 0 to 320 are expected.
        q.addBindValue(last);
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), last + 1);
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), last);
    }
    db.close();
    // Lets go of the last handle; removeDatabase warns when a connection is still referred to.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("after-kill"));
}

void tst_Database::strayClosesAndBackupKeepTheWal_data()
{
    // The mode goes to the appender as its second argument; the flag says whether it should still
    // report POSIX locks afterwards.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("keepsPosixLocks");
    // The program's file dialog reads no file, so SQLite's own locks stay.
    QTest::newRow("file dialog") << "dialog" << true;
    // Anything else that opens and closes the file drops them (a POSIX lock belongs to the
    // process); the database's second hold keeps the WAL all the same.
    QTest::newRow("stray open and close") << "stray" << false;
}

void tst_Database::strayClosesAndBackupKeepTheWal()
{
    // Something that touches QTV5170.db during a run, then the backup the README gives, from
    // another process, while samples go on being stored. With the process's lock on the file
    // lost and nothing else held, sqlite3 would have deleted the live WAL file on its way out,
    // taking the samples stored after it with it at a kill.
    QFETCH(QString, mode);
    QFETCH(bool, keepsPosixLocks);
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty())
        QSKIP("the sqlite3 command-line program is not installed (scripts/setup installs it)");
    QTemporaryDir dir;
    const QString wal = dir.filePath(QStringLiteral("QTV5170.db-wal"));
    QProcess child;
    startAppender(child, {dir.path(), mode});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // The marker makes the count of 0 irrelevant. By the time "closed" has been read, the
    // posix-locks line looked for next must have come too.
    QVERIFY2(readUntil(child, out, 0, "closed"), "the dialog did not close");
    const qsizetype at = out.indexOf("posix-locks ");
    QVERIFY(at >= 0);
    // 12 is the length of "posix-locks ". In "posix-locks 2" at position 0 the newline is at 13,
    // which leaves 13 - 0 - 12 = 1 character, the 2.
    const int posixLocks = out.mid(at + 12, out.indexOf('\n', at) - at - 12).toInt();
    QCOMPARE(posixLocks > 0, keepsPosixLocks);

    const QString backup = dir.filePath(QStringLiteral("backup.db"));
    QProcess tool;
    // The command and its path are one argument, since sqlite3 takes a dot command as a single
    // string.
    tool.start(sqlite, {dir.filePath(QStringLiteral("QTV5170.db")), QStringLiteral(".backup ") + backup});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY2(QFile::exists(wal), "the live WAL file was deleted by the backup");

    // Forty more lines than read so far, so that there are samples stored after the backup; those
    // are the ones a deleted WAL would lose.
    QVERIFY(readUntil(child, out, out.count('\n') + 40));
    child.kill();
    QVERIFY(child.waitForFinished());
    out += child.readAllStandardOutput();
    const int last = lastPrinted(out);
    QVERIFY(last >= 40);

    // The backup was taken in mid-run and need only be sound and not too short; the live file must
    // reach the last number shown.
    for (const QString& file : {dir.filePath(QStringLiteral("QTV5170.db")), backup}) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            q.finish();
            QVERIFY(q.exec(QStringLiteral("select count(*), max(SeqNo) from datatemp")));
            QVERIFY(q.next());
            if (file == backup) {
                QVERIFY(q.value(0).toInt() >= 10); // taken after the tenth sample
            } else {
                // More than the last number is allowed, for a sample stored but not yet printed at
                // the kill.
                QVERIFY2(
                    q.value(1).toInt() >= last,
                    qPrintable(
                        QStringLiteral("shown up to %1, stored up to %2").arg(last).arg(q.value(1).toInt())));
                QCOMPARE(q.value(0).toInt(), q.value(1).toInt() + 1);
            }
        }
        db.close();
        // Both turns of the loop use the same connection name, so it has to be free again before
        // the next addDatabase.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("after"));
    }
}

QTEST_GUILESS_MAIN(tst_Database)
#include "tst_Database.moc"
