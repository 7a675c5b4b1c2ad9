#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// The whole frame in-process, on the virtual meter, against a database that another program
// holds.
class tst_StorageFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUpWithALockedDatabase();
};

namespace {

int count(const QSqlDatabase& db, const char* sql)
{
    return Database::scalar(db, sql).toInt();
}

} // namespace

void tst_StorageFaults::startUpWithALockedDatabase()
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty())
        QSKIP("the sqlite3 command-line program is not installed (scripts/setup installs it)");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("QTV5170.db"));
    {
        // A saved record from an earlier session.
        QCOMPARE(Database::open(file, QStringLiteral("earlier")), QString());
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("earlier")));
        QVERIFY(q.exec(QStringLiteral("insert into datamain (RecNo, Comment) values (1, 'kept')")));
        QVERIFY(q.exec(QStringLiteral(
            "insert into datadetail (recno, SeqNo, PVal) values (1, 0, '1 V'), (1, 1, '2 V')")));
        q.finish();
        Database::close(QStringLiteral("earlier"));
    }

    // Another program writes and holds its write lock.
    QProcess other;
    other.start(sqlite, {file});
    QVERIFY(other.waitForStarted());
    other.write(
        "begin immediate;\ninsert into datamain (RecNo, Comment) values (50, 'other');\n.print locked\n");
    QVERIFY(other.waitForReadyRead(10000));
    QVERIFY(other.readAllStandardOutput().contains("locked"));

    AppContext ctx;
    ctx.appFolder = dir.path();
    ctx.demo = true;
    ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    ctx.operationSettings.sInterval = QStringLiteral("1");
    CapturedBoxes boxes{ctx.messageBoxes};
    boxes.otherwise = QMessageBox::Ok;
    const QStringList& told = boxes.texts;
    auto frame = std::make_unique<mdiMain>(ctx);
    frame->endProcess = [] {};
    QElapsedTimer startUp;
    startUp.start();
    QCOMPARE(frame->MDIForm_Load(), QString());
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    qInfo("start-up with a locked database: %lld ms (busy time-out %d ms)", qint64(startUp.elapsed()),
          Database::busyTimeoutMs);
    const QSqlDatabase db = Database::connection(ctx);
    // No statement waits for the lock longer than that.
    QCOMPARE(count(db, "PRAGMA busy_timeout"), Database::busyTimeoutMs);

    QTest::qWait(1500); // the front panel's start-up talk with the meter
    // A run: its samples cannot be stored while the lock lasts; the user is told once.
    ctx.frontPanel->cmdStart->click();
    auto toldOfTheLock = [&] {
        return std::count_if(told.cbegin(), told.cend(), [](const QString& text) {
            return text.contains(QLatin1String("another program holds a lock"));
        });
    };
    QTRY_COMPARE_WITH_TIMEOUT(toldOfTheLock(), 1, 10000);
    QVERIFY2(ctx.state->txtConn->text().startsWith(QLatin1String("NOT STORED: ")),
             qPrintable(ctx.state->txtConn->text()));
    QCOMPARE(ctx.dataTable->iCurrentRow, 0);
    const int toldWhileLocked = told.size();
    QTest::qWait(2500); // two more readings under the lock
    QCOMPARE(told.size(), toldWhileLocked);
    QCOMPARE(toldOfTheLock(), 1);

    // The lock goes: storing resumes by itself, and nothing of either program is lost.
    other.write("commit;\n.quit\n");
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(ctx.state->txtConn->text(), QString("LIVE"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ctx.dataTable->iCurrentRow >= 2, 10000);
    ctx.frontPanel->cmdStart->click();
    QCOMPARE(ctx.dataTable->iCurrentRow, count(db, "select count(*) from datatemp"));
    QCOMPARE(count(db, "select count(*) from datamain where RecNo in (1, 50)"), 2);
    QCOMPARE(count(db, "select count(*) from datadetail where recno = 1"), 2);
    QCOMPARE(told.size(), toldWhileLocked);

    frame.reset();
    Database::close(ctx.dbConnection);
}

QTEST_MAIN(tst_StorageFaults)
#include "tst_StorageFaults.moc"
