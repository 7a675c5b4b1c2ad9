/*
 * Checks the panel's pure helper functions with plain values; no window and no meter is involved.
 * For the table-driven tests, QTest calls the slot ending in _data first and then runs the slot of
 * the same name once per row, where QFETCH reads the columns by name and type. The last slot
 * compares single values directly. Nothing is carried from one row to the next.
 */
#include "panel/PanelLogic.h"

#include <QTest>

using PanelLogic::LimitDecision;

class tst_PanelLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The step is ten to the power of the digits right of the caret: length 5 with the caret at 4
    // leaves one digit and gives 10, the caret at 0 leaves five and gives 100000. The result is an
    // int, and 1000000000 is the largest power of ten that fits one.
    void caretStep_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("step");
        QTest::newRow("caret at end") << 5 << 5 << 1;
        QTest::newRow("caret before last digit") << 5 << 4 << 10;
        QTest::newRow("caret at start") << 5 << 0 << 100000;
        QTest::newRow("empty text") << 0 << 0 << 1;
        // A long text would overflow the spin control's step.
        QTest::newRow("long text clamped") << 40 << 0 << 1000000000;
    }
    void caretStep()
    {
        QFETCH(int, length);
        QFETCH(int, caret);
        QFETCH(int, step);
        QCOMPARE(PanelLogic::caretStep(length, caret), step);
    }

    // One text is put to both limit checks, and the bounds themselves count as outside. Empty text
    // is taken as 0, so it passes between -5 and 5 but fails when both bounds are 0. The two
    // checks part where the text is no number: for "12a" the upper one ignores it, the lower one
    // calls it out of range.
    void limits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("lower");
        const int accept = int(LimitDecision::Accept);
        const int out = int(LimitDecision::OutOfRange);
        const int ignore = int(LimitDecision::Ignore);
        QTest::newRow("inside") << "100" << -20000.0 << 20000.0 << accept << accept;
        QTest::newRow("at top is outside") << "20000" << -20000.0 << 20000.0 << out << out;
        QTest::newRow("at bottom is outside") << "-20000" << -20000.0 << 20000.0 << out << out;
        QTest::newRow("empty reads 0") << "" << -5.0 << 5.0 << accept << accept;
        QTest::newRow("empty in auto range") << "" << 0.0 << 0.0 << out << out;
        QTest::newRow("not a number") << "12a" << -5.0 << 5.0 << ignore << out;
        QTest::newRow("blanks around a number") << " 3 " << -5.0 << 5.0 << accept << accept;
        QTest::newRow("exponent") << "1e3" << -5000.0 << 5000.0 << accept << accept;
        // Commands carry 15 decimals: these would be sent as "0" or "-0" while the field shows them.
        QTest::newRow("too small to send") << "1e-16" << -5.0 << 5.0 << out << out;
        QTest::newRow("too small, negative") << "-9e-17" << -5.0 << 5.0 << out << out;
        // One unit in the fifteenth decimal, so it still survives the rounding that turns 1e-16
        // into 0.
        QTest::newRow("smallest that is sent") << "1e-15" << -5.0 << 5.0 << accept << accept;
    }
    void limits()
    {
        QFETCH(QString, text);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, upper);
        QFETCH(int, lower);
        QCOMPARE(int(PanelLogic::upperLimit(text, bottom, top)), upper);
        QCOMPARE(int(PanelLogic::lowerLimit(text, bottom, top)), lower);
    }

    // The digits pattern in front of the quotes must come through unchanged; just the quoted unit
    // is exchanged.
    void replaceUnits_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("result");
        QTest::newRow("V to mA") << ".###0 \"V\""
                                 << "mA"
                                 << ".###0 \"mA\"";
        QTest::newRow("mA to V") << ".#0 \"mA\""
                                 << "V"
                                 << ".#0 \"V\"";
        QTest::newRow("V to kΩ") << ".0 \"V\""
                                 << "kΩ"
                                 << ".0 \"kΩ\"";
        QTest::newRow("kΩ to nF") << ".0 \"kΩ\""
                                  << "nF"
                                  << ".0 \"nF\"";
        QTest::newRow("nF to empty") << ".0 \"nF\""
                                     << ""
                                     << ".0 \"\"";
        // Back from a function without a unit (ripple) or with another one: the unit comes back.
        QTest::newRow("empty to V") << ".##0 \"\""
                                    << "V"
                                    << ".##0 \"V\"";
        QTest::newRow("dBm to V") << ".#0 \"dBm\""
                                  << "V"
                                  << ".#0 \"V\"";
        QTest::newRow("kHz to V") << ".0 \"kHz\""
                                  << "V"
                                  << ".0 \"V\"";
        // With no quoted part to exchange, one is appended; the blank that ends the format becomes
        // the separator.
        QTest::newRow("no literal") << ".0 "
                                    << "mA"
                                    << ".0 \"mA\"";
    }
    void replaceUnits()
    {
        QFETCH(QString, format);
        QFETCH(QString, unit);
        QFETCH(QString, result);
        QCOMPARE(PanelLogic::replaceUnits(format, unit), result);
    }

    void numbers()
    {
        // Halves go to the even neighbour: a range of 0.5 gives bounds 0.
        QCOMPARE(PanelLogic::upDownLimit(0.5), 0);
        QCOMPARE(PanelLogic::upDownLimit(1.5), 2);
        QCOMPARE(PanelLogic::upDownLimit(2.5), 2);
        QCOMPARE(PanelLogic::upDownLimit(20000), 20000);
        QCOMPARE(PanelLogic::rangeText(0), QStringLiteral("0"));
        QCOMPARE(PanelLogic::rangeText(0.5), QStringLiteral("0.5"));
        QCOMPARE(PanelLogic::rangeText(50000), QStringLiteral("50000"));
        // The dBm reference is a 16-bit field: nothing that would wrap is sent.
        QCOMPARE(PanelLogic::refOhmValue(u"600"), std::optional<std::int16_t>(600));
        // The largest 16-bit value is 32767; 70000 would wrap to 70000 - 65536 = 4464.
        QCOMPARE(PanelLogic::refOhmValue(u"70000"), std::nullopt);
        QCOMPARE(PanelLogic::refOhmValue(u""), std::nullopt);
        QCOMPARE(PanelLogic::rangeValue(PanelLogic::currentRanges, 7), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_PanelLogic)
#include "tst_PanelLogic.moc"
