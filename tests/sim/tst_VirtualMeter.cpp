/*
 * Checks the VirtualMeter class directly, with no program, terminal or socket between. Commands go
 * in through execute(), and the helper ask() turns each native reply into plain text or a marker
 * that no expected value matches, while setUp() runs a list of settings. Nearly all tests use a
 * ManualClock, so time stands still until a test advances it and readings can be compared exactly;
 * meters that share a clock and a seed see the same input, which lets one serve as the reference
 * for another.
 */
#include "common/Clock.h"
#include "instrument/virtual/VirtualMeter.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace {

// The reply without its line feed; "<none>" for no reply, "<bad end>" when the reply does not end
// in exactly one line feed.
QByteArray ask(VirtualMeter& meter, QByteArrayView command)
{
    const std::optional<QByteArray> reply = meter.execute(command);
    if (!reply)
        return "<none>";
    // Meant for the native dialect: a reply in the scpi dialect ends in "\r\n" and would come back
    // as "<bad end>".
    if (!reply->endsWith('\n') || reply->count('\n') != 1 || reply->contains('\r'))
        return "<bad end>";
    return reply->chopped(1);
}

// Runs "a;b;c" one command at a time and fails on any reply, as these are all settings.
bool setUp(VirtualMeter& meter, const QByteArray& commands)
{
    // The list is split here because the native meter refuses a compound line. Empty pieces are
    // skipped, so an empty setup is fine. A refused command has no reply either and does not fail
    // here; callers that care ask SYST:ERR? afterwards.
    for (const QByteArray& c : commands.split(';')) {
        if (!c.isEmpty() && ask(meter, c) != "<none>")
            return false;
    }
    return true;
}

double value(const QByteArray& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
}

} // namespace

// Every test builds fresh meters, so the power-on state is the starting point each time and the
// order of the tests does not matter.
class tst_VirtualMeter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void functionCodes_data();
    void functionCodes();
    void ranges_data();
    void ranges();
    void overload_data();
    void overload();
    void readingsAreRepeatableAndDrift();
    void mathStates_data();
    void mathStates();
    void holdFreezesAndMaxMinTrack();
    void relativeAndDbmFollowTheInput();
    void limitCompare_data();
    void limitCompare();
    void statusRegisters();
    void errors_data();
    void errors();
    void scpiDialect_data();
    void scpiDialect();
    void nativeKeepsItsCommandSet_data();
    void nativeKeepsItsCommandSet();
    void functionChangeEndsDbm();
    void powerCycleForgetsSettings();
    void errorQueueOverflows();
    void identification();
};

void tst_VirtualMeter::functionCodes_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("dual");

    QTest::newRow("dcv") << QByteArray(":CONF:VOLT:DC 0") << QByteArray("DCV") << false;
    QTest::newRow("acv") << QByteArray(":CONF:VOLT:AC 0") << QByteArray("ACV") << false;
    QTest::newRow("acdcv") << QByteArray(":CONF:VOLT:ACDC 0") << QByteArray("AC+DCV") << false;
    // ACDC and DCAC are two spellings of one function and report the same code.
    QTest::newRow("dcacv") << QByteArray(":CONF:VOLT:DCAC 50") << QByteArray("AC+DCV") << false;
    QTest::newRow("ripple") << QByteArray(":CONF:VOLT:RIP 0") << QByteArray("RIPPLE") << false;
    QTest::newRow("dca") << QByteArray(":CONF:CURR:DC 0") << QByteArray("DCA") << false;
    QTest::newRow("aca") << QByteArray(":CONF:CURR:AC 0") << QByteArray("ACA") << false;
    QTest::newRow("acdca") << QByteArray(":CONF:CURR:ACDC 0") << QByteArray("AC+DCA") << false;
    QTest::newRow("ohm") << QByteArray(":CONF:RES 0") << QByteArray("OHM") << false;
    QTest::newRow("cap") << QByteArray(":CONF:CAP 0") << QByteArray("CAPACITANCE") << false;
    QTest::newRow("diode, trailing blank") << QByteArray(":CONF:DIOD ") << QByteArray("DIODE") << false;
    QTest::newRow("continuity") << QByteArray(":CONF:CONT") << QByteArray("CONT") << false;
    QTest::newRow("acv + frequency") << QByteArray(":CONF:VOLT:AC 0;CONF:SFR") << QByteArray("Hz+ACV")
                                     << true;
    QTest::newRow("aca + frequency") << QByteArray(":CONF:CURR:AC 50;CONF:SFR") << QByteArray("Hz+ACA")
                                     << true;
    // Choosing a function ends the second reading, even when it is the same AC volts on another
    // range.
    QTest::newRow("new function drops frequency")
        << QByteArray(":CONF:VOLT:AC 0;CONF:SFR;:CONF:VOLT:AC 500") << QByteArray("ACV") << false;
    // The leading colon may be left out, and upper and lower case do not matter.
    QTest::newRow("long forms, any case")
        << QByteArray("configure:Current:dc 50") << QByteArray("DCA") << false;
}

void tst_VirtualMeter::functionCodes()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, code);
    QFETCH(bool, dual);

    ManualClock clock;
    VirtualMeter meter(&clock, 3);
    QVERIFY(setUp(meter, setup));
    QCOMPARE(ask(meter, ":CONF:FUNC?"), code);

    // :READ? returns every value on display, :VALUE? the primary one alone. The clock does not
    // move between the two, so they can be compared as text.
    const QByteArray both = ask(meter, ":READ?");
    const QByteArray primary = ask(meter, ":VALUE?");
    QCOMPARE(both.contains(','), dual);
    QVERIFY(!primary.contains(','));
    // At one instant both queries see the same primary reading.
    QCOMPARE(both.mid(both.indexOf(',') + 1), primary);

    const double range = value(ask(meter, ":CONF:RANG?"));
    // The input has to be above zero and fit the range in use, which rules out an overload for
    // every function in the table.
    QVERIFY2(value(primary) > 0 && value(primary) <= range,
             primary + " / range " + QByteArray::number(range));
    if (dual) {
        const double frequency = value(both.left(both.indexOf(',')));
        // In kHz, so the bounds are 10 Hz and 100 kHz. A reply in Hz for a mains frequency would
        // still lie within them.
        QVERIFY2(frequency > 0.01 && frequency < 100, both); // kHz
    }
    // setUp() does not notice a refused command, but the error it leaves would show here.
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("0"));
}

void tst_VirtualMeter::ranges_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<QByteArray>("autoState");

    QTest::newRow("fixed") << QByteArray(":CONF:VOLT:DC 50") << QByteArray("50") << QByteArray("0");
    // The argument 0 means auto. The DC input is near 1.5 V: too much for the 0.5 V range, so 5 V
    // is chosen.
    QTest::newRow("auto picks the range of the input")
        << QByteArray(":CONF:VOLT:DC 0") << QByteArray("5") << QByteArray("1");
    // 3 is not a range of its own; the next one up, 5, is used, so that a value of the size asked
    // for still fits.
    QTest::newRow("between ranges rounds up")
        << QByteArray(":CONF:CURR:AC 3") << QByteArray("5") << QByteArray("0");
    QTest::newRow("top ohm range") << QByteArray(":CONF:RES 20000") << QByteArray("20000") << QByteArray("0");
    QTest::newRow("half volt") << QByteArray(":CONF:VOLT:AC 0.5") << QByteArray("0.5") << QByteArray("0");
    // Switching auto off keeps the range it had found, here 5, in place of going back to some
    // default.
    QTest::newRow("auto off keeps the chosen range")
        << QByteArray(":CONF:VOLT:DC 0;:CONF:AUTO 0") << QByteArray("5") << QByteArray("0");
    // Auto leaves the much larger range that was set by hand and settles on 500.
    QTest::newRow("auto on from fixed")
        << QByteArray(":CONF:CAP 50000;:CONF:AUTO 1") << QByteArray("500") << QByteArray("1");
}

void tst_VirtualMeter::ranges()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, range);
    QFETCH(QByteArray, autoState);

    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, setup));
    // No reading is taken first, so the meter has to settle its auto range for the range query
    // alone.
    QCOMPARE(ask(meter, ":CONF:RANG?"), range);
    QCOMPARE(ask(meter, ":CONF:AUTO?"), autoState);
}

void tst_VirtualMeter::overload_data()
{
    QTest::addColumn<QByteArray>("setup");
    // Expected value of the questionable register: bit 0 (1) for volts, bit 1 (2) for current, bit
    // 9 (512) for resistance, bit 10 (1024) for capacitance.
    QTest::addColumn<int>("quesBit");

    // Each row fixes a range that is too small for the input, as with about 1.5 V on 0.5 V. AC and
    // DC volts share one bit.
    QTest::newRow("dc volts on 0.5 V") << QByteArray(":CONF:VOLT:DC 0.5") << 1;
    QTest::newRow("ac volts on 50 V") << QByteArray(":CONF:VOLT:AC 50") << 1;
    QTest::newRow("dc current on 5 mA") << QByteArray(":CONF:CURR:DC 5") << 2;
    QTest::newRow("ohms on 0.5 kohm") << QByteArray(":CONF:RES 0.5") << 512;
    QTest::newRow("capacitance on 5 nF") << QByteArray(":CONF:CAP 5") << 1024;
}

void tst_VirtualMeter::overload()
{
    QFETCH(QByteArray, setup);
    QFETCH(int, quesBit);

    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, setup));
    QCOMPARE(ask(meter, ":READ?"), QByteArray(VirtualMeter::overloadText));
    QCOMPARE(ask(meter, ":VALUE?"), QByteArray(VirtualMeter::overloadText));
    // The condition register shows the present state, while the event register read below keeps
    // what has happened until it is read.
    QCOMPARE(ask(meter, "STAT:QUES:COND?"), QByteArray::number(quesBit));

    // Back under auto the reading fits again; the event register still tells of the overload once.
    QVERIFY(setUp(meter, ":CONF:AUTO 1"));
    // This reading is taken on the new range, before the condition is asked for.
    QVERIFY(ask(meter, ":VALUE?") != VirtualMeter::overloadText);
    QCOMPARE(ask(meter, "STAT:QUES:COND?"), QByteArray("0"));
    // The event outlives its condition, and reading it clears it: the second query gives 0.
    QCOMPARE(ask(meter, "STAT:QUES:EVEN?"), QByteArray::number(quesBit));
    QCOMPARE(ask(meter, "STAT:QUES:EVEN?"), QByteArray("0"));
}

void tst_VirtualMeter::readingsAreRepeatableAndDrift()
{
    ManualClock clock;
    // a and b share a seed and must agree at every step; other differs in the seed alone.
    VirtualMeter a(&clock, 11), b(&clock, 11), other(&clock, 12);
    QList<double> readings;
    bool seedMatters = false;
    for (int second = 0; second < 600; ++second) {
        const QByteArray ra = ask(a, ":READ?");
        QCOMPARE(ask(b, ":READ?"), ra);
        // One difference in 600 readings is enough, since two seeds may well round to the same
        // digits now and then.
        seedMatters |= ask(other, ":READ?") != ra;
        readings.append(value(ra));
        clock.advance(1.0);
    }
    QVERIFY(seedMatters);
    const auto [low, high] = std::minmax_element(readings.begin(), readings.end());
    // It moves, but as a steady source does: within a few percent over ten minutes.
    QVERIFY(*high > *low);
    // With a lowest reading of 1.48 the spread may be up to 0.074. The check above it rules out a
    // source that does not move at all.
    QVERIFY2(*high - *low < 0.05 * *low, QByteArray::number(*low) + ".." + QByteArray::number(*high));
}

void tst_VirtualMeter::mathStates_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("reply");
    // The mode is a sum of bits: 1 min, 2 max, 4 hold, 8 auto-hold, 16 dBm, 32 relative, 64
    // compare.
    QTest::addColumn<QByteArray>("mode"); // :CONF:MOD? afterwards

    auto row = [](const char* name, const char* setup, const char* query, const char* reply,
                  const char* mode) {
        QTest::newRow(name) << QByteArray(setup) << QByteArray(query) << QByteArray(reply)
                            << QByteArray(mode);
    };
    row("nothing on", "", ":CALC:HOLD?", "0", "0");
    row("hold", ":CALC:HOLD 1", ":CALC:HOLD?", "1", "4");
    // :CALC:HOLD? answers 1 for both kinds of hold; only the mode tells them apart, 8 here against
    // 4.
    row("auto-hold", ":CALC:HOLD 2", ":CALC:HOLD?", "1", "8");
    row("hold off", ":CALC:HOLD 1;:CALC:HOLD 0", ":CALC:HOLD?", "0", "0");
    row("max", ":CALC:MAX 1", ":CALC:MAX?", "1", "2");
    // Hold, max and min exclude each other: switching one on ends the one before it, so one bit
    // remains and not 1 + 2 = 3.
    row("min replaces max", ":CALC:MAX 1;:CALC:MIN 1", ":CALC:MAX?", "0", "1");
    row("max replaces hold", ":CALC:HOLD 1;:CALC:MAX 1", ":CALC:HOLD?", "0", "2");
    row("min off", ":CALC:MIN 1;:CALC:MIN 0", ":CALC:MIN?", "0", "0");
    row("relative", ":CALC:REL:STAT 1", ":CALC:REL:STAT?", "1", "32");
    row("dBm", ":CALC:SDBM:STAT 1", ":CALC:SDBM:STAT?", "1", "16");
    row("compare", ":CALC:LIMI:STAT 1", ":CALC:LIMI:STAT?", "1", "64");
    // Relative, dBm and compare combine with each other and with hold: 32 + 16 + 64 + 4 = 116.
    row("all together", ":CALC:REL:STAT 1;:CALC:SDBM:STAT 1;:CALC:LIMI:STAT 1;:CALC:HOLD 1", ":CALC:HOLD?",
        "1", "116");
    row("dBm reference", ":CALC:SDBM:REF 50", ":CALC:SDBM:REF?", "50", "0");
    row("dBm reference default", "", ":CALC:SDBM:REF?", "600", "0");
    row("lower limit", ":CALC:LIM:LOW -1.25", ":CALC:LIM:LOW?", "-1.25", "0");
    row("upper limit", ":CALC:LIM:UPP 3.5", ":CALC:LIM:UPP?", "3.5", "0");
    row("relative reference", ":CALC:REL:DAT 0.5", ":CALC:REL:DAT?", "0.5", "0");
    row("on/off words", ":CALC:LIMI:STAT ON;:CALC:SDBM:STAT OFF", ":CALC:LIMI:STAT?", "1", "64");
    row("short and long forms", ":Calc:Hold 1;CALCULATE:MAXIMUM 1", ":calc:max?", "1", "2");
    // PRES also leaves the AC current function and goes back to DC volts.
    row("preset clears the math", ":CONF:CURR:AC 5;:CALC:MAX 1;:CALC:SDBM:STAT 1;:CALC:REL:STAT 1;PRES",
        ":CONF:FUNC?", "DCV", "0");
    row("preset restores auto and references", ":CONF:VOLT:DC 50;:CALC:SDBM:REF 50;PRES", ":CALC:SDBM:REF?",
        "600", "0");
}

void tst_VirtualMeter::mathStates()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, mode);

    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, setup));
    QCOMPARE(ask(meter, query), reply);
    QCOMPARE(ask(meter, ":CONF:MOD?"), mode);
    // Guards against a row whose setup was refused and whose expected values happened to be the
    // defaults.
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("0"));
}

// A twin without math, on the same clock and seed, shows what the input does meanwhile.
void tst_VirtualMeter::holdFreezesAndMaxMinTrack()
{
    ManualClock clock;
    // One clock and one seed give all five the same input; they differ only in the math switched
    // on below.
    VirtualMeter twin(&clock, 5), held(&clock, 5), autoHeld(&clock, 5), maxMeter(&clock, 5),
        minMeter(&clock, 5);
    // All four settings are made before the clock moves, so the value held is the one the twin
    // shows in its first reading.
    QVERIFY(setUp(held, ":CALC:HOLD 1"));
    QVERIFY(setUp(autoHeld, ":CALC:HOLD 2"));
    QVERIFY(setUp(maxMeter, ":CALC:MAX 1"));
    QVERIFY(setUp(minMeter, ":CALC:MIN 1"));

    const QByteArray first = ask(twin, ":READ?");
    // The extremes are kept as text and not as numbers, so that the meters' replies can be
    // compared digit for digit.
    QByteArray highest = first, lowest = first, autoHeldBefore = ask(autoHeld, ":READ?");
    bool inputMoved = false, autoHoldMoved = false;
    for (int step = 0; step < 40; ++step) {
        // 40 steps of 7.3 s cover 292 s, long enough for the input to drift past the auto-hold
        // threshold.
        clock.advance(7.3);
        const QByteArray now = ask(twin, ":READ?");
        inputMoved |= now != first;
        if (value(now) > value(highest))
            highest = now;
        if (value(now) < value(lowest))
            lowest = now;
        QCOMPARE(ask(held, ":READ?"), first);
        // The expected maximum is built from the twin's readings, and every meter is read at the
        // same instants, so both rest on the same samples.
        QCOMPARE(ask(maxMeter, ":READ?"), highest);
        QCOMPARE(ask(minMeter, ":READ?"), lowest);
        // Auto-hold keeps its value through small changes and takes up a clearly new one.
        const QByteArray autoHeldNow = ask(autoHeld, ":READ?");
        // Either the old value or the present one: anything between would mean that the held value
        // creeps along with the input.
        QVERIFY(autoHeldNow == autoHeldBefore || autoHeldNow == now);
        if (autoHeldNow != autoHeldBefore) {
            // A new value is taken up only for a change of more than 0.4 percent, about 0.006 V at
            // 1.5 V.
            QVERIFY(qAbs(value(autoHeldNow) - value(autoHeldBefore)) > 0.004 * value(autoHeldBefore));
            autoHoldMoved = true;
        }
        autoHeldBefore = autoHeldNow;
    }
    // Without these checks the loop would also pass on an input that never moved, and would prove
    // nothing.
    QVERIFY(autoHoldMoved);
    QVERIFY(inputMoved);
    QVERIFY(value(highest) > value(lowest));
}

void tst_VirtualMeter::relativeAndDbmFollowTheInput()
{
    ManualClock clock;
    // The twin shows the plain input. The meter under test is set to the same function and differs
    // only in its math.
    VirtualMeter twin(&clock, 9), meter(&clock, 9);
    QVERIFY(setUp(twin, ":CONF:VOLT:AC 0"));
    QVERIFY(setUp(meter, ":CONF:VOLT:AC 0"));

    // Switching relative on takes the present reading as its reference.
    QVERIFY(setUp(meter, ":CALC:REL:STAT 1"));
    const double reference = value(ask(meter, ":CALC:REL:DAT?"));
    // The small allowances here and below leave room for rounding in the readings compared.
    QVERIFY(qAbs(reference - value(ask(twin, ":VALUE?"))) < 0.006);
    clock.advance(45);
    // Relative shows the input minus the reference, and the reference stays as it was while the
    // input drifts for 45 s.
    QVERIFY(qAbs(value(ask(meter, ":VALUE?")) - (value(ask(twin, ":VALUE?")) - reference)) < 0.011);
    // A reference set by command replaces the one that was taken from the reading.
    QVERIFY(setUp(meter, ":CALC:REL:DAT 200"));
    QVERIFY(qAbs(value(ask(meter, ":VALUE?")) - (value(ask(twin, ":VALUE?")) - 200)) < 0.011);

    // Relative goes off first, so that dBm is worked out from the plain voltage.
    QVERIFY(setUp(meter, ":CALC:REL:STAT 0;:CALC:SDBM:STAT 1;:CALC:SDBM:REF 50"));
    clock.advance(10);
    const double volts = value(ask(twin, ":VALUE?"));
    // Power in the reference resistance against 1 mW: 10 V on 50 ohms is 2 W, 2000 times 1 mW, so
    // 33.01 dBm.
    const double expected = 10 * std::log10(volts * volts / 50 / 0.001);
    QVERIFY2(qAbs(value(ask(meter, ":VALUE?")) - expected) < 0.01, QByteArray::number(expected));

    // dBm is a voltage measure: a current reading is left alone.
    QVERIFY(setUp(twin, ":CONF:CURR:DC 0"));
    QVERIFY(setUp(meter, ":CONF:CURR:DC 0"));
    QCOMPARE(ask(meter, ":VALUE?"), ask(twin, ":VALUE?"));
}

void tst_VirtualMeter::limitCompare_data()
{
    QTest::addColumn<QByteArray>("limits");
    // The reply of :CALC:LIM:FAIL?: 0 below the lower limit, 1 within the limits, 2 above the
    // upper one.
    QTest::addColumn<QByteArray>("fail");
    QTest::addColumn<QByteArray>("ques");

    // The DC voltage input sits near 1.5 V.
    QTest::newRow("pass") << QByteArray(":CALC:LIM:LOW 1;:CALC:LIM:UPP 2") << QByteArray("1")
                          << QByteArray("0");
    // 1.5 V is below 1.8 V, which sets bit 11 (2048) once compare is on; the row after it is above
    // 1.2 V and sets bit 12 (4096).
    QTest::newRow("low") << QByteArray(":CALC:LIM:LOW 1.8;:CALC:LIM:UPP 2") << QByteArray("0")
                         << QByteArray("2048");
    QTest::newRow("high") << QByteArray(":CALC:LIM:LOW 0;:CALC:LIM:UPP 1.2") << QByteArray("2")
                          << QByteArray("4096");
}

void tst_VirtualMeter::limitCompare()
{
    QFETCH(QByteArray, limits);
    QFETCH(QByteArray, fail);
    QFETCH(QByteArray, ques);

    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, limits));
    // The comparison can be asked for even while compare is off; the switch only decides whether
    // the status bits follow it.
    QCOMPARE(ask(meter, ":CALC:LIM:FAIL?"), fail);
    QCOMPARE(ask(meter, "STAT:QUES:COND?"), QByteArray("0")); // compare off: no limit bits
    QVERIFY(setUp(meter, ":CALC:LIMI:STAT 1"));
    QCOMPARE(ask(meter, ":CALC:LIM:FAIL?"), fail);
    QCOMPARE(ask(meter, "STAT:QUES:COND?"), ques);
}

void tst_VirtualMeter::statusRegisters()
{
    ManualClock clock;
    VirtualMeter meter(&clock);
    // Power-on, then cleared by the read.
    QCOMPARE(ask(meter, "*SRE?"), QByteArray("128"));
    // In the native dialect *SRE? reads the event status register, and reading it clears it. 128
    // was the power-on bit.
    QCOMPARE(ask(meter, "*SRE?"), QByteArray("0"));
    QCOMPARE(ask(meter, "*STB?"), QByteArray("0"));

    QCOMPARE(ask(meter, "*OPC"), QByteArray("<none>"));
    QCOMPARE(ask(meter, "*OPC?"), QByteArray("1"));
    // *OPC without a question mark has no reply but sets bit 0, which is what is read here.
    QCOMPARE(ask(meter, "*SRE?"), QByteArray("1"));

    // An unknown command: error queue (bit 2) and command error; the summary bit 5 only once
    // the event is enabled.
    QCOMPARE(ask(meter, "FOO?"), QByteArray("<none>"));
    QCOMPARE(ask(meter, "*STB?"), QByteArray("4"));
    QVERIFY(setUp(meter, "*ESE 32"));
    QCOMPARE(ask(meter, "*ESE?"), QByteArray("32"));
    // 4 for the error queue plus 32 for the event summary. The earlier *STB? did not clear
    // anything, and the event had been recorded before *ESE enabled it.
    QCOMPARE(ask(meter, "*STB?"), QByteArray("36"));
    QVERIFY(setUp(meter, ":CONF:VOLT:DC 0.5"));
    QCOMPARE(ask(meter, ":READ?"), QByteArray(VirtualMeter::overloadText));
    // 4 + 32 + 8: bit 3 is the questionable summary, set by the overload.
    QCOMPARE(ask(meter, "*STB?"), QByteArray("44")); // and the questionable summary

    QVERIFY(setUp(meter, "*CLS"));
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("0"));
    // *CLS clears the event, but the input is still too large for the 0.5 V range, so it is
    // recorded anew.
    QCOMPARE(ask(meter, "STAT:QUES:EVEN?"), QByteArray("1")); // the overload is still there
    // Auto has to come first: it ends the overload, so that the clearing after it lasts.
    QVERIFY(setUp(meter, ":CONF:AUTO 1;*CLS"));
    QCOMPARE(ask(meter, "*STB?"), QByteArray("0"));
    QCOMPARE(ask(meter, "*SRE?"), QByteArray("0"));
}

void tst_VirtualMeter::errors_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QByteArray>("function"); // afterwards; the meter was on AC current

    QTest::newRow("unknown header") << QByteArray("BOGUS") << QByteArray("-113,\"Undefined header\"")
                                    << QByteArray("ACA");
    QTest::newRow("unknown query") << QByteArray(":CONF:VOLT?") << QByteArray("-113,\"Undefined header\"")
                                   << QByteArray("ACA");
    QTest::newRow("setting without a query form")
        << QByteArray(":CONF:CONT?") << QByteArray("-113,\"Undefined header\"") << QByteArray("ACA");
    QTest::newRow("query without a setting form")
        << QByteArray(":CONF:FUNC DCV") << QByteArray("-113,\"Undefined header\"") << QByteArray("ACA");
    // An empty command is refused like an unknown one and leaves an error.
    QTest::newRow("empty") << QByteArray("") << QByteArray("-113,\"Undefined header\"") << QByteArray("ACA");
    QTest::newRow("word for a range")
        << QByteArray(":CONF:VOLT:DC abc") << QByteArray("-104,\"Data type error\"") << QByteArray("ACA");
    // The column for the function shows that a refused setting changes nothing: the meter stays on
    // AC current.
    QTest::newRow("range too high") << QByteArray(":CONF:VOLT:DC 2000")
                                    << QByteArray("-222,\"Data out of range\"") << QByteArray("ACA");
    QTest::newRow("negative range") << QByteArray(":CONF:RES -5") << QByteArray("-222,\"Data out of range\"")
                                    << QByteArray("ACA");
    QTest::newRow("hold 3") << QByteArray(":CALC:HOLD 3") << QByteArray("-222,\"Data out of range\"")
                            << QByteArray("ACA");
    // 70000 is more than 65535, the largest value 16 bits can hold.
    QTest::newRow("dBm reference beyond 16 bits")
        << QByteArray(":CALC:SDBM:REF 70000") << QByteArray("-222,\"Data out of range\"")
        << QByteArray("ACA");
    QTest::newRow("missing limit") << QByteArray(":CALC:LIM:LOW") << QByteArray("-109,\"Missing parameter\"")
                                   << QByteArray("ACA");
    QTest::newRow("argument to a query")
        << QByteArray("*IDN? 5") << QByteArray("-108,\"Parameter not allowed\"") << QByteArray("ACA");
    // Only the last command of a row is meant to fail. The one before it does change the function,
    // hence OHM.
    QTest::newRow("frequency on resistance") << QByteArray(":CONF:RES 0;CONF:SFR")
                                             << QByteArray("-221,\"Settings conflict\"") << QByteArray("OHM");
}

void tst_VirtualMeter::errors()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, error);
    QFETCH(QByteArray, function);

    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, ":CONF:CURR:AC 5"));
    const QByteArrayList parts = command.split(';');
    // Runs everything but the last part; a row with a single command skips the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        QVERIFY(setUp(meter, parts[i]));
    // A clean queue here shows that the error found below comes from the last command alone.
    QCOMPARE(meter.pendingErrorCount(), 0);
    QCOMPARE(ask(meter, parts.last()), QByteArray("<none>"));
    QCOMPARE(meter.pendingErrorCount(), 1);
    QCOMPARE(ask(meter, "SYST:ERR?"), error);
    // Reading an error takes it out of the queue, so the second query finds none.
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("0"));
    QCOMPARE(ask(meter, ":CONF:FUNC?"), function);
}

void tst_VirtualMeter::errorQueueOverflows()
{
    ManualClock clock;
    VirtualMeter meter(&clock);
    // Passes although the command is refused, as a refused command gives no reply. Its error
    // differs from the ones that follow, which makes the oldest entry easy to tell.
    QVERIFY(setUp(meter, ":CONF:VOLT:DC xyz"));
    for (int i = 0; i < 11; ++i)
        QCOMPARE(ask(meter, "NOPE"), QByteArray("<none>"));
    // Oldest first; the last place tells that some were lost.
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("-104,\"Data type error\""));
    // Twelve errors were made but the queue has ten places: the first one, eight of the eleven
    // "NOPE", and the overflow mark in the last place.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("-113,\"Undefined header\""));
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("-350,\"Queue overflow\""));
    QCOMPARE(ask(meter, "SYST:ERR?"), QByteArray("0"));
}

void tst_VirtualMeter::identification()
{
    VirtualMeter meter; // the system clock: the meter must work without a test clock too
    const QByteArrayList fields = ask(meter, "*IDN?").split(',');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[0], QByteArray("ZR Tolvar"));
    QCOMPARE(fields[1], QByteArray("QTV-5170"));
    QVERIFY(!fields[2].isEmpty());
    QVERIFY(!fields[3].isEmpty());
    QVERIFY(value(ask(meter, ":READ?")) > 0);
}

void tst_VirtualMeter::scpiDialect_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("pattern");
    // A sign, one digit, eight decimals and a two-digit exponent, as in "+1.50000000E+00".
    const char* exponent = "^[+-]\\d\\.\\d{8}E[+-]\\d\\d$";
    QTest::newRow("reading") << QByteArray("CONF:VOLT:DC 5") << QByteArray(":READ?") << exponent;
    QTest::newRow("dual reading") << QByteArray("CONF:VOLT:AC 500;CONF:SFR") << QByteArray(":READ?")
                                  << "^[+-]\\d\\.\\d{8}E[+-]\\d\\d,[+-]\\d\\.\\d{8}E[+-]\\d\\d$";
    // An overload is sent as the number 9.9E+37, not as the native text, so that clients can still
    // parse the reply.
    QTest::newRow("overload") << QByteArray("CONF:VOLT:AC 0.5") << QByteArray(":VAL?")
                              << "^\\+9\\.90000000E\\+37$";
    QTest::newRow("range") << QByteArray("CONF:VOLT:DC 50") << QByteArray(":CONF:RANG?")
                           << "^\\+5\\.00000000E\\+01$";
    QTest::newRow("integer") << QByteArray() << QByteArray(":CALC:SDBM:REF?") << "^\\+600$";
    // IEEE 488.2 booleans: generic clients read "1" and "0" only.
    QTest::newRow("state") << QByteArray("CALC:HOLD 1") << QByteArray(":CALC:HOLD?") << "^1$";
    // Plain "1" with no sign, unlike the other integers of this dialect, such as "+600" above.
    QTest::newRow("operation complete") << QByteArray() << QByteArray("*OPC?") << "^1$";
    QTest::newRow("self-test") << QByteArray() << QByteArray("*TST?") << "^0$";
    // The function and range in common form, in base units: what generic meter clients start with.
    QTest::newRow("conf volts") << QByteArray("CONF:VOLT:DC 50") << QByteArray("CONF?")
                                << "^\"VOLT \\+5\\.000000E\\+01,\\+1\\.000000E-03\"$";
    // 500 mA is sent as 0.5 A. The second number is the range divided by 50000: 0.5 / 50000 =
    // 1E-05.
    QTest::newRow("conf milliamps as amperes") << QByteArray("CONF:CURR:AC 500") << QByteArray("CONF?")
                                               << "^\"CURR:AC \\+5\\.000000E-01,\\+1\\.000000E-05\"$";
    // The setting adds nothing to the reply, not even a separator, so the line holds the reading
    // alone.
    QTest::newRow("compound set and query")
        << QByteArray() << QByteArray(":CONF:VOLT:AC 5;:READ?") << "^[+-]\\d\\.\\d{8}E[+-]\\d\\d$";
    // The replies of one compound line are joined by a semicolon and share one line end.
    QTest::newRow("compound replies joined") << QByteArray() << QByteArray(":CONF:FUNC?;*OPC?") << "^DCV;1$";
    // "DC 50" carries on from the path of the command before it, so it means :CONF:VOLT:DC 50. The
    // colon in ":CONF?" goes back to the root.
    QTest::newRow("compound relative path")
        << QByteArray() << QByteArray(":CONF:VOLT:AC 5;DC 50;:CONF?") << "^\"VOLT \\+5\\.000000E\\+01,";
    // Here *SRE sets and reads the enable mask, unlike the native dialect, where *SRE? reads the
    // event status register.
    QTest::newRow("service request enable") << QByteArray() << QByteArray("*SRE 48;*SRE?") << "^\\+48$";
    QTest::newRow("measure") << QByteArray() << QByteArray("MEAS:RES?") << "^\\+4\\.\\d{8}E\\+00$";
    QTest::newRow("init and fetch") << QByteArray() << QByteArray("INIT;FETC?") << "^\\+1\\.\\d{8}E\\+00$";
    QTest::newRow("no error") << QByteArray() << QByteArray("SYST:ERR?") << "^\\+0,\"No error\"$";
    // The setup leaves the error on purpose; it is sent without a reply, as the loop in
    // scpiDialect() expects.
    QTest::newRow("queued error") << QByteArray("BOGUS") << QByteArray("SYST:ERR?")
                                  << "^-113,\"Undefined header\"$";
    QTest::newRow("identity") << QByteArray() << QByteArray("*IDN?") << "^QTV-5170 V1\\.0$";
}

void tst_VirtualMeter::scpiDialect()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, command);
    QFETCH(QString, pattern);
    ManualClock clock;
    VirtualMeter meter(&clock);
    meter.setDialect(VirtualMeter::Dialect::Scpi);
    meter.setIdentity("QTV-5170 V1.0");
    // execute() is called directly, because ask() and setUp() accept native line ends only.
    for (const QByteArray& c : setup.split(';')) {
        if (!c.isEmpty())
            QCOMPARE(meter.execute(c), std::nullopt);
    }
    const std::optional<QByteArray> reply = meter.execute(command);
    QVERIFY(reply);
    QVERIFY2(reply->endsWith("\r\n") && reply->count('\n') == 1, reply->constData());
    // Takes off the two bytes of "\r\n", so that the patterns describe the text alone.
    const QString body = QString::fromLatin1(reply->chopped(2));
    QVERIFY2(QRegularExpression(pattern).match(body).hasMatch(), qPrintable(body));
}

void tst_VirtualMeter::nativeKeepsItsCommandSet_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("conf") << QByteArray("CONF?");
    QTest::newRow("self-test") << QByteArray("*TST?");
    QTest::newRow("measure") << QByteArray("MEAS:VOLT:DC?");
    // The native meter takes the whole line as one unknown command, so it leaves one error and not
    // two.
    QTest::newRow("compound") << QByteArray(":CONF:VOLT:DC 0;:READ?");
}

// The scpi dialect's commands for generic clients are not the QTV-5170's: the native meter refuses
// them as before, and its "*SRE?" still reads the event status register.
void tst_VirtualMeter::nativeKeepsItsCommandSet()
{
    QFETCH(QByteArray, command);
    ManualClock clock;
    VirtualMeter meter(&clock);
    QCOMPARE(meter.execute(command), std::nullopt);
    QCOMPARE(meter.pendingErrorCount(), 1);
    // The mask is needed because the refused command sets the command error bit too: 128 + 32 =
    // 160, and 160 & 128 = 128.
    QCOMPARE(ask(meter, "*SRE?").toInt() & 128, 128);
}

void tst_VirtualMeter::functionChangeEndsDbm()
{
    ManualClock clock;
    VirtualMeter meter(&clock);
    QVERIFY(setUp(meter, "CONF:VOLT:AC 500;CALC:SDBM:STAT 1"));
    QCOMPARE(ask(meter, ":CALC:SDBM:STAT?"), QByteArray("1"));
    // Both functions measure volts, so it is the change itself that ends dBm, not the move to a
    // quantity without a dBm value.
    QVERIFY(setUp(meter, "CONF:VOLT:DC 0"));
    QCOMPARE(ask(meter, ":CALC:SDBM:STAT?"), QByteArray("0"));
}

void tst_VirtualMeter::powerCycleForgetsSettings()
{
    ManualClock clock;
    VirtualMeter meter(&clock);
    ask(meter, "*SRE?"); // the read clears the power-on bit of the first start
    // Gives the power cycle something to forget in each place: function, range, hold, compare and,
    // through BOGUS, the error queue.
    QVERIFY(setUp(meter, "CONF:VOLT:AC 50;CALC:HOLD 1;CALC:LIM:STAT 1;BOGUS"));
    // Makes sure that the bit is off beforehand, so that the last check can only see it set by
    // powerCycle(). BOGUS sets another bit of the register, hence the mask.
    QCOMPARE(ask(meter, "*SRE?").toInt() & 128, 0);
    meter.powerCycle();
    QCOMPARE(ask(meter, ":CONF:FUNC?"), QByteArray("DCV"));
    QCOMPARE(ask(meter, ":CONF:AUTO?"), QByteArray("1"));
    QCOMPARE(ask(meter, ":CALC:HOLD?"), QByteArray("0"));
    QCOMPARE(ask(meter, ":CALC:LIM:STAT?"), QByteArray("0"));
    // The error left by BOGUS is gone without having been read.
    QCOMPARE(meter.pendingErrorCount(), 0);
    QCOMPARE(ask(meter, "*SRE?").toInt() & 128, 128); // power-on bit
}

QTEST_GUILESS_MAIN(tst_VirtualMeter)
#include "tst_VirtualMeter.moc"
