/*
 * Puts texts in SCPI and display form through the overload rules and checks the verdict, the
 * number read and the text shown for it. The table holds what each row expects, and one test
 * method works through it. The verdict is asked of the text and again of the number read from it,
 * so an overload has to survive the conversion to a double.
 */
#include "common/Overload.h"

#include <QTest>

#include <limits>

class tst_Overload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recognised_data();
    void recognised();
};

void tst_Overload::recognised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("overload");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    const double ol = Overload::positiveValue;
    QTest::newRow("short SCPI form") << "+9.9E+37" << true << ol << "OL";
    QTest::newRow("long SCPI form") << "9.90000000E+37" << true << ol << "OL";
    QTest::newRow("negative") << "-9.9E+37" << true << -ol << "-OL";
    QTest::newRow("beyond it") << "1E+38" << true << 1e38 << "OL";
    QTest::newRow("display OL") << "OL" << true << ol << "OL";
    QTest::newRow("display -OL with a unit") << " -OL V" << true << -ol << "-OL";
    QTest::newRow("lower case") << "ol" << true << ol << "OL";
    QTest::newRow("just below") << "9.8E+37" << false << 9.8e37 << "";
    QTest::newRow("a reading") << "1.23456" << false << 1.23456 << "";
    // Starting with the letters OL is not enough: this word is no overload and reads as 0, just as
    // "OFF" does.
    QTest::newRow("a word that starts with OL") << "OLD" << false << 0.0 << "";
    QTest::newRow("OFF") << "OFF" << false << 0.0 << "";
}

void tst_Overload::recognised()
{
    QFETCH(QString, text);
    QFETCH(bool, overload);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(Overload::isOverload(text), overload);
    QCOMPARE(Overload::readingValue(text), value);
    QCOMPARE(Overload::isOverload(Overload::readingValue(text)), overload);
    QCOMPARE(Overload::displayText(Overload::readingValue(text)), shown);
    // NaN must not pass for an overload; the check does not depend on the row.
    QVERIFY(!Overload::isOverload(std::numeric_limits<double>::quiet_NaN()));
}

QTEST_GUILESS_MAIN(tst_Overload)
#include "tst_Overload.moc"
