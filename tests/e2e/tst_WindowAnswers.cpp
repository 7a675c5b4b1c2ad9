#include "E2e.h"
#include "ProgramWindows.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/SampleTableModel.h"
#include "records/frmDataTable.h"
#include "support/MeterSim.h"
#include "views/frmGraphicRecord.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The program in this process, its meter on its own thread, against qtv5170-sim over a real
// pseudo-terminal that answers late or not at all: the window thread goes on handling events while
// the meter is being asked, and what the meter answers still arrives, once a second in a run.
class tst_WindowAnswers : public QObject {
    Q_OBJECT

    static QString start(ProgramWindows& program, MeterSim& sim, QTemporaryDir& folder,
                         const QStringList& simOptions, int timeoutMs)
    {
        if (!sim.start(simOptions))
            return sim.error();
        if (!E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings(), timeoutMs))
            return QStringLiteral("cannot write the application folder");
        return program.start(folder.path());
    }

    // The samples of the working trace in file, checked to be numbered from 0 and each a second
    // after the one before; their count, or -1 when they are not.
    static qint64 storedSeconds(const QString& file)
    {
        qint64 n = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(file);
            if (!db.open())
                return -1;
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("select SeqNo, RecTime from datatemp order by SeqNo")))
                return -1;
            QDateTime first;
            while (q.next()) {
                const QDateTime at =
                    QDateTime::fromString(q.value(1).toString(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
                if (n == 0)
                    first = at;
                if (q.value(0).toLongLong() != n || first.secsTo(at) != n) {
                    qWarning("sample %lld: SeqNo %lld at %s", n, q.value(0).toLongLong(),
                             qPrintable(q.value(1).toString()));
                    n = -1;
                    break;
                }
                ++n;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return n;
    }

private Q_SLOTS:
    // A meter whose every reply comes 250 ms late (a reading's queries still fit in its second):
    // each tick's reading is asked and answered on the meter thread while the window handles its
    // own timer, and the run still stores one reading a second, each a second after the one before.
    void runWithALateMeter_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("native") << QStringList{QStringLiteral("--fault-late"), QStringLiteral("250")};
        QTest::newRow("scpi") << QStringList{QStringLiteral("--dialect"),    QStringLiteral("scpi"),
                                             QStringLiteral("--idn"),        QStringLiteral("QTV-5170 V1.0"),
                                             QStringLiteral("--fault-late"), QStringLiteral("250")};
    }
    void runWithALateMeter()
    {
        QFETCH(QStringList, simOptions);
        MeterSim sim;
        QTemporaryDir folder;
        ProgramWindows program;
        const QString why = start(program, sim, folder, simOptions, 1500);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        frmQTV5170& panel = *ctx.frontPanel;
        frmDataTable& table = *ctx.dataTable;
        QCOMPARE(ctx.state->txtConn->text(), QStringLiteral("LIVE"));

        // A tick shows its time first and its reading once the meter answered: a window event
        // handled in between was handled while the meter was being asked.
        bool tickOpen = false;
        int rowsAtTick = 0;
        int eventsDuringExchange = 0;
        connect(&panel, &QWidget::windowTitleChanged, this, [&] {
            tickOpen = true;
            rowsAtTick = table.iCurrentRow;
        });
        QTimer beat;
        beat.setInterval(10);
        connect(&beat, &QTimer::timeout, this, [&] {
            if (tickOpen && table.iCurrentRow == rowsAtTick)
                ++eventsDuringExchange;
            else
                tickOpen = false;
        });
        beat.start();

        panel.cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= 5, 20000);
        panel.cmdStart->click();
        program.settle();
        beat.stop();
        QVERIFY2(eventsDuringExchange > 0, "the window handled nothing while the meter answered");
        QVERIFY(!ctx.bRunning);

        QCOMPARE(storedSeconds(ctx.databaseFile()), qint64(table.iCurrentRow));
    }

    // Another program holds the database's write lock for a few seconds of a run: each reading
    // waits for it on the meter thread, not here. A tick's time comes home and the window handles
    // its own events before that reading's outcome follows; the readings wait in order and, once
    // the lock goes, every one is stored, a second after the one before.
    void runThroughAWriteLock()
    {
        MeterSim sim;
        QTemporaryDir folder;
        ProgramWindows program;
        const QString why = start(program, sim, folder, {}, 1500);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        frmQTV5170& panel = *ctx.frontPanel;
        frmDataTable& table = *ctx.dataTable;
        {
            QSqlDatabase locker =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
            locker.setDatabaseName(ctx.databaseFile());
            QVERIFY(locker.open());
            bool locked = false;
            bool tickOpen = false;
            qsizetype waitingAtTick = 0;
            int eventsWhileStoring = 0;
            connect(&panel, &QWidget::windowTitleChanged, this, [&] {
                tickOpen = locked;
                waitingAtTick = table.waitingCount();
            });
            QTimer beat;
            beat.setInterval(10);
            connect(&beat, &QTimer::timeout, this, [&] {
                if (tickOpen && table.waitingCount() == waitingAtTick)
                    ++eventsWhileStoring;
                else
                    tickOpen = false;
            });
            beat.start();

            panel.cmdStart->click();
            QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= 2, 10000);
            QSqlQuery lock(locker);
            QVERIFY(lock.exec(QStringLiteral("begin immediate")));
            locked = true;
            QTRY_VERIFY_WITH_TIMEOUT(table.waitingCount() >= 3, 15000);
            // Shown as waiting, not as stored, in the table and in the graph.
            QCOMPARE(table.model->waitingRows(), int(table.waitingCount()));
            QCOMPARE(table.model->rowCount(), table.iCurrentRow + int(table.waitingCount()));
            QVERIFY(ctx.graph != nullptr);
            QCOMPARE(qsizetype(ctx.graph->model().Waiting().size()), table.waitingCount());
            locked = false;
            QVERIFY(lock.exec(QStringLiteral("commit")));
            QVERIFY2(eventsWhileStoring > 0,
                     "the window handled nothing while a reading waited for the lock");
            QTRY_COMPARE_WITH_TIMEOUT(table.waitingCount(), qsizetype(0), 15000);
            QCOMPARE(table.model->rowCount(), table.model->rows());
            QVERIFY(ctx.graph->model().Waiting().empty());
            const int rows = table.iCurrentRow;
            QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow > rows, 5000);
            panel.cmdStart->click();
            program.settle();
            beat.stop();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        QVERIFY(!ctx.bRunning);
        QCOMPARE(storedSeconds(ctx.databaseFile()), qint64(table.iCurrentRow));
    }

    // Start with a meter that says nothing: the press waits out its time-outs on the meter thread
    // with the key held down, the window answers meanwhile, and then "Communication Error!" is
    // told and no run starts. A second press meanwhile is not a second exchange.
    void startWithASilentMeter()
    {
        MeterSim sim;
        QTemporaryDir folder;
        ProgramWindows program;
        const QString why = start(program, sim, folder, {}, 1000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        frmQTV5170& panel = *ctx.frontPanel;
        QVERIFY(sim.toggleSilent());

        bool handledWhilePressed = false;
        panel.cmdStart->click();
        panel.cmdStart->click(); // ignored: the first is still at the meter
        QTimer::singleShot(0, this, [&] { handledWhilePressed = panel.cmdStart->isDown(); });
        QTRY_VERIFY(handledWhilePressed);
        QTRY_COMPARE_WITH_TIMEOUT(program.messagesWith(QStringLiteral("Communication Error!")), 1, 20000);
        QTRY_VERIFY(!panel.cmdStart->isDown());
        program.settle();
        QCOMPARE(program.messagesWith(QStringLiteral("Communication Error!")), 1);
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Start"));
        QVERIFY(!ctx.bRunning);
        QCOMPARE(ctx.state->txtConn->text(), QStringLiteral("DEAD"));
        // The box tells why, as the meter's side worded it.
        QVERIFY2(program.messages.constLast().contains(QStringLiteral("serial port 1")),
                 qPrintable(program.messages.constLast()));
    }
};

QTEST_MAIN(tst_WindowAnswers)
#include "tst_WindowAnswers.moc"
