/*
 * Checks which function key the panel gets for the function text held in the operation file. Each
 * row gives the text as stored, mostly after its cut to ten characters, with a ready flag, and one
 * slot compares the key name that comes back. A text that matches nothing, or a flag that is
 * false, must give cmdDCV.
 */
#include "coreui/ModQTV5170.h"

#include <QTest>

class tst_ModQTV5170 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyForStoredFunction_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("key");
        QTest::newRow("no operation file") << QString() << true << "cmdDCV";
        QTest::newRow("blanks only") << "   " << true << "cmdDCV";
        // The same text gives cmdCapacitance two rows down, so here only the flag decides.
        QTest::newRow("not ready") << "Capacitanc" << false << "cmdDCV";
        QTest::newRow("AC+DC Voltage cut to ten") << "AC+DC Volt" << true << "cmdACDC_Vol";
        QTest::newRow("Capacitance cut to ten") << "Capacitanc" << true << "cmdCapacitance";
        // Nine characters, one short of the cut form, so it matches nothing; the next row has all
        // ten.
        QTest::newRow("CAPACITANCE cut to ten") << "CAPACITAN" << true << "cmdDCV";
        QTest::newRow("CAPACITANCE code cut") << "CAPACITANC" << true << "cmdCapacitance";
        QTest::newRow("blanks trimmed") << "  ACV   " << true << "cmdACV";
        QTest::newRow("ACV + Frequence") << "ACV + Freq" << true << "cmdACVFeq";
        QTest::newRow("Hz+ACA") << "Hz+ACA" << true << "cmdACA_Frq";
        QTest::newRow("AC+DC Current") << "AC+DC Curr" << true << "cmdACDC_Cur";
        QTest::newRow("AC+DCA") << "AC+DCA" << true << "cmdACDC_Cur";
        QTest::newRow("Resitance") << "Resitance" << true << "cmdOhm";
        QTest::newRow("OHM") << "OHM" << true << "cmdOhm";
        QTest::newRow("DIODE") << "DIODE" << true << "cmdDIODE";
        QTest::newRow("Continuity") << "Continuity" << true << "cmdContinue";
        QTest::newRow("CONT") << "CONT" << true << "cmdContinue";
        QTest::newRow("Ripple") << "Ripple" << true << "cmdRipple";
        QTest::newRow("DC Current") << "DC Current" << true << "cmdDCA";
        QTest::newRow("case matters") << "dcv" << true << "cmdDCV";
        QTest::newRow("case matters, not AC") << "acv" << true << "cmdDCV";
        // The match is against the ten-character form: "AC+DC Volt" gives cmdACDC_Vol above, while
        // the full thirteen characters fall to the default.
        QTest::newRow("uncut long name does not match") << "AC+DC Voltage" << true << "cmdDCV";
        QTest::newRow("unknown") << "Frequency" << true << "cmdDCV";
    }
    void keyForStoredFunction()
    {
        QFETCH(QString, stored);
        QFETCH(bool, ready);
        QFETCH(QString, key);
        QCOMPARE(ModQTV5170::keyForStoredFunction(stored, ready), key);
    }
};

QTEST_GUILESS_MAIN(tst_ModQTV5170)
#include "tst_ModQTV5170.moc"
