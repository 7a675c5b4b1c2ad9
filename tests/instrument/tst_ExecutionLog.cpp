#include "instrument/ExecutionLog.h"

#include <QStringList>
#include <QTest>

// The execution log's ring: a run of any length keeps its last lines, whole.
class tst_ExecutionLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheLastWholeLines_data();
    void keepsTheLastWholeLines();
};

void tst_ExecutionLog::keepsTheLastWholeLines_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("lines");
    QTest::newRow("under the limit") << 8 << 5;
    QTest::newRow("just over") << 8 << 11;
    QTest::newRow("a month of ticks") << 100 << 200000;
}

void tst_ExecutionLog::keepsTheLastWholeLines()
{
    QFETCH(int, limit);
    QFETCH(int, lines);
    ExecutionLog log;
    log.setLineLimit(limit);
    for (int i = 0; i < lines; ++i) {
        // A line may come in pieces, as the driver writes a start and its time apart.
        log += QStringLiteral("Execute Start: [:READ?]");
        log += QStringLiteral("%1\r\n").arg(i, 6, 10, QLatin1Char('0'));
    }
    QStringList kept = log.text().split(QStringLiteral("\r\n"));
    QCOMPARE(kept.takeLast(), QString()); // ends with a whole line
    QVERIFY(kept.size() >= std::min(limit, lines));
    QVERIFY(kept.size() <= limit + limit / 4);
    QCOMPARE(log.droppedLines() + kept.size(), qint64(lines));
    // In order, the newest last, none cut.
    for (qsizetype i = 0; i < kept.size(); ++i)
        QCOMPARE(kept[i], QStringLiteral("Execute Start: [:READ?]%1")
                              .arg(lines - kept.size() + i, 6, 10, QLatin1Char('0')));
    // Read as the QString it replaces.
    const QString& text = log;
    QVERIFY(text.endsWith(QStringLiteral("%1\r\n").arg(lines - 1, 6, 10, QLatin1Char('0'))));
}

QTEST_GUILESS_MAIN(tst_ExecutionLog)
#include "tst_ExecutionLog.moc"
