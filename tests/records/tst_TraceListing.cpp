#include "RecordsFixture.h"
#include "records/data/TraceListing.h"

#include <QTest>

// The sample table's listing on a real database file, without a window: a long trace read the
// ways the grid reads it keeps a few pages of rows, and every row read is the stored one.
class tst_TraceListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsAFewPages_data();
    void keepsAFewPages();
};

namespace {

constexpr int pages = 7;
constexpr int rowCount = pages * TraceListing::PageRows;

// Rows first … last - 1 of the working trace, sample i reading "0000i V" (every row of one size).
void store(RecordsFixture& f, int first, int last)
{
    f.exec(QStringLiteral("with recursive n(i) as (select ? union all select i + 1 from n where i + 1 < ?)"
                          " insert into datatemp select i, printf('2027/01/02 %05d', i), printf('%05d V', i),"
                          " '0 kHz', '0', '', i, 1 from n"),
           {first, last});
}

} // namespace

void tst_TraceListing::keepsAFewPages_data()
{
    QTest::addColumn<QString>("reading");
    // The grid follows a run: each sample is listed as it is stored and the newest row is shown.
    QTest::newRow("followed run") << QStringLiteral("follow");
    // The grid scrolled from the first row to the last of a stored trace.
    QTest::newRow("scrolled through") << QStringLiteral("scroll");
    // The first page in view and the graph cursor on each of the others in turn.
    QTest::newRow("cursor jumping") << QStringLiteral("jump");
}

void tst_TraceListing::keepsAFewPages()
{
    QFETCH(QString, reading);
    RecordsFixture f;

    // What one page of these rows holds, read alone.
    store(f, 0, TraceListing::PageRows);
    TraceListing onePage(f.ctx->dbConnection);
    QVERIFY(onePage.relist(QString()));
    QVERIFY(onePage.row(0) != nullptr);
    const std::size_t pageBytes = onePage.memoryBytes();
    f.exec(QStringLiteral("delete from datatemp"));

    TraceListing listing(f.ctx->dbConnection);
    auto readBack = [&](int r) {
        const ListedRow* row = listing.row(r);
        QVERIFY2(row != nullptr, qPrintable(QString::number(r)));
        QCOMPARE(row->seqNo, qint64(r));
        QCOMPARE(row->primary, QStringLiteral("%1 V").arg(r, 5, 10, QLatin1Char('0')));
    };
    if (reading == QLatin1String("follow")) {
        QVERIFY(listing.relist(QString()));
        for (int first = 0; first < rowCount; first += 32) {
            store(f, first, first + 32);
            for (int r = first; r < first + 32; ++r) {
                QVERIFY(listing.appended(r));
                readBack(r);
            }
        }
    } else {
        store(f, 0, rowCount);
        QVERIFY(listing.relist(QString()));
        QCOMPARE(listing.rows(), rowCount);
        if (reading == QLatin1String("scroll")) {
            for (int r = 0; r < rowCount; ++r)
                readBack(r);
        } else {
            for (int p = 1; p < pages; ++p) {
                readBack(5);
                readBack(p * TraceListing::PageRows + 7);
            }
        }
    }
    if (QTest::currentTestFailed())
        return;
    // The pages in view and the cursor's, not every page the trace has had (and a SeqNo a page).
    QVERIFY2(
        listing.memoryBytes() <= 3 * pageBytes + 2 * pages * sizeof(qint64),
        qPrintable(QStringLiteral("%1 bytes held, a page is %2").arg(listing.memoryBytes()).arg(pageBytes)));
    // A page pushed out is read again when it is looked at.
    readBack(0);
    readBack(rowCount - 1);
}

QTEST_GUILESS_MAIN(tst_TraceListing)
#include "tst_TraceListing.moc"
