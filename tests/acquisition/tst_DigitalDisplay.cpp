/*
 * Checks how readings become text on the digital display, both on NumericDisplay directly and
 * through DisplayFanOut, which is handed an AppContext and a value. Tests of the fan-out path
 * first put the window into ctx.digitalMeter, then compare what DigVM shows. Expected texts are
 * exact, so rounding, number of decimals and unit are checked together. Each test builds its own
 * objects and shares no state with the others.
 */
#include "acquisition/DisplayFanOut.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "coreui/AppContext.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

class tst_DigitalDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots in this order; a slot ending in _data is no test itself but
    // fills the table for the slot of the same name, which then runs once per row.
    void windowAndInitialFormat();
    void valueFromText_data();
    void valueFromText();
    void accessibleValueIsShownText();
    void peakSequenceKeepsFewestDecimals();
    void valueBoxShowsNumberInCurrentFormat_data();
    void valueBoxShowsNumberInCurrentFormat();
    void skipsWhenWindowNotLoaded();
};

void tst_DigitalDisplay::windowAndInitialFormat()
{
    AppContext ctx;
    frmDIGITALMETERMaster w(ctx);
    QCOMPARE(w.objectName(), QString("frmDIGITALMETERMaster"));
    QCOMPARE(w.windowTitle(), QString("Digital Screen"));
    QCOMPARE(w.DigVM->objectName(), QString("DigVM"));
    QCOMPARE(w.DigSecondM->objectName(), QString("DigSecondM"));
    // No reading yet: the digits' places show dashes, not a reading of 0.
    QCOMPARE(w.DigVM->text(), QString("-.--- V"));
    QCOMPARE(w.DigSecondM->text(), QString("-.--- V"));
    w.DigVM->setValue(0.0);
    QCOMPARE(w.DigVM->text(), QString("0.000 V"));
    w.DigVM->setNoReading();
    QCOMPARE(w.DigVM->text(), QString("-.--- V"));
    // The secondary display sits below the primary one.
    QVERIFY(w.DigSecondM->geometry().top() >= w.DigVM->geometry().bottom());
}

void tst_DigitalDisplay::valueFromText_data()
{
    QTest::addColumn<QString>("text");
    // The expected return value of setValue(text): false means the text was refused and the
    // display kept its earlier value.
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("shown");

    QTest::newRow("number") << "60.0123" << true << "60.012 V";
    QTest::newRow("exponent") << "-1.5E+01" << true << "-15.000 V";
    QTest::newRow("blanks around") << "  2.5 " << true << "2.500 V";
    QTest::newRow("empty leaves it") << "" << false << "7.000 V";
    QTest::newRow("word leaves it") << "NONE" << false << "7.000 V";
    // The whole text must be a number here, unlike ShowValue below, which takes the 12.5 out of
    // "12.5abc".
    QTest::newRow("number then text leaves it") << "3.3V" << false << "7.000 V";
}

void tst_DigitalDisplay::valueFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, shown);
    NumericDisplay d;
    d.setFormat(".##0 \"V\"");
    // A starting value other than 0 tells a refused text ("7.000 V") from one read as zero ("0.000
    // V").
    d.setValue(7.0);
    QCOMPARE(d.setValue(text), taken);
    QCOMPARE(d.text(), shown);
}

void tst_DigitalDisplay::accessibleValueIsShownText()
{
    NumericDisplay d;
    d.setFormat(".#0 \"Hz\"");
    // Connected after setFormat, so only signals caused by the setValue calls are counted.
    QSignalSpy changed(&d, &NumericDisplay::textChanged);
    d.setValue(59.987);
    QCOMPARE(changed.count(), 1);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&d);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Value), QString("59.99 Hz"));
    // The same value again changes nothing.
    d.setValue(59.987);
    QCOMPARE(changed.count(), 1);
}

void tst_DigitalDisplay::peakSequenceKeepsFewestDecimals()
{
    AppContext ctx;
    frmDIGITALMETERMaster w(ctx);
    ctx.digitalMeter = &w;
    ctx.Meter.sUnitPrimary = "V";

    // The decimals follow the value passed in: 3.21 gives four, 12.5 gives three.
    DisplayFanOut::ChangeBase(ctx, 3.21);
    w.DigVM->setValue(3.21);
    QCOMPARE(w.DigVM->text(), QString("3.2100 V"));
    DisplayFanOut::ChangeBase(ctx, 12.5);
    w.DigVM->setValue(12.5);
    QCOMPARE(w.DigVM->text(), QString("12.500 V"));
    // A smaller reading is no new peak: ChangeBase is not called and three decimals stay.
    w.DigVM->setValue(2.0);
    QCOMPARE(w.DigVM->text(), QString("2.000 V"));

    // No setValue follows, so ChangeBase itself must redraw the held 2.0 with the new unit.
    ctx.Meter.sUnitPrimary = "kohm";
    DisplayFanOut::ChangeBase(ctx, 13.0);
    QCOMPARE(w.DigVM->text(), QString("2.000 k\u03A9"));
}

void tst_DigitalDisplay::valueBoxShowsNumberInCurrentFormat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number") << "4.56789"
                            << "4.57 mA";
    QTest::newRow("leading number") << "12.5abc"
                                    << "12.50 mA";
    QTest::newRow("not a number shows 0") << "abc"
                                          << "0.00 mA";
}

void tst_DigitalDisplay::valueBoxShowsNumberInCurrentFormat()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    AppContext ctx;
    frmDIGITALMETERMaster w(ctx);
    ctx.digitalMeter = &w;
    w.DigVM->setFormat(".#0 \"mA\"");
    // Had ShowValue ignored "abc", this would still read "99.00 mA"; the expected "0.00 mA" proves
    // a write.
    w.DigVM->setValue(99.0);
    DisplayFanOut::ShowValue(ctx, text);
    QCOMPARE(w.DigVM->text(), shown);
}

void tst_DigitalDisplay::skipsWhenWindowNotLoaded()
{
    // No window is assigned to ctx.digitalMeter; with nothing to compare, the test passes when
    // both calls return.
    AppContext ctx;
    DisplayFanOut::ChangeBase(ctx, 1.0);
    DisplayFanOut::ShowValue(ctx, "1");
}

QTEST_MAIN(tst_DigitalDisplay)
#include "tst_DigitalDisplay.moc"
