#include "app/mdiMain.h"
#include "common/TimeText.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordJobs.h"
#include "records/data/TraceRecovery.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"
#include "support/PgServer.h"
#include "views/frmGraphicRecord.h"

#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Start-up after a session that stored samples was killed (SIGKILL, as a crash or a power cut
// would end it): the whole frame in-process on the folder the killed process wrote.
class tst_StartupRecovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unsavedTraceIsOffered_data();
    void unsavedTraceIsOffered();
    void savedTraceIsClearedWithoutAQuestion();
    void recoveryGoesToTheChosenStore_data();
    void recoveryGoesToTheChosenStore();
};

namespace {

// Runs the sample writer on dir until it has reported `samples` stored samples, then kills it.
// Returns the SeqNos it reported as stored.
QList<qint64> killedWriter(const QString& dir, int samples)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QTV_RECORDS_APPENDER), {dir});
    if (!child.waitForStarted())
        return {};
    QByteArray out;
    while (out.count('\n') < samples && child.state() == QProcess::Running) {
        child.waitForReadyRead(5000);
        out += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished();
    out += child.readAllStandardOutput();
    QList<qint64> reported;
    const QList<QByteArray> lines = out.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) // the last piece may be cut off
        reported << lines[i].toLongLong();
    return reported;
}

struct Session {
    std::unique_ptr<AppContext> ctx = std::make_unique<AppContext>();
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<mdiMain> frame;
    CapturedBoxes boxes; // questions answered as the row says, then No

    Session(const QString& dir, bool demo, QStringList answers, const QDateTime& now)
    {
        clock = std::make_unique<ManualClock>(now);
        ctx->appFolder = dir;
        ctx->demo = demo;
        ctx->clock = clock.get();
        ctx->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        for (const QString& answer : answers)
            boxes.answers << (answer == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);
        boxes.otherwise = QMessageBox::No;
        boxes.attach(ctx->messageBoxes);
        frame = std::make_unique<mdiMain>(*ctx);
        frame->endProcess = [] {};
    }
    ~Session()
    {
        frame.reset();
        if (!ctx->dbConnection.isEmpty())
            Database::close(ctx->dbConnection);
    }

    // The start-up check, and the save that "Yes" starts, are record jobs: the question and the
    // outcome are there once they have ended.
    void waitJobs() const
    {
        QTRY_VERIFY_WITH_TIMEOUT(ctx->recordJobs == nullptr || !ctx->recordJobs->busy(), 30000);
    }

    QStringList rows(const QString& sql) const
    {
        QStringList out;
        QSqlQuery q(Database::connection(*ctx));
        if (!q.exec(sql))
            return {QStringLiteral("error")};
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << q.value(i).toString();
            out << cols.join(QLatin1Char('|'));
        }
        return out;
    }
};

} // namespace

void tst_StartupRecovery::unsavedTraceIsOffered_data()
{
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("outcome"); // "saved", "cleared" or "kept"
    QTest::newRow("Yes: saved as a record") << false << QStringList{"Yes"} << "saved";
    QTest::newRow("Yes in a demo") << true << QStringList{"Yes"} << "saved";
    QTest::newRow("No, then abandon") << false << QStringList{"No", "Yes"} << "cleared";
    QTest::newRow("No, then keep it") << false << QStringList{"No", "No"} << "kept";
    QTest::newRow("No, then keep it in a demo") << true << QStringList{"No", "No"} << "kept";
}

void tst_StartupRecovery::unsavedTraceIsOffered()
{
    QFETCH(bool, demo);
    QFETCH(QStringList, answers);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    const QList<qint64> reported = killedWriter(dir.path(), 40);
    QVERIFY(reported.size() >= 40);

    // What the killed writer left: every sample it reported, maybe one more.
    QStringList left;
    QString first, last;
    {
        AppContext probe;
        probe.appFolder = dir.path();
        probe.dbConnection = QStringLiteral("probe");
        QCOMPARE(Database::open(probe), QString());
        QSqlQuery q(Database::connection(probe));
        QVERIFY(q.exec(QStringLiteral("select SeqNo,RecTime,PVal,TimeTick from datatemp order by SeqNo")));
        while (q.next())
            left << QStringLiteral("%1|%2|%3|%4")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString());
        q.finish();
        Database::close(probe.dbConnection);
    }
    QVERIFY(left.size() >= reported.size());
    for (qint64 seq : reported)
        QCOMPARE(left[int(seq)].section(QLatin1Char('|'), 0, 0).toLongLong(), seq);
    first = left.first().section(QLatin1Char('|'), 1, 1);
    last = left.last().section(QLatin1Char('|'), 1, 1);

    // The next session starts a minute after the last stored sample.
    const QDateTime now = TimeText::parseDateTime(last).addSecs(60);
    Session s(dir.path(), demo, answers, now);
    QCOMPARE(s.frame->MDIForm_Load(), QString());
    // The windows are loaded before the check of the trace has answered: nothing is asked yet.
    QCOMPARE(s.boxes.questionTexts(), QStringList());
    s.waitJobs();
    QCOMPARE(s.boxes.otherTexts(), QStringList());

    const QString offer =
        QStringLiteral("An unsaved trace of %1 samples (from %2 to %3) was found. Save it as "
                       "a trace record?")
            .arg(left.size())
            .arg(first, last);
    QStringList expected{offer};
    if (answers.first() == QLatin1String("No"))
        expected << QStringLiteral("Abandon record?");
    QCOMPARE(s.boxes.questionTexts(), expected);

    const QString columns = QStringLiteral("SeqNo,RecTime,PVal,TimeTick");
    const QStringList temp = s.rows(QStringLiteral("select %1 from datatemp order by SeqNo").arg(columns));
    frmDataTable* table = s.ctx->dataTable;
    if (outcome == QLatin1String("saved")) {
        QCOMPARE(s.rows(QStringLiteral("select RecNo,StartTime,EndTime,Comment from datamain")),
                 QStringList{QStringLiteral("1|%1|%2|%3").arg(first, last, TraceRecovery::memo(now))});
        QCOMPARE(
            s.rows(QStringLiteral("select %1 from datadetail where recno=1 order by SeqNo").arg(columns)),
            left);
        QCOMPARE(temp, QStringList());
        QCOMPARE(table->iCurrentRow, 0);
    } else if (outcome == QLatin1String("cleared")) {
        QCOMPARE(s.rows(QStringLiteral("select count(*) from datamain")), QStringList{"0"});
        QCOMPARE(temp, QStringList());
        QCOMPARE(table->iCurrentRow, 0);
    } else {
        QCOMPARE(s.rows(QStringLiteral("select count(*) from datamain")), QStringList{"0"});
        QCOMPARE(temp, left);
        QCOMPARE(table->iCurrentRow, left.size());
        QCOMPARE(table->txtStartTime->text(), first);
        QCOMPARE(table->txtRecno.text(), QString());
        // The kept trace is drawn on its own scale (its readings 0 V to N V), not on the ±0.5 of
        // an auto range.
        QVERIFY(s.ctx->graph != nullptr);
        QVERIFY2(s.ctx->graph->CWGraph1->yAxis->range().upper >= double(left.size() - 1),
                 qPrintable(QString::number(s.ctx->graph->CWGraph1->yAxis->range().upper)));
        // The next reading follows the kept trace: its real time, the next SeqNo, and a TimeTick
        // 60 s on from the last one.
        table->conditionSource = [] { return SampleConditions{}; };
        table->txtTimerSample->setText(QStringLiteral("1"));
        table->ReadValue = 7;
        s.ctx->Meter.sUnitPrimary = QStringLiteral("V");
        s.ctx->LastReadTime = s.clock->monotonicSeconds();
        QVERIFY(table->AppendData());
        const qint64 lastTick = left.last().section(QLatin1Char('|'), 3, 3).toLongLong();
        QCOMPARE(s.rows(QStringLiteral("select SeqNo,RecTime,PVal,TimeTick,DiffLastTime from datatemp"
                                       " order by SeqNo desc limit 1")),
                 QStringList{QStringLiteral("%1|%2|7 V|%3|60")
                                 .arg(left.size())
                                 .arg(TimeText::dateTime(now))
                                 .arg(lastTick + 60)});
    }
}

// A trace that is exactly a saved record (loaded, then the program quit) holds nothing unsaved.
void tst_StartupRecovery::savedTraceIsClearedWithoutAQuestion()
{
    QTemporaryDir dir;
    QVERIFY(killedWriter(dir.path(), 5).size() >= 5);
    {
        Session s(dir.path(), false, {QStringLiteral("Yes")}, QDateTime::currentDateTime());
        QCOMPARE(s.frame->MDIForm_Load(), QString());
        s.waitJobs();
        QCOMPARE(s.boxes.questionTexts().size(), 1);
        QSqlQuery q(Database::connection(*s.ctx));
        QVERIFY(q.exec(QStringLiteral("insert into datatemp select SeqNo,RecTime,PVal,SVal,Reason,Comment,"
                                      "TimeTick,DiffLastTime from datadetail where recno=1")));
    }
    Session again(dir.path(), false, {}, QDateTime::currentDateTime());
    QCOMPARE(again.frame->MDIForm_Load(), QString());
    again.waitJobs();
    QCOMPARE(again.boxes.questionTexts(), QStringList());
    QCOMPARE(again.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"0"});
    QCOMPARE(again.rows(QStringLiteral("select count(*) from datamain")), QStringList{"1"});
}

// With a records server chosen, "Yes" saves the recovered trace where Load will list it; a server
// that does not answer leaves it in the local file, and the user is told so and how to move it.
void tst_StartupRecovery::recoveryGoesToTheChosenStore_data()
{
    QTest::addColumn<bool>("serverAnswers");
    QTest::newRow("server answers") << true;
    QTest::newRow("server away") << false;
}

void tst_StartupRecovery::recoveryGoesToTheChosenStore()
{
    QFETCH(bool, serverAnswers);
    QTemporaryDir dir;
    QVERIFY(killedWriter(dir.path(), 5).size() >= 5);

    PgServer server;
    RecordsConfig config;
    if (serverAnswers) {
        QVERIFY2(server.start(), qPrintable(server.error()));
        config = server.config();
    } else {
        config.store = RecordsConfig::Store::PostgreSql;
        config.host = QStringLiteral("127.0.0.1");
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost, 0));
        config.port = free.serverPort();
        free.close();
        config.user = QStringLiteral("bench");
    }
    auto closeFirst = qScopeGuard([] { PgRecordStore::closeConnection(); });
    QVERIFY(config.save(dir.path() + QStringLiteral("/QTV-5170.ini")));

    Session s(dir.path(), false, {QStringLiteral("Yes")}, QDateTime::currentDateTime());
    QCOMPARE(s.frame->MDIForm_Load(), QString());
    s.waitJobs();
    QCOMPARE(s.rows(QStringLiteral("select count(*) from datatemp")), QStringList{"0"});
    const QStringList local = s.rows(QStringLiteral("select RecNo from datamain"));
    if (serverAnswers) {
        QCOMPARE(s.boxes.otherTexts(), QStringList());
        QCOMPARE(local, QStringList());
        // The save ran on the record-job worker's own connection: the test asks the server itself.
        int onServer = -1;
        {
            QSqlDatabase peer = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("peer"));
            peer.setHostName(config.host);
            peer.setPort(config.port);
            peer.setDatabaseName(config.database);
            peer.setUserName(config.user);
            QVERIFY2(peer.open(), qPrintable(peer.lastError().text()));
            QSqlQuery q(peer);
            QVERIFY2(q.exec(QStringLiteral("select count(*) from datamain")),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.next());
            onServer = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
        QCOMPARE(onServer, 1);
    } else {
        QCOMPARE(local, QStringList{"1"});
        QCOMPARE(s.boxes.otherTexts().size(), 1);
        const QString told = s.boxes.otherTexts().first();
        QVERIFY2(told.contains(config.serverName()) && told.contains(QStringLiteral("record 1")) &&
                     told.contains(QStringLiteral("--move-records-to-server")),
                 qPrintable(told));
    }
}

QTEST_MAIN(tst_StartupRecovery)
#include "tst_StartupRecovery.moc"
