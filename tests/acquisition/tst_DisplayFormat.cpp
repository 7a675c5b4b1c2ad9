/*
 * Checks number-format patterns such as .##0 "V" from two sides: how DisplayFormat renders a value
 * and reports its decimals and unit, and how DisplayFanOut::changeBaseFormat derives a new pattern
 * from the current one, a magnitude and a unit. Each _data method fills the table that Qt Test
 * feeds row by row to the slot of the same name. The last slot joins both sides by rendering with
 * a pattern that was rewritten several times.
 */
#include "acquisition/DisplayFanOut.h"
#include "acquisition/DisplayFormat.h"

#include <QTest>

class tst_DisplayFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownText_data();
    void shownText();
    void changeBase_data();
    void changeBase();
    void otherUnitKeepsPatternOnceOverManyMaxima();
};

void tst_DisplayFormat::shownText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("unit");

    // Digit places after the point set the decimals, and the value is rounded to them: 612.345
    // with one place gives 612.3.
    QTest::newRow("one decimal") << ".0 \"V\"" << 612.345 << "612.3 V" << 1 << "V";
    QTest::newRow("two decimals") << ".#0 \"mA\"" << -75.456 << "-75.46 mA" << 2 << "mA";
    QTest::newRow("three decimals") << ".##0 \"V\"" << 3.21 << "3.210 V" << 3 << "V";
    QTest::newRow("four decimals, integer part in full")
        << ".###0 \"V\"" << 1234.5 << "1234.5000 V" << 4 << "V";
    QTest::newRow("below one keeps its zero") << ".###0 \"V\"" << 0.5 << "0.5000 V" << 4 << "V";
    QTest::newRow("number sign before the point") << "#.00 \"Hz\"" << 60.0 << "60.00 Hz" << 2 << "Hz";
    QTest::newRow("no point, no decimals") << "0 \"dBm\"" << 12.6 << "13 dBm" << 0 << "dBm";
    // The blank belongs to the pattern, not to the unit, so it stays in the shown text while
    // unit() is empty.
    QTest::newRow("no unit, blank kept") << ".0 " << 1.26 << "1.3 " << 1 << "";
    QTest::newRow("no blank before unit") << ".#0\"kHz\"" << 1.5 << "1.50kHz" << 2 << "kHz";
    QTest::newRow("two blanks shown as written") << ".0  \"V\"" << 1.0 << "1.0  V" << 1 << "V";
    // At three decimals -0.0001 rounds to zero, and the minus sign must go with the lost digits.
    QTest::newRow("tiny negative shows no sign") << ".##0 \"V\"" << -0.0001 << "0.000 V" << 3 << "V";
    QTest::newRow("unit with non-ASCII") << ".###0 \"k\u03A9\"" << 1.0 << "1.0000 k\u03A9" << 4 << "k\u03A9";
}

void tst_DisplayFormat::shownText()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(int, decimals);
    QFETCH(QString, unit);
    const DisplayFormat f(format);
    QCOMPARE(f.apply(value), shown);
    QCOMPARE(f.decimals(), decimals);
    QCOMPARE(f.unit(), unit);
    QCOMPARE(f.text(), format);
}

void tst_DisplayFormat::changeBase_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("expected");

    // The rows from here to the nF one pin the bands, upper limits included: up to 5 gives four
    // decimals, up to 50 three, up to 500 two, above that one. So 5.0 keeps four and 5.0001 drops
    // to three.
    const QString start = ".##0 \"V\"";
    QTest::newRow("3.21 V: four decimals") << start << 3.21 << "V"
                                           << ".###0 \"V\"";
    QTest::newRow("12.5 V: three decimals") << ".###0 \"V\"" << 12.5 << "V"
                                            << ".##0 \"V\"";
    QTest::newRow("exactly 5") << start << 5.0 << "V"
                               << ".###0 \"V\"";
    QTest::newRow("just over 5") << start << 5.0001 << "V"
                                 << ".##0 \"V\"";
    QTest::newRow("exactly 50") << start << 50.0 << "V"
                                << ".##0 \"V\"";
    QTest::newRow("exactly 500") << start << 500.0 << "V"
                                 << ".#0 \"V\"";
    QTest::newRow("over 500") << start << 500.5 << "mA"
                              << ".0 \"mA\"";
    QTest::newRow("kohm shown as k-omega") << start << 12.0 << "kohm"
                                           << ".##0 \"k\u03A9\"";
    QTest::newRow("nF scaled") << start << 80.0 << "nF"
                               << ".#0 \"nF\"";
    QTest::newRow("no unit scaled, empty literal") << start << 0.1 << ""
                                                   << ".###0 \"\"";
    // With kHz the magnitude is ignored: 0.001 would otherwise select four decimals, yet the two
    // of the current pattern stay.
    QTest::newRow("kHz keeps the pattern") << ".#0 \"V\"" << 0.001 << "kHz"
                                           << ".#0 \"kHz\"";
    QTest::newRow("kHz keeps a pattern without blank") << "0" << 999.0 << "kHz"
                                                       << "0\"kHz\"";
    QTest::newRow("old literal replaced, not appended") << ".###0 \"mA\"" << 1.0 << "V"
                                                        << ".###0 \"V\"";
}

void tst_DisplayFormat::changeBase()
{
    QFETCH(QString, current);
    QFETCH(double, magnitude);
    QFETCH(QString, unit);
    QFETCH(QString, expected);
    QCOMPARE(DisplayFanOut::changeBaseFormat(current, magnitude, unit), expected);
}

void tst_DisplayFormat::otherUnitKeepsPatternOnceOverManyMaxima()
{
    QString format = ".##0 \"V\"";
    // Each result is the next input, so a literal appended instead of replaced would pile up. The
    // magnitudes span all four bands, so any rescaling would show too.
    for (double m : {1.0, 10.0, 100.0, 1000.0, 10000.0})
        format = DisplayFanOut::changeBaseFormat(format, m, "kHz");
    QCOMPARE(format, QString(".##0 \"kHz\""));
    QCOMPARE(DisplayFormat(format).apply(1.23456), QString("1.235 kHz"));
}

QTEST_GUILESS_MAIN(tst_DisplayFormat)
#include "tst_DisplayFormat.moc"
