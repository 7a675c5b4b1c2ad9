#include "QuietRecordsLinks.h"
#include "RecordsFixture.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/QueuedReceivers.h"
#include "acquisition/run/ThreadSampleStoringLink.h"
#include "coreui/AppContext.h"
#include "records/SampleTableModel.h"
#include "records/frmDataTable.h"
#include "support/CapturedBoxes.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// The sample table's links with its storing side on the meter thread, as the program has it.
class MeterStoringLinks final : public QuietRecordsLinks {
public:
    explicit MeterStoringLinks(MeterThread& meter)
        : meter_(meter)
    {
    }
    std::unique_ptr<SampleStoringLink> storingLink() override
    {
        return ThreadSampleStoringLink::open(meter_, QStringLiteral("meter-store"), nullptr);
    }

private:
    MeterThread& meter_;
};

// What the run hands home, as the window program's receivers hand it to the table.
class TableReceivers final : public RunReceivers {
public:
    explicit TableReceivers(frmDataTable& table)
        : table_(table)
    {
    }
    void connection(bool) override {}
    void communicationError() override {}
    void timeDisplay(const QDateTime&) override {}
    void changeBase(double) override {}
    void primaryDisplay(double) override {}
    void secondaryDisplay(const QString&) override {}
    void storeSample(double, std::optional<double>) override { QFAIL("a reading came home unstored"); }
    void recorded(const Reading& reading, const SampleStoring::Recorded& recorded) override
    {
        table_.takeRecorded(reading, recorded);
        if (afterEach)
            afterEach();
    }
    std::function<void()> afterEach;
    void analogMeter(const QString&) override {}
    void graph(const QString&) override {}
    void triggerInterval(const QString&) override {}
    void runStarted(const QString&, const QString&) override {}
    void runStopped(const QString&) override {}

private:
    frmDataTable& table_;
};

} // namespace

// The sample table whose readings are stored on the meter thread while it clears, relists and
// takes comments on its own thread: whatever the interleaving, what it lists is what is stored.
class tst_TableOnTheMeterThread : public QObject {
    Q_OBJECT

    // count readings from the n-th on, a second apart, taken and stored on the meter thread
    // through the receivers the panel gives its run there.
    static void takeReadings(MeterThread& meter, TableReceivers& home, frmDataTable& table, int first,
                             int count)
    {
        meter.post([&meter, &home, &table, first, count](MeterSession& session) {
            const QDateTime start(QDate(2026, 1, 2), QTime(10, 0, 0));
            QueuedReceivers queued(meter, QPointer<QObject>(&table), &home, &session);
            for (int n = first; n < first + count; ++n) {
                queued.readingTaken(
                    ReadingFacts{double(n), start.addSecs(n), QStringLiteral("V"), QString()});
                queued.storeSample(n * 0.01, std::nullopt);
            }
        });
    }

    static QStringList listed(const frmDataTable& table)
    {
        QStringList seqNos;
        for (int row = 0; row < table.model->rows(); ++row)
            seqNos << QString::number(table.model->seqNo(row));
        return seqNos;
    }

private Q_SLOTS:
    void clearsAndRelistsAmidReadings()
    {
        BasicRecordsFixture<AppContext> f;
        MeterThread meter(*f.ctx);
        frmDataTable table(*f.ctx, std::make_unique<MeterStoringLinks>(meter));
        f.ctx->dataTable = &table;
        table.conditionSource = [] { return SampleConditions{}; };
        TableReceivers home(table);
        // A listed row is on disk: never one that a clear asked before took away. Looked at after
        // each reading comes home and between the rounds.
        QString wrong;
        const auto look = [&](const QString& when) {
            const QStringList now = f.rows(QStringLiteral("select SeqNo from datatemp"));
            for (const QString& seqNo : listed(table))
                if (!now.contains(seqNo) && wrong.isEmpty())
                    wrong = QStringLiteral("%1: %2 is listed, not stored").arg(when, seqNo);
        };
        home.afterEach = [&] { look(QStringLiteral("a reading home")); };
        const QDateTime start(QDate(2026, 1, 2), QTime(10, 0, 0));
        int taken = 0;
        for (int round = 0; round < 300; ++round) {
            takeReadings(meter, home, table, taken, 3);
            taken += 3;
            if (round % 10 == 5)
                table.ClearData();
            if (round % 25 == 7)
                table.CmbSample_Click();
            // The storing side busy (a slow exchange before it) while the table asks twice: a
            // filter chosen while a clear waits, and a second clear asked before the first is
            // answered. Each is looked at once the meter thread has done all it was asked.
            if (round % 50 == 20) {
                meter.post([](MeterSession&) { QThread::msleep(60); });
                table.ClearData();
                table.CmbSample_Click();
                meter.waitIdle();
                look(QStringLiteral("a filter during a clear, round %1").arg(round));
            }
            if (round % 50 == 40) {
                table.ClearData();
                meter.post([&meter, &home, &table, start, first = taken](MeterSession& session) {
                    QueuedReceivers queued(meter, QPointer<QObject>(&table), &home, &session);
                    queued.readingTaken(
                        ReadingFacts{double(first), start.addSecs(first), QStringLiteral("V"), {}});
                    queued.storeSample(0.5, std::nullopt);
                    QThread::msleep(100);
                });
                ++taken;
                table.ClearData();
                QTest::qWait(50);
                meter.waitIdle();
                look(QStringLiteral("a clear during a clear, round %1").arg(round));
            }
            if (round % 3 == 0) {
                QCoreApplication::processEvents();
                look(QStringLiteral("round %1").arg(round));
            }
        }
        meter.waitIdle();
        QTRY_VERIFY(table.iCurrentRow == int(f.rows(QStringLiteral("select SeqNo from datatemp")).size()));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QStringList stored = f.rows(QStringLiteral("select SeqNo from datatemp order by SeqNo"));
        QCOMPARE(listed(table), stored);
        QVERIFY(!stored.isEmpty());
        QCOMPARE(table.waitingCount(), qsizetype(0));
        meter.stop();
    }

    // The store refuses writes now and then while readings come and clears go: once the meter
    // thread has done all it was asked, the table's waiting rows are the storing side's queue,
    // after the stored rows and none of them on disk; once it takes writes again, none is left.
    void waitingRowsAmidRefusalsAndClears()
    {
        BasicRecordsFixture<AppContext> f;
        CapturedBoxes boxes{f.ctx->messageBoxes};
        MeterThread meter(*f.ctx);
        frmDataTable table(*f.ctx, std::make_unique<MeterStoringLinks>(meter));
        f.ctx->dataTable = &table;
        table.conditionSource = [] { return SampleConditions{}; };
        TableReceivers home(table);
        const SampleTableModel& model = *table.model;
        int taken = 0;
        for (int round = 0; round < 60; ++round) {
            if (round % 12 == 2)
                f.exec(QStringLiteral("create trigger stuck before insert on datatemp"
                                      " begin select raise(fail, 'database or disk is full'); end"));
            if (round % 12 == 8)
                f.exec(QStringLiteral("drop trigger stuck"));
            takeReadings(meter, home, table, taken, 3);
            taken += 3;
            if (round % 12 == 5 || round % 12 == 11)
                table.ClearData();
            if (round % 4 == 1)
                continue;
            meter.waitIdle();
            QCoreApplication::processEvents();
            QCOMPARE(model.waitingCount(), table.waitingCount());
            QCOMPARE(model.rowCount(), model.rows() + int(table.waitingCount()));
            const QStringList stored = f.rows(QStringLiteral("select SeqNo from datatemp order by SeqNo"));
            QCOMPARE(tst_TableOnTheMeterThread::listed(table), stored);
            for (int row = model.rows(); row < model.rowCount(); ++row) {
                const QString seqNo = model.text(row, SampleTableModel::ColSeqNo);
                QVERIFY2(!stored.contains(seqNo), qPrintable(seqNo));
                if (row > model.rows())
                    QCOMPARE(seqNo.toLongLong(),
                             model.text(row - 1, SampleTableModel::ColSeqNo).toLongLong() + 1);
            }
        }
        f.exec(QStringLiteral("drop trigger if exists stuck"));
        QTRY_COMPARE_WITH_TIMEOUT(table.waitingCount(), qsizetype(0), 10000);
        meter.waitIdle();
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), model.rows());
        QCOMPARE(tst_TableOnTheMeterThread::listed(table),
                 f.rows(QStringLiteral("select SeqNo from datatemp order by SeqNo")));
        meter.stop();
    }
};

QTEST_MAIN(tst_TableOnTheMeterThread)
#include "tst_TableOnTheMeterThread.moc"
