/*
 * Runs a TraceStore through its whole cycle: samples are appended to the working table datatemp,
 * saved as a record (a header row in datamain, its samples in datadetail), then loaded back over
 * the working trace. Failures are provoked with SQL triggers that refuse inserts, and the tables
 * are read directly to see what is left behind. The later tests check how a trace is judged
 * unsaved, by comparing it with the stored records. Every test function builds its own fixture and
 * store, so record numbers start again at 1.
 */
#include "RecordsFixture.h"
#include "records/data/TraceRecovery.h"
#include "records/data/TraceStore.h"

#include <QSqlQuery>
#include <QTest>

// The store of the working trace and the trace records, on a real database file, without a window.
class tst_TraceStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void workingTrace();
    void saveUpdateListLoad();
    void failedSaveLeavesNothing();
    void missingRecord();
    void recoveryOfAnUnsavedTrace();
    // Whether the working trace is still exactly a record, however it was changed since the load.
    void traceAgainstItsRecord_data();
    // Qt Test calls this once for each row added by the function of the same name ending in _data.
    void traceAgainstItsRecord();
};

namespace {

// Builds a sample of an even run, one step apart: seq 2 gives the time 10:00:02, and the last two
// values become 2 and 1. Only seq 0 has a last value of 0. Keep seq below 60, since it is written
// straight into the seconds.
StoredSample sample(qint64 seq, const QString& value, char reason = '0')
{
    return {seq,
            QStringLiteral("2026/12/31 10:00:%1").arg(seq, 2, 10, QLatin1Char('0')),
            value,
            QStringLiteral("0 kHz"),
            reason,
            seq,
            seq == 0 ? 0 : 1};
}

// An empty reason selects the whole trace; otherwise only samples stored with that code are
// visited.
QStringList primaries(const TraceStore& store, const QString& reason = QString())
{
    QStringList out;
    store.visit(reason, [&](const TraceRowView& row) {
        // The text is copied into a QString here, so the list does not depend on the row view once
        // the visitor returns.
        out << QString::fromUtf8(row.primary.data(), qsizetype(row.primary.size()));
    });
    return out;
}

} // namespace

void tst_TraceStore::workingTrace()
{
    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    QCOMPARE(store.count(), std::optional<qint64>(0));
    // An empty trace has a count of 0 but no largest SeqNo, so a caller cannot mistake it for a
    // trace that ends at 0.
    QCOMPARE(store.maxSeqNo(), std::nullopt);
    // Only sample 1 gets reason '2', so the filtered listing below must give "1 V" alone.
    for (int i = 0; i < 3; ++i)
        QVERIFY(store.append(sample(i, QStringLiteral("%1 V").arg(i), i == 1 ? '2' : '0')));
    QCOMPARE(store.count(), std::optional<qint64>(3));
    QCOMPARE(store.maxSeqNo(), std::optional<qint64>(2));
    QCOMPARE(primaries(store), (QStringList{"0 V", "1 V", "2 V"}));
    QCOMPARE(primaries(store, QStringLiteral("2")), QStringList{"1 V"});

    // A comment lands on its sample only, also when samples share their time.
    f.exec(QStringLiteral("update datatemp set RecTime='same'"));
    // The quotes would end an SQL literal if the text were pasted into the statement; it has to
    // come back character for character.
    QVERIFY(store.setComment(1, QStringLiteral("it's 'quoted'; drop table datatemp")));
    QCOMPARE(f.rows(QStringLiteral("select SeqNo, Comment from datatemp order by SeqNo")),
             (QStringList{"0|", "1|it's 'quoted'; drop table datatemp", "2|"}));

    // The same SeqNo twice is refused with the engine's reason, and the statement works again after.
    QSqlError error;
    QVERIFY(!store.append(sample(2, QStringLiteral("9 V")), &error));
    QVERIFY(error.isValid());
    QVERIFY(store.append(sample(3, QStringLiteral("3 V"))));

    QVERIFY(store.clear());
    QCOMPARE(store.count(), std::optional<qint64>(0));
}

void tst_TraceStore::saveUpdateListLoad()
{
    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    QVERIFY(store.append(sample(0, QStringLiteral("1 V"))));
    QVERIFY(store.append(sample(1, QStringLiteral("2 V"))));

    TraceRecordHeader first{0,
                            QStringLiteral("start"),
                            QStringLiteral("end"),
                            QStringLiteral("Ωmemo"),
                            QStringLiteral("V"),
                            QStringLiteral("kHz"),
                            QStringLiteral("0")};
    QVERIFY(store.saveRecord(first));
    QCOMPARE(first.recNo, 1);
    TraceRecordHeader second = first;
    // The copy carries recNo 1 from the first save. Without the reset to 0, which asks for a new
    // number, the next save would overwrite record 1.
    second.recNo = 0;
    second.memo = QStringLiteral("second");
    QVERIFY(store.saveRecord(second));
    QCOMPARE(second.recNo, 2);

    // An update replaces the record's memo and samples and keeps its number.
    QVERIFY(store.append(sample(2, QStringLiteral("3 V"))));
    first.memo = QStringLiteral("updated");
    // The working trace has three samples by now, so record 1 grows to three while record 2 keeps
    // the two it was saved with.
    QVERIFY(store.saveRecord(first));
    QCOMPARE(first.recNo, 1);

    std::vector<TraceRecordHeader> list;
    QVERIFY(store.listRecords(list));
    QCOMPARE(list.size(), std::size_t(2));
    // The list runs from the highest record number down.
    QCOMPARE(list[0].recNo, 2);
    QCOMPARE(list[1].memo, QStringLiteral("updated"));

    // Emptied first, so that the samples read below can only have come from the record.
    QVERIFY(store.clear());
    const std::optional<TraceRecordHeader> loaded = store.loadRecord(2);
    QVERIFY(loaded);
    QCOMPARE(loaded->memo, QStringLiteral("second"));
    QCOMPARE(loaded->primaryUnit, QStringLiteral("V"));
    QCOMPARE(loaded->recStyle, QStringLiteral("0"));
    QCOMPARE(primaries(store), (QStringList{"1 V", "2 V"}));
    // The two samples of record 2 are still in the working trace. A load replaces them, giving
    // three rows and not five.
    QVERIFY(store.loadRecord(1));
    QCOMPARE(primaries(store), (QStringList{"1 V", "2 V", "3 V"}));
}

void tst_TraceStore::failedSaveLeavesNothing()
{
    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    QVERIFY(store.append(sample(0, QStringLiteral("1 V"))));
    // Only the sample rows are refused; a header row could still be inserted. SQLite's abort
    // undoes just the failing statement, so an earlier header insert would stay unless the whole
    // save is rolled back.
    f.exec(QStringLiteral(
        "create trigger nodetail before insert on datadetail begin select raise(abort, 'disk'); end"));
    TraceRecordHeader header;
    QSqlError error;
    QVERIFY(!store.saveRecord(header, &error));
    QVERIFY(error.text().contains(QStringLiteral("disk")));
    // The number stays 0, so the same header can be saved again as a new record, as happens
    // further down.
    QCOMPARE(header.recNo, 0);
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datamain")), QStringList{"0"});
    QCOMPARE(store.count(), std::optional<qint64>(1));

    // A load that cannot copy the samples keeps the working trace as it was.
    f.exec(QStringLiteral("drop trigger nodetail"));
    QVERIFY(store.saveRecord(header));
    // Makes the trace differ from the record: a load that went through would leave "1 V" alone,
    // and one that stopped after emptying the table would leave nothing.
    QVERIFY(store.append(sample(1, QStringLiteral("2 V"))));
    f.exec(QStringLiteral(
        "create trigger notemp before insert on datatemp begin select raise(abort, 'full'); end"));
    QVERIFY(!store.loadRecord(header.recNo, &error));
    QVERIFY(error.text().contains(QStringLiteral("full")));
    QCOMPARE(primaries(store), (QStringList{"1 V", "2 V"}));
}

void tst_TraceStore::missingRecord()
{
    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    QVERIFY(store.append(sample(0, QStringLiteral("1 V"))));
    QSqlError error;
    // A missing record is not an error: the result is empty and the error stays invalid, unlike a
    // load that fails.
    QCOMPARE(store.loadRecord(7, &error), std::nullopt);
    QVERIFY(!error.isValid());
    QCOMPARE(store.count(), std::optional<qint64>(1));

    TraceRecordHeader update;
    update.recNo = 7;
    // A number other than 0 means an update, and no record 7 is created to satisfy it.
    QVERIFY(!store.saveRecord(update, &error));
    QVERIFY(error.text().contains(QStringLiteral("7")));
}

// A trace left in datatemp is found, saved as a record with the recovery memo and cleared; the
// trace of a loaded record is not unsaved until one of its samples differs or is added.
void tst_TraceStore::recoveryOfAnUnsavedTrace()
{
    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    QSqlError error;
    QVERIFY(!TraceRecovery::find(store, &error));
    QVERIFY(!error.isValid());
    for (int i = 0; i < 3; ++i)
        QVERIFY(store.append(sample(i, QStringLiteral("%1 V").arg(i))));

    const std::optional<TraceRecovery::Unsaved> left = TraceRecovery::find(store, &error);
    QVERIFY(left);
    QCOMPARE(TraceRecovery::question(*left),
             QStringLiteral("An unsaved trace of 3 samples (from 2026/12/31 10:00:00 to 2026/12/31 10:00:02) "
                            "was found. Save it as a trace record?"));
    // The time is passed in, so the memo can be compared exactly without depending on the clock.
    const QDateTime when(QDate(2027, 1, 1), QTime(8, 30, 5));
    bool cleared = false;
    const std::optional<TraceRecordHeader> saved = TraceRecovery::keep(store, *left, when, &cleared, &error);
    QVERIFY2(saved, qPrintable(error.text()));
    QVERIFY(cleared);
    // The start and end are the times of the first and last samples. The test supplies V and kHz
    // nowhere but in the sample texts.
    QCOMPARE(f.rows(QStringLiteral("select * from datamain")),
             QStringList{"1|2026/12/31 10:00:00|2026/12/31 10:00:02|Recovered unsaved trace, 2027/01/01 "
                         "08:30:05|V|kHz|0"});
    QCOMPARE(f.rows(QStringLiteral("select count(*) from datadetail where recno=1")), QStringList{"3"});
    QCOMPARE(store.count(), std::optional<qint64>(0));

    QVERIFY(store.loadRecord(1));
    QVERIFY(!TraceRecovery::find(store, &error));
    QVERIFY(!error.isValid());
    QCOMPARE(store.recordHoldingTrace(), std::optional<qint64>(1));
    QVERIFY(store.setComment(1, QStringLiteral("checked")));
    QVERIFY(TraceRecovery::find(store));
    // Taking the comment back makes the trace equal to its record again, so the verdict rests on
    // the contents and not on whether something was ever changed.
    QVERIFY(store.setComment(1, QString()));
    QVERIFY(!TraceRecovery::find(store));
    QVERIFY(store.append(sample(3, QStringLiteral("3 V"))));
    QCOMPARE(TraceRecovery::find(store)->samples, 4);
}

void tst_TraceStore::traceAgainstItsRecord_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("held");

    QTest::newRow("unchanged") << QString() << true;
    // A null comment and an empty one count as the same.
    QTest::newRow("no comment for an empty one")
        << QStringLiteral("update datatemp set Comment=null") << true;
    QTest::newRow("a reading in the middle")
        << QStringLiteral("update datatemp set PVal='9 V' where SeqNo=2") << false;
    QTest::newRow("a comment in the middle")
        << QStringLiteral("update datatemp set Comment='x' where SeqNo=1") << false;
    // Unlike the comment, a null here is a difference. In SQL, comparing with null yields neither
    // true nor false, so a plain inequality would overlook it.
    QTest::newRow("no second reading")
        << QStringLiteral("update datatemp set SVal=null where SeqNo=1") << false;
    QTest::newRow("another reason") << QStringLiteral("update datatemp set Reason='1' where SeqNo=3")
                                    << false;
    QTest::newRow("another time tick")
        << QStringLiteral("update datatemp set TimeTick=7 where SeqNo=0") << false;
    // The first and last samples still match, so comparing only the ends of the trace would miss
    // this one.
    QTest::newRow("a sample fewer in the middle")
        << QStringLiteral("delete from datatemp where SeqNo=2") << false;
    QTest::newRow("the first sample fewer") << QStringLiteral("delete from datatemp where SeqNo=0") << false;
    QTest::newRow("the last sample fewer") << QStringLiteral("delete from datatemp where SeqNo=4") << false;
    // Here the record changes and the trace keeps its five samples, so the comparison has to
    // notice a surplus on the trace's side too.
    QTest::newRow("the record a sample fewer")
        << QStringLiteral("delete from datadetail where recno=1 and SeqNo=2") << false;
}

void tst_TraceStore::traceAgainstItsRecord()
{
    QFETCH(QString, change);
    QFETCH(bool, held);

    RecordsFixture f;
    TraceStore store(f.ctx->dbConnection);
    for (int i = 0; i < 5; ++i)
        QVERIFY(store.append(sample(i, QStringLiteral("%1 V").arg(i))));
    // The header's number is left at its default, and in the fresh database the record becomes
    // number 1, which the load, the data rows and the expected result rely on.
    TraceRecordHeader header;
    header.memo = QStringLiteral("five");
    QVERIFY(store.saveRecord(header));
    QVERIFY(store.loadRecord(1));
    if (!change.isEmpty())
        f.exec(change);

    QCOMPARE(store.recordHoldingTrace(), held ? std::optional<qint64>(1) : std::nullopt);
}

// Starts a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_TraceStore)
#include "tst_TraceStore.moc"
