/*
 * Table-driven Qt Test cases that pin down which readings the classifier keeps and which code each
 * kept reading gets. A data row gives interval, limits, math mode, readings and an expected string
 * with one character per reading, so a failure shows at which sample the behaviour differs. The
 * classifier carries state from one reading to the next, so the order of readings matters and each
 * row starts with a new object. Rounding of the interval text and the reset of the state are
 * tested apart from the code table.
 */
#include "records/data/SampleClassifier.h"

#include <QTest>

// Feeds readings through the classifier as the sample table does (a stored reading becomes the
// hold value) and writes one character per reading: its code, '-' not stored, 'x' dropped.
static QString run(SampleClassifier& c, const SampleConditions& conditions, const QString& interval,
                   const QList<double>& readings)
{
    QString codes;
    for (double r : readings) {
        const SampleClassifier::Verdict v = c.classify(r, conditions, interval);
        // Tested before the code, so a dropped reading yields 'x' and is never passed to stored().
        if (v.dropped) {
            codes += QLatin1Char('x');
        } else if (v.code) {
            codes += QLatin1Char(*v.code);
            // Only a reading that got a code is reported back. Later HOLD and AutoHold readings
            // are measured against it, so leaving this out would change their codes.
            c.stored(r);
        } else {
            codes += QLatin1Char('-');
        }
    }
    return codes;
}

// A limit column of the table: empty for no limit.
static std::optional<double> limit(const QString& text)
{
    // Empty text must become nullopt and not 0, because 0 is a valid limit that readings could
    // violate.
    return text.isEmpty() ? std::nullopt : std::optional<double>(text.toDouble());
}

static QList<double> repeat(double value, int count)
{
    // The parentheses matter: they choose the count-and-value constructor, while braces would mean
    // a list of two elements.
    return QList<double>(count, value);
}

// Qt Test runs the private slots as test functions and pairs each with the slot of the same name
// plus _data, which fills its rows. Renaming one of a pair means renaming the other.
class tst_SampleClassifier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void classify_data();
    void classify();
    void interval_data();
    void interval();
    void resetStartsWithAnIntervalSample();
};

void tst_SampleClassifier::classify_data()
{
    // Column names and types must match the QFETCH lines in classify().
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("limMax");
    QTest::addColumn<QString>("limMin");
    QTest::addColumn<QString>("math");
    QTest::addColumn<QList<double>>("readings");
    QTest::addColumn<QString>("codes");

    QTest::newRow("interval 5 keeps samples 0, 5, 10") << "5"
                                                       << ""
                                                       << ""
                                                       << "" << repeat(1.0, 11) << "0----0----0";
    // 20 is over the limit 10 and 3 is below 5, yet both get 0: the interval check comes before
    // limits and hold rules.
    QTest::newRow("interval 1 stores everything whatever the conditions")
        << "1"
        << "10"
        << "5"
        << "HOLD" << QList<double>{1, 20, 3, 0, -4} << "00000";
    // An interval of 100 is longer than the list, so only the first reading is an interval sample;
    // the second shows the rule under test. Later rows use 100 or 1000 for the same reason.
    QTest::newRow("over the upper limit") << "100"
                                          << "10"
                                          << ""
                                          << "" << QList<double>{1, 12} << "01";
    QTest::newRow("equal to the upper limit is not over it") << "100"
                                                             << "10"
                                                             << ""
                                                             << "" << QList<double>{1, 10} << "0-";
    QTest::newRow("empty limits never trigger") << "100"
                                                << ""
                                                << ""
                                                << "" << QList<double>{1, 1e9, -1e9} << "0--";
    // -9.9e37 is also below the lower limit -1e30, but code 1 is expected, not 2.
    QTest::newRow("an overload is over the upper limit, either sign")
        << "100"
        << "1e30"
        << "-1e30"
        << "" << QList<double>{1, 9.9e37, -9.9e37} << "011";
    QTest::newRow("below the lower limit") << "100"
                                           << ""
                                           << "5"
                                           << "" << QList<double>{6, 4} << "02";
    QTest::newRow("equal to the lower limit is not below it") << "100"
                                                              << ""
                                                              << "5"
                                                              << "" << QList<double>{6, 5} << "0-";
    // 15 is over 10 and below 20: the upper limit is tested first.
    QTest::newRow("upper limit tested first") << "100"
                                              << "10"
                                              << "20"
                                              << "" << QList<double>{1, 15} << "01";
    // 12 is also a 20 % rise over the hold value 10, which HOLD alone would code as 4; the limit
    // wins with 1.
    QTest::newRow("limits before hold rules") << "100"
                                              << "10"
                                              << ""
                                              << "HOLD" << QList<double>{10, 12} << "01";

    QTest::newRow("HOLD fall of 11 % is a level match") << "100"
                                                        << ""
                                                        << ""
                                                        << "HOLD" << QList<double>{10, 8.9} << "03";
    QTest::newRow("HOLD fall of 5 % is not stored") << "100"
                                                    << ""
                                                    << ""
                                                    << "HOLD" << QList<double>{10, 9.5} << "0-";
    QTest::newRow("HOLD rise above 0.8 % of the hold value") << "100"
                                                             << ""
                                                             << ""
                                                             << "HOLD" << QList<double>{10, 10.1} << "04";
    QTest::newRow("HOLD rise of 0.5 % is not stored") << "100"
                                                      << ""
                                                      << ""
                                                      << "HOLD" << QList<double>{10, 10.05} << "0-";
    // 8.5 is 4.5 % below the stored 8.9, so it is not kept. Against the first reading, 10, the
    // fall would be 15 % and give 3.
    QTest::newRow("HOLD compares with the last stored reading")
        << "100"
        << ""
        << ""
        << "HOLD" << QList<double>{10, 8.9, 8.5} << "03-";
    // The drops move no counter: the next interval sample comes 3 accepted samples after the first.
    QTest::newRow("HOLD with hold value 0 drops a lower reading")
        << "3"
        << ""
        << ""
        << "HOLD" << QList<double>{0, -1, -1, 0, 0, 0} << "0xx--0";

    QTest::newRow("AutoHold unchanged readings are never stored")
        << "1000"
        << ""
        << ""
        << "AutoHold" << repeat(5.0, 300) << QString(QLatin1Char('0')) + QString(299, QLatin1Char('-'));
    {
        // Every reading differs from the one before and from the hold value 10. The last, 9.799,
        // is only about 2 % lower, and the 200 changed readings before it are not stored.
        QList<double> falling{10.0};
        for (int k = 1; k <= 201; ++k)
            falling << 10.0 - 0.001 * k;
        QTest::newRow("AutoHold 201st changed sample is a level match")
            << "1000"
            << ""
            << ""
            << "AutoHold" << falling
            << QStringLiteral("0") + QString(200, QLatin1Char('-')) + QStringLiteral("3");
    }
    QTest::newRow("AutoHold rise above 8 % of the hold value")
        << "1000"
        << ""
        << ""
        << "AutoHold" << QList<double>{10, 10.9} << "04";
    QTest::newRow("AutoHold rise of 5 % is not stored") << "1000"
                                                        << ""
                                                        << ""
                                                        << "AutoHold" << QList<double>{10, 10.5} << "0-";
    // From -10, -9.5 is a rise of 0.5, or 5 % of 10, and is not stored; -9.1 is a rise of 9 % and
    // gets 4. Dividing by the signed value would make both percentages negative.
    QTest::newRow("AutoHold percent base of a negative hold value is its size")
        << "1000"
        << ""
        << ""
        << "AutoHold" << QList<double>{-10, -9.5, -9.1} << "0-4";
    // Storing 20 for its limit violation does not restart the interval: the fourth reading is
    // still the interval sample.
    QTest::newRow("MAX stores interval samples and limit violations only")
        << "3"
        << "10"
        << ""
        << "MAX" << QList<double>{5, 20, 5, 5, 30} << "01-01";
}

void tst_SampleClassifier::classify()
{
    QFETCH(QString, interval);
    QFETCH(QString, limMax);
    QFETCH(QString, limMin);
    QFETCH(QString, math);
    QFETCH(QList<double>, readings);
    QFETCH(QString, codes);
    SampleClassifier c;
    // The braces fill the conditions by position, upper limit first. Both limits have the same
    // type, so swapping them would still compile.
    QCOMPARE(run(c, {limit(limMax), limit(limMin), math}, interval, readings), codes);
}

void tst_SampleClassifier::interval_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::newRow("whole") << "5" << 5;
    // This row and the next belong together: rounding halves up would turn 2.5 into 3, and cutting
    // off the fraction would turn 3.5 into 3.
    QTest::newRow("half to even, down") << "2.5" << 2;
    QTest::newRow("half to even, up") << "3.5" << 4;
    QTest::newRow("leading number of a text") << "10 samples" << 10;
    QTest::newRow("zero counts as 1") << "0" << 1;
    QTest::newRow("negative counts as 1") << "-3" << 1;
    QTest::newRow("no number counts as 1") << "abc" << 1;
}

void tst_SampleClassifier::interval()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QCOMPARE(SampleClassifier::interval(text), n);
    SampleClassifier c;
    // 2n + 1 readings cover two full intervals and the sample that starts the third; for n = 5 the
    // zeros fall at 0, 5 and 10.
    QList<double> readings = repeat(1.0, 2 * n + 1);
    QString expected;
    for (int i = 0; i < readings.size(); ++i)
        expected += i % n == 0 ? QLatin1Char('0') : QLatin1Char('-');
    QCOMPARE(run(c, {}, text, readings), expected);
}

void tst_SampleClassifier::resetStartsWithAnIntervalSample()
{
    SampleClassifier c;
    // Stops two samples into an interval of 4, so without the reset the next reading would not be
    // an interval sample.
    QCOMPARE(run(c, {}, QStringLiteral("4"), {1, 1}), QStringLiteral("0-"));
    c.reset();
    // Checked before the second run, whose first stored reading replaces the hold value.
    QCOMPARE(c.ReadValueHold, SampleClassifier::clearedHoldValue);
    QCOMPARE(run(c, {}, QStringLiteral("4"), {1, 1}), QStringLiteral("0-"));
}

// Generates a main() with a QCoreApplication, so no display is needed. The moc output is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SampleClassifier)
#include "tst_SampleClassifier.moc"
