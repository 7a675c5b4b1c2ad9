// The driver against a scripted I/O object: the commands it sends, how it decodes each reply, the
// execution log, the connection step and what a failure leaves behind.
#include "common/TextRules.h"
#include "instrument/clsQTV5710.h"
#include "support/RawLineIo.h"
#include "support/ScriptedIo.h"

#include <QTest>

#include <functional>
#include <type_traits>

using MeterCall = std::function<void(clsQTV5710&)>;
using BitProperty = bool (clsQTV5710::*)() const;
// Lets a MeterCall travel through the QVariant-backed columns of Qt Test, so a data row can store
// which driver call to make and QFETCH can hand it back to the test. The macro has to stay at
// global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(MeterCall)

namespace {

// One driver wired to two scripted links and a hand-moved clock. The order of the members matters:
// meter is declared last, so it is destroyed first, while the clock and the I/O objects whose
// addresses it was given still exist.
struct Rig {
    ScriptedIo gpib;
    ScriptedIo serial;
    ManualClock clock;
    clsQTV5710 meter;

    // Only wires the parts together and sends nothing. Tests of the connection step start from
    // this state; the others call connectGpib() first.
    Rig()
    {
        meter.setClock(&clock);
        meter.setIoObjects(&gpib, &serial);
    }

    // Connected over GPIB with the script and the records emptied.
    void connectGpib()
    {
        // Both replies are queued before setConnectMethod(), because the driver asks and reads
        // within that one call: the first reply answers "*SRE?", the second "*ESR?". With an empty
        // script the register query would time out and the meter would not become Ready.
        gpib.reply("0\n"); // the register query
        gpib.reply("0\n"); // the power-on check
        meter.setConnectMethod(QStringLiteral("GPIB"));
        QVERIFY(meter.Ready);
        // The connection's own two queries are dropped here, so a test can compare the whole of
        // writes, calls and ExecLog with just the traffic it caused itself.
        gpib.writes.clear();
        gpib.calls.clear();
        meter.ExecLog.clear();
    }
};

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// "_data", running it once per row of that table. Every row builds its own driver, so no reply,
// flag or log text passes from one row to the next. A new test must be declared here to be run at
// all, and a new table needs the exact "_data" name.
class tst_clsQTV5710 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void functionReadBack_data();
    void functionReadBack();
    void configurationCommands_data();
    void configurationCommands();
    void mathMode_data();
    void mathMode();
    void toBinaryString_data();
    void toBinaryString();
    void registerBits_data();
    void registerBits();
    void registerValues_data();
    void registerValues();
    void stateReads_data();
    void stateReads();
    void limitFail_data();
    void limitFail();
    void numericReads_data();
    void numericReads();
    void replyForms_data();
    void replyForms();
    void settingsToResend_data();
    void settingsToResend();
    void garbledRepliesFail_data();
    void garbledRepliesFail();
    void readingUnits_data();
    void readingUnits();
    void dualAndSingleReadings();
    void failedReadingCostsNoSecondQuery();
    void skippedReadingIsFailed();
    void logLines();
    void skippedWhileNotReadyKeepsReply();
    void skippedWhileBusy();
    void timeOutClearsDeviceAndQueriesFlushFirst();
    void serialAddsCarriageReturn();
    void connectStep();
    void sameBeforeAnyChoiceSendsNothing();
    void sameReconfiguresChosenLink();
    void notifications();
    void closeConnection();
};

// Each row gives the raw reply to ":CONF:FUNC?", the name Func() must return and the two units it
// must leave behind. An empty reply is not sent as such: the test turns it into a time-out. An
// empty unit means cleared, which is a different outcome from "keep".
void tst_clsQTV5710::functionReadBack_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("second");
    // "keep" marks units left as they were (preset to "x" and "y").
    QTest::newRow("DCV") << QByteArray("DCV\n") << "DC Voltage"
                         << "V"
                         << "";
    QTest::newRow("ACV") << QByteArray("ACV\n") << "AC Voltage"
                         << "V"
                         << "";
    QTest::newRow("AC+DCV") << QByteArray("AC+DCV\n") << "AC+DC Voltage"
                            << "V"
                            << "";
    QTest::newRow("long ACV freq") << QByteArray("ACV + Frequence\n") << "ACV + Frequence"
                                   << "V"
                                   << "kHz";
    // A second code for the same function: the long text in the row above and this short one must
    // end in the same name and the same pair of units.
    QTest::newRow("Hz+ACV") << QByteArray("Hz+ACV\n") << "ACV + Frequence"
                            << "V"
                            << "kHz";
    QTest::newRow("DCA") << QByteArray("DCA\n") << "DC Current"
                         << "mA"
                         << "";
    QTest::newRow("ACA") << QByteArray("ACA\n") << "AC Current"
                         << "mA"
                         << "";
    QTest::newRow("AC+DCA") << QByteArray("AC+DCA\n") << "AC+DC Current"
                            << "mA"
                            << "";
    QTest::newRow("Hz+ACA") << QByteArray("Hz+ACA\n") << "ACA + Frequence"
                            << "mA"
                            << "kHz";
    QTest::newRow("OHM") << QByteArray("OHM\n") << "Resitance"
                         << "kohm"
                         << "";
    QTest::newRow("CAPACITANCE") << QByteArray("CAPACITANCE\n") << "Capacitance"
                                 << "nF"
                                 << "";
    QTest::newRow("DIODE") << QByteArray("DIODE\n") << "Diode"
                           << "V"
                           << "";
    QTest::newRow("CONT") << QByteArray("CONT\n") << "Continuity"
                          << "kohm"
                          << "";
    // A known function without a unit empties both unit fields. Compare the unknown code below,
    // which leaves them alone; the preset values in the test are what tell the two apart.
    QTest::newRow("RIPPLE clears units") << QByteArray("RIPPLE\n") << "Ripple"
                                         << ""
                                         << "";
    QTest::newRow("leading blanks trimmed") << QByteArray("  OHM\n") << "Resitance"
                                            << "kohm"
                                            << "";
    // Codes are matched with their case, so "dcv" is not taken for "DCV": it is handled like any
    // unknown code, returned as its own name with the units untouched.
    QTest::newRow("case matters") << QByteArray("dcv\n") << "dcv"
                                  << "keep"
                                  << "keep";
    QTest::newRow("unknown code shown") << QByteArray("XYZ\n") << "XYZ"
                                        << "keep"
                                        << "keep";
    // A lone character without a line end gives an empty name, unlike the unknown three-letter
    // code above, which is shown. The units stay as they were.
    QTest::newRow("one character") << QByteArray("D") << ""
                                   << "keep"
                                   << "keep";
    QTest::newRow("failed read") << QByteArray() << ""
                                 << "keep"
                                 << "keep";
}

void tst_clsQTV5710::functionReadBack()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, name);
    QFETCH(QString, primary);
    QFETCH(QString, second);
    Rig rig;
    rig.connectGpib();
    // Both units are preset to values that no function produces. Without this, "left alone" and
    // "cleared to empty" would look the same for a fresh driver.
    rig.meter.sUnitPrimary = QStringLiteral("x");
    rig.meter.sUnitSecond = QStringLiteral("y");
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);

    QCOMPARE(rig.meter.Func(), name);
    QCOMPARE(rig.gpib.writes, QByteArrayList{":CONF:FUNC?"});
    // Turns the "keep" marker back into the preset. The check must come after Func(), since it is
    // that call which rewrites the units from the reply.
    QCOMPARE(rig.meter.sUnitPrimary, primary == u"keep" ? QStringLiteral("x") : primary);
    QCOMPARE(rig.meter.sUnitSecond, second == u"keep" ? QStringLiteral("y") : second);
}

// Each row is one setter call with the exact bytes it must write. The last column tells whether
// the driver then asks ":CONF:FUNC?" by itself: the voltage, ripple and current rows expect that,
// while resistance, capacitance, diode and continuity expect the bare command.
void tst_clsQTV5710::configurationCommands_data()
{
    QTest::addColumn<MeterCall>("call");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("readBack"); // a function read-back follows
    // readBack defaults to false, so only the rows that pass true expect a second write and a
    // read. The calls are wrapped in lambdas because the setters differ in their argument types
    // and default arguments, and one member pointer type would not fit them all.
    auto row = [](const char* name, MeterCall call, const char* command, bool readBack = false) {
        QTest::newRow(name) << call << QByteArray(command) << readBack;
    };
    // Called without an argument, the setter must send range 0.
    row(
        "VoltageDC auto", [](clsQTV5710& m) { m.setVoltageDC(); }, ":CONF:VOLT:DC 0", true);
    row(
        "VoltageAC 500", [](clsQTV5710& m) { m.setVoltageAC(500); }, ":CONF:VOLT:AC 500", true);
    row(
        "VoltageACDC 1200", [](clsQTV5710& m) { m.setVoltageACDC(1200); }, ":CONF:VOLT:ACDC 1200", true);
    row(
        "VoltageDCAC", [](clsQTV5710& m) { m.setVoltageDCAC(5); }, ":CONF:VOLT:DCAC 5", true);
    row(
        "Ripple", [](clsQTV5710& m) { m.setRipple(0); }, ":CONF:VOLT:RIP 0", true);
    row(
        "CurrentDC 0.5", [](clsQTV5710& m) { m.setCurrentDC(0.5); }, ":CONF:CURR:DC 0.5", true);
    // Large ranges must be written out in full: 20000 goes out as "20000", not in an exponent form
    // such as "2e+04".
    row(
        "CurrentDC 20000", [](clsQTV5710& m) { m.setCurrentDC(20000); }, ":CONF:CURR:DC 20000", true);
    row(
        "CurrentAC", [](clsQTV5710& m) { m.setCurrentAC(50); }, ":CONF:CURR:AC 50", true);
    row(
        "CurrentACDC", [](clsQTV5710& m) { m.setCurrentACDC(5000); }, ":CONF:CURR:ACDC 5000", true);
    row(
        "Resitance", [](clsQTV5710& m) { m.setResitance(50000); }, ":CONF:RES 50000");
    row(
        "Capacitance", [](clsQTV5710& m) { m.setCapacitance(); }, ":CONF:CAP 0");
    // The argument 5 does not appear in the command, and the blank after DIOD is part of the
    // expected bytes. An editor or a cleanup that trims the string breaks the comparison.
    row(
        "Diode keeps its blank", [](clsQTV5710& m) { m.setDiode(5); }, ":CONF:DIOD ");
    // Continuity() returns a bool, which is checked inside the lambda. That works because
    // MeterCall returns void: a failing QVERIFY leaves its function with a plain return.
    row(
        "Continuity", [](clsQTV5710& m) { QVERIFY(m.Continuity()); }, ":CONF:CONT");
    row(
        "Auto on", [](clsQTV5710& m) { m.setAuto(true); }, ":CONF:AUTO 1");
    row(
        "Auto off", [](clsQTV5710& m) { m.setAuto(false); }, ":CONF:AUTO 0");
    // This command and PRES below are expected without the leading colon that the other
    // configuration commands carry. The comparison is byte for byte, so adding one for uniformity
    // fails the row.
    row(
        "SFR without colon", [](clsQTV5710& m) { m.SFR(); }, "CONF:SFR");
    row(
        "PreSet", [](clsQTV5710& m) { m.PreSet(); }, "PRES");
    // The limit state is spelled LIMI while the limit values below use LIM. Both spellings are
    // what the driver must send.
    row(
        "LimitState on", [](clsQTV5710& m) { m.setLimitState(true); }, ":CALC:LIMI:STAT 1");
    row(
        "LimitLower", [](clsQTV5710& m) { m.setLimitLower(-1.25); }, ":CALC:LIM:LOW -1.25");
    // A general-purpose number format would turn 0.00001 into "1e-05"; the command has to carry
    // plain decimal digits.
    row(
        "LimitUPPER tiny, no exponent", [](clsQTV5710& m) { m.setLimitUPPER(0.00001); },
        ":CALC:LIM:UPP 0.00001");
    row(
        "MaxMode", [](clsQTV5710& m) { m.setMaxMode(true); }, ":CALC:MAX 1");
    row(
        "MinMode off", [](clsQTV5710& m) { m.setMinMode(false); }, ":CALC:MIN 0");
    row(
        "RelState", [](clsQTV5710& m) { m.setRelState(true); }, ":CALC:REL:STAT 1");
    row(
        "RelData", [](clsQTV5710& m) { m.setRelData(12.5); }, ":CALC:REL:DAT 12.5");
    row(
        "SDBMState off", [](clsQTV5710& m) { m.setSDBMState(false); }, ":CALC:SDBM:STAT 0");
    row(
        "SDBMRef", [](clsQTV5710& m) { m.setSDBMRef(600); }, ":CALC:SDBM:REF 600");
    row(
        "Hold", [](clsQTV5710& m) { m.setHold(true); }, ":CALC:HOLD 1");
    // Auto hold shares the ":CALC:HOLD" command with setHold(), which sends 1 for on. Passing
    // false here still sends 2, so this call cannot be used to switch the hold off.
    row(
        "AutoHold ignores argument", [](clsQTV5710& m) { m.setAutoHold(false); }, ":CALC:HOLD 2");
    row(
        "OPC write reads nothing", [](clsQTV5710& m) { m.setOperationComplete(false); }, "*OPC");
    row(
        "ESE with its mask", [](clsQTV5710& m) { m.setStandardEventStatusReg(32); }, "*ESE 32");
}

void tst_clsQTV5710::configurationCommands()
{
    QFETCH(MeterCall, call);
    QFETCH(QByteArray, command);
    QFETCH(bool, readBack);
    Rig rig;
    rig.connectGpib();
    // Queued on every row, but consumed only where a read-back takes place. A driver that read
    // after a plain command would find this reply and be caught by the read count further down,
    // not by a time-out.
    rig.gpib.reply("DCV\n");

    call(rig.meter);

    QByteArrayList expected{command};
    if (readBack)
        expected << ":CONF:FUNC?";
    QCOMPARE(rig.gpib.writes, expected);
    QCOMPARE(rig.gpib.calls.count(QStringLiteral("read")), readBack ? 1 : 0);
    // The scripted reply is DCV even on the current rows, so the unit is V after ":CONF:CURR:DC
    // 0.5" as well. This pins down that the units come from what the meter reports, not from the
    // command just sent.
    if (readBack)
        QCOMPARE(rig.meter.sUnitPrimary, QStringLiteral("V"));
}

// Rows map the number in the reply to a mode name and to the eight binary digits stored in sMode.
// When two bits are set, the higher one names the mode: 3 is 1 + 2 and gives MAX, 68 is 64 + 4 and
// gives COMP, while the digits still show both bits.
void tst_clsQTV5710::mathMode_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("bits");
    QTest::newRow("none") << QByteArray("0\n") << ""
                          << "00000000";
    QTest::newRow("MIN") << QByteArray("1\n") << "MIN"
                         << "00000001";
    QTest::newRow("MIN+MAX gives MAX") << QByteArray("3\n") << "MAX"
                                       << "00000011";
    QTest::newRow("HOLD") << QByteArray("4\n") << "HOLD"
                          << "00000100";
    QTest::newRow("AUTOHOLD") << QByteArray("8\n") << "AUTOHOLD"
                              << "00001000";
    QTest::newRow("dBm") << QByteArray("16\n") << "dBm"
                         << "00010000";
    QTest::newRow("REL") << QByteArray("32\n") << "REL"
                         << "00100000";
    QTest::newRow("COMP") << QByteArray("64\n") << "COMP"
                          << "01000000";
    QTest::newRow("COMP over HOLD") << QByteArray("68\n") << "COMP"
                                    << "01000100";
    // 128 sets only the top digit. It is kept in sMode, but no mode name belongs to it, so the
    // name stays empty.
    QTest::newRow("bit 7 ignored") << QByteArray("128\n") << ""
                                   << "10000000";
    // Halves round to the even neighbour: 2.5 becomes 2, which is MAX, and the 3.5 of the next row
    // becomes 4, which is HOLD. Plain rounding upwards would make 2.5 a 3, and the digits would
    // show 00000011.
    QTest::newRow("half to even down") << QByteArray("2.5\n") << "MAX"
                                       << "00000010";
    QTest::newRow("half to even up") << QByteArray("3.5\n") << "HOLD"
                                     << "00000100";
    // 40000 does not fit a signed 16-bit number, whose top is 32767. Such a reply gives the text
    // "False" and leaves sMode as it was.
    QTest::newRow("too big") << QByteArray("40000\n") << "False"
                             << "keep";
    // A time-out is treated differently from a number that is too big: it counts as 0, so the name
    // is empty and sMode is overwritten with zeros.
    QTest::newRow("failed read") << QByteArray() << ""
                                 << "00000000";
}

void tst_clsQTV5710::mathMode()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, mode);
    QFETCH(QString, bits);
    Rig rig;
    rig.connectGpib();
    // A marker that is no binary text, so the row for the oversized number can show that the field
    // was not written.
    rig.meter.sMode = QStringLiteral("keep");
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);
    QCOMPARE(rig.meter.Mode(), mode);
    QCOMPARE(rig.gpib.writes, QByteArrayList{":CONF:MOD?"});
    QCOMPARE(rig.meter.sMode, bits);
}

// Positive values give their binary digits without leading zeros, and 0 gives a single "0". The
// registers and the mode show fixed widths instead, so padding is not this function's task.
void tst_clsQTV5710::toBinaryString_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("digits");
    QTest::newRow("0") << 0 << "0";
    QTest::newRow("1") << 1 << "1";
    QTest::newRow("2") << 2 << "10";
    QTest::newRow("5") << 5 << "101";
    QTest::newRow("255") << 255 << "11111111";
    QTest::newRow("4096") << 4096 << "1000000000000";
    QTest::newRow("32767") << 32767 << "111111111111111";
    // For negative values only the lowest digit comes out, not the two's complement pattern: -1
    // gives "1", while -2 and -32768 are even and give "0".
    QTest::newRow("-1 last digit only") << -1 << "1";
    QTest::newRow("-2 last digit only") << -2 << "0";
    QTest::newRow("-32768") << -32768 << "0";
}

void tst_clsQTV5710::toBinaryString()
{
    QFETCH(int, value);
    QFETCH(QString, digits);
    // The column is an int because that is easy to store in a table; the cast narrows it to the
    // parameter's 16 bits. Row values must stay between -32768 and 32767, or the cast would change
    // them before the call.
    QCOMPARE(ModQTV5170::ToBinaryString(std::int16_t(value)), digits);
}

// Ties each bit number to the property that must report it, with the query that fetches the
// register. The property name serves as row name and as the key by which the test finds the
// matching getter, so it has to be spelled exactly as in the test's own list.
void tst_clsQTV5710::registerBits_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("bit");
    QTest::addColumn<QString>("property");
    auto row = [](const char* command, int bit, const char* property) {
        QTest::newRow(property) << QByteArray(command) << bit << QString::fromLatin1(property);
    };
    // The QCond rows mix the condition and the event query on purpose of coverage: both replies
    // are decoded into the same set of properties.
    row("STAT:QUES:COND?", 12, "QCondLimitTestFailHi");
    row("STAT:QUES:COND?", 11, "QCondLimitTestFailLo");
    row("STAT:QUES:EVEN?", 10, "QCondCapacitanceOverload");
    row("STAT:QUES:COND?", 9, "QCondOhmOverload");
    row("STAT:QUES:COND?", 5, "QCondFrequencyNullSense");
    row("STAT:QUES:EVEN?", 1, "QCondCurrentOverload");
    row("STAT:QUES:COND?", 0, "QCondVoltageOverload");
    row("*STB?", 7, "SBR_OPER");
    row("*STB?", 6, "SBR_RQS_MSS");
    row("*STB?", 5, "SBR_ESB");
    row("*STB?", 4, "SBR_MAV");
    row("*STB?", 3, "SBR_QUES");
    row("*STB?", 2, "SBR_E_E");
    // SESR_PON() has no row among these. connectStep() covers it, because there it follows whether
    // a meter has answered.
    row("*SRE?", 6, "SESR_URQ");
    row("*SRE?", 5, "SESR_CME");
    row("*SRE?", 4, "SESR_EXE");
    row("*SRE?", 3, "SESR_DDE");
    row("*SRE?", 2, "SESR_QYE");
    row("*SRE?", 0, "SESR_OPC");
}

void tst_clsQTV5710::registerBits()
{
    QFETCH(QByteArray, command);
    QFETCH(int, bit);
    QFETCH(QString, property);
    // Pairs every property name with its getter. A new property needs an entry here and a row in
    // the table. With a row only, nothing would check that the getter returns true; with an entry
    // only, it would merely be checked to stay false.
    static const QList<std::pair<QString, BitProperty>> all = {
        {"QCondLimitTestFailHi", &clsQTV5710::QCondLimitTestFailHi},
        {"QCondLimitTestFailLo", &clsQTV5710::QCondLimitTestFailLo},
        {"QCondCapacitanceOverload", &clsQTV5710::QCondCapacitanceOverload},
        {"QCondOhmOverload", &clsQTV5710::QCondOhmOverload},
        {"QCondFrequencyNullSense", &clsQTV5710::QCondFrequencyNullSense},
        {"QCondCurrentOverload", &clsQTV5710::QCondCurrentOverload},
        {"QCondVoltageOverload", &clsQTV5710::QCondVoltageOverload},
        {"SBR_OPER", &clsQTV5710::SBR_OPER},
        {"SBR_RQS_MSS", &clsQTV5710::SBR_RQS_MSS},
        {"SBR_ESB", &clsQTV5710::SBR_ESB},
        {"SBR_MAV", &clsQTV5710::SBR_MAV},
        {"SBR_QUES", &clsQTV5710::SBR_QUES},
        {"SBR_E_E", &clsQTV5710::SBR_E_E},
        {"SESR_URQ", &clsQTV5710::SESR_URQ},
        {"SESR_CME", &clsQTV5710::SESR_CME},
        {"SESR_EXE", &clsQTV5710::SESR_EXE},
        {"SESR_DDE", &clsQTV5710::SESR_DDE},
        {"SESR_QYE", &clsQTV5710::SESR_QYE},
        {"SESR_OPC", &clsQTV5710::SESR_OPC},
    };
    Rig rig;
    // The connection answered "*SRE?" with 0, so no SESR bit is set beforehand that could disturb
    // the check of the other registers.
    rig.connectGpib();
    // Exactly one bit is set in the reply: for bit 12 that is 1 << 12, so the meter answers
    // "4096".
    rig.gpib.reply(QByteArray::number(1 << bit) + '\n');
    std::int16_t value = 0;
    // Picks the getter that sends the row's query. The last branch takes whatever is left, so a
    // row with a new command would end up in QuestionEvent() and fail at the comparison of the
    // writes.
    if (command == "*STB?")
        value = rig.meter.StautsByteReg();
    else if (command == "*SRE?")
        value = rig.meter.StandardEventStatusReg();
    else if (command == "STAT:QUES:COND?")
        value = rig.meter.QuestionCondition();
    else
        value = rig.meter.QuestionEvent();
    QCOMPARE(rig.gpib.writes, QByteArrayList{command});
    QCOMPARE(int(value), 1 << bit);
    // Exactly the named property is set; the others (of every register) read no stray bit.
    for (const auto& [name, member] : all)
        QCOMPARE((rig.meter.*member)(), name == property);
}

// Rows give the returned number and the digits stored beside it: sixteen for the questionable
// register, eight for the status byte and the event status register. The two can differ, since the
// number may hold more than the text shows.
void tst_clsQTV5710::registerValues_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text"); // "keep": the field is left as it was
    QTest::newRow("limit hi") << QByteArray("STAT:QUES:COND?") << QByteArray("4096\n") << 4096
                              << "0001000000000000";
    // Halves go to the even neighbour: 4096.5 gives 4096 and the 16.5 of the next row gives 16.
    QTest::newRow("half to even down")
        << QByteArray("STAT:QUES:COND?") << QByteArray("4096.5\n") << 4096 << "0001000000000000";
    QTest::newRow("half to even up") << QByteArray("*STB?") << QByteArray("16.5\n") << 16 << "00010000";
    // 257 is 256 + 1. The method returns the full 257, but the stored text holds only the low
    // eight digits, so just the final 1 is left.
    QTest::newRow("status byte keeps 8 bits")
        << QByteArray("*STB?") << QByteArray("257\n") << 257 << "00000001";
    // The questionable register may use all sixteen bits. 32768 is therefore accepted, although
    // the signed 16-bit result then reads -32768; the stored digits show the top bit as set.
    QTest::newRow("top questionable bit")
        << QByteArray("STAT:QUES:EVEN?") << QByteArray("32768\n") << -32768 << "1000000000000000";
    // 70000 needs more than sixteen bits, so the result is 0 and the old text stays. The next row
    // shows a tighter bound for "*SRE?": 40000 is refused there, although it would fit sixteen
    // unsigned bits.
    QTest::newRow("beyond 16 bits") << QByteArray("STAT:QUES:COND?") << QByteArray("70000\n") << 0 << "keep";
    QTest::newRow("event register too big") << QByteArray("*SRE?") << QByteArray("40000\n") << 0 << "keep";
    // The number comes back as -3, but the text follows the rule for negative values in
    // toBinaryString_data(): only the last digit, here 1, padded with zeros to eight places.
    QTest::newRow("negative: last digit") << QByteArray("*SRE?") << QByteArray("-3\n") << -3 << "00000001";
    // A time-out writes zeros over the field, whereas an oversized number leaves it. Code that
    // reads the text alone cannot tell a failed read from an empty register.
    QTest::newRow("failed read: zeros") << QByteArray("*STB?") << QByteArray() << 0 << "00000000";
}

void tst_clsQTV5710::registerValues()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, value);
    QFETCH(QString, text);
    Rig rig;
    rig.connectGpib();
    // All three fields get the marker, although only the one that belongs to the row's query is
    // checked afterwards.
    rig.meter.sQuestContent = rig.meter.sSBRContent = rig.meter.sSESRContent = QStringLiteral("keep");
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);
    std::int16_t got = 0;
    QString* field = nullptr;
    if (command == "*STB?") {
        got = rig.meter.StautsByteReg();
        field = &rig.meter.sSBRContent;
    } else if (command == "*SRE?") {
        got = rig.meter.StandardEventStatusReg();
        field = &rig.meter.sSESRContent;
    } else if (command == "STAT:QUES:COND?") {
        got = rig.meter.QuestionCondition();
        field = &rig.meter.sQuestContent;
    } else {
        got = rig.meter.QuestionEvent();
        field = &rig.meter.sQuestContent;
    }
    QCOMPARE(int(got), value);
    QCOMPARE(*field, text);
}

// Crosses six state getters with twelve replies, which makes 72 rows. A reply is true when its
// number equals 1 or its text is ON; 11 is false although it begins with a 1, and the empty entry
// stands for a time-out and reads as false.
void tst_clsQTV5710::stateReads_data()
{
    QTest::addColumn<MeterCall>("call");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("expected");
    // Every state read shares the rule; the table walks the replies over a few of them.
    struct Member {
        const char* name;
        bool (clsQTV5710::*read)();
        const char* command;
    };
    static const Member members[] = {{"SDBMState", &clsQTV5710::SDBMState, ":CALC:SDBM:STAT?"},
                                     {"Hold", &clsQTV5710::Hold, ":CALC:HOLD?"},
                                     {"LimitState", &clsQTV5710::LimitState, ":CALC:LIMI:STAT?"},
                                     {"MaxMode", &clsQTV5710::MaxMode, ":CALC:MAX?"},
                                     {"MinMode", &clsQTV5710::MinMode, ":CALC:MIN?"},
                                     {"RelState", &clsQTV5710::RelState, ":CALC:REL:STAT?"}};
    // The reply's number counts, not its text: blanks, a sign or a decimal point change nothing.
    static const std::pair<const char*, bool> replies[] = {
        {"1\n", true},   {"1", true},     {"0\n", false},  {"1 \n", true}, {" 1\n", true},   {"+1\n", true},
        {"11\n", false}, {"1.0\n", true}, {"1\n\n", true}, {"ON\n", true}, {"OFF\n", false}, {"", false}};
    // The getter is copied into a local variable so that the lambda can capture it by value. Its
    // result leaves through the dynamic property "state" of the meter object, because a MeterCall
    // returns nothing. Line ends are escaped in the row name only, not in the reply that is sent.
    for (const Member& member : members) {
        for (const auto& [text, expected] : replies) {
            auto call = member.read;
            QTest::addRow("%s %s", member.name, QByteArray(text).replace('\n', "\\n").constData())
                << MeterCall([call](clsQTV5710& m) { m.setProperty("state", (m.*call)()); })
                << QByteArray(member.command) << QByteArray(text) << expected;
        }
    }
}

void tst_clsQTV5710::stateReads()
{
    QFETCH(MeterCall, call);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, expected);
    Rig rig;
    rig.connectGpib();
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);
    call(rig.meter);
    QCOMPARE(rig.gpib.writes, QByteArrayList{command});
    QCOMPARE(rig.meter.property("state").toBool(), expected);
}

// The number in the reply selects the word: 0 low, 1 pass, 2 high. Anything else, and a time-out,
// gives an empty string, so a caller has to treat empty as "no verdict" and not as a pass.
void tst_clsQTV5710::limitFail_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::newRow("0 low") << QByteArray("0\n") << "low";
    QTest::newRow("1 pass") << QByteArray("1\n") << "pass";
    QTest::newRow("2 high") << QByteArray("2\n") << "high";
    QTest::newRow("2 bare") << QByteArray("2") << "high";
    QTest::newRow("3 nothing") << QByteArray("3\n") << "";
    QTest::newRow("2 with blank") << QByteArray("2 \n") << "high";
    QTest::newRow("+2 signed") << QByteArray("+2\n") << "high";
    QTest::newRow("2.0 high") << QByteArray("2.0\n") << "high";
    QTest::newRow("failed") << QByteArray() << "";
}

void tst_clsQTV5710::limitFail()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    Rig rig;
    rig.connectGpib();
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);
    QCOMPARE(rig.meter.LimitFAIL(), result);
    QCOMPARE(rig.gpib.writes, QByteArrayList{":CALC:LIM:FAIL?"});
}

// Getters of different return types share one table by being compared as double; a bool counts as
// 1 or 0. An empty reply stands for a time-out again.
void tst_clsQTV5710::numericReads_data()
{
    QTest::addColumn<MeterCall>("call");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<double>("expected");
    auto row = [](const char* name, MeterCall call, const char* command, const char* reply, double expected) {
        QTest::newRow(name) << call << QByteArray(command) << QByteArray(reply) << expected;
    };
    // Builds a call from any getter whose result converts to double and leaves the result in the
    // dynamic property "value", which the test reads back. The member pointer is captured by
    // value, so it outlives this function.
    auto number = [](auto member) {
        return MeterCall([member](clsQTV5710& m) { m.setProperty("value", double((m.*member)())); });
    };
    row("LimitLower", number(&clsQTV5710::LimitLower), ":CALC:LIM:LOW?", "-1.5E+00\n", -1.5);
    row("LimitUPPER", number(&clsQTV5710::LimitUPPER), ":CALC:LIM:UPP?", "+2.25\n", 2.25);
    row("RelData", number(&clsQTV5710::RelData), ":CALC:REL:DAT?", "0.125\n", 0.125);
    // A failed read gives 0, the same as a genuine 0 from the meter. Only lastCommandFailed()
    // tells the two apart.
    row("RelData failed is 0", number(&clsQTV5710::RelData), ":CALC:REL:DAT?", "", 0);
    row("Range sets dRange", number(&clsQTV5710::Range), ":CONF:RANG?", "500\n", 500);
    row("SDBMRef", number(&clsQTV5710::SDBMRef), ":CALC:SDBM:REF?", "600\n", 600);
    // 600.5 goes to the even 600 and the 601.5 of the next row to the even 602. 99999 in the row
    // after that is beyond 16 bits and gives 0, not a wrapped number.
    row("SDBMRef half even down", number(&clsQTV5710::SDBMRef), ":CALC:SDBM:REF?", "600.5\n", 600);
    row("SDBMRef half even up", number(&clsQTV5710::SDBMRef), ":CALC:SDBM:REF?", "601.5\n", 602);
    row("SDBMRef beyond 16 bits", number(&clsQTV5710::SDBMRef), ":CALC:SDBM:REF?", "99999\n", 0);
    row("Auto 1", number(&clsQTV5710::Auto), ":CONF:AUTO?", "1\n", 1);
    row("Auto 1.0", number(&clsQTV5710::Auto), ":CONF:AUTO?", "1.0\n", 1);
    row("Auto 0", number(&clsQTV5710::Auto), ":CONF:AUTO?", "0\n", 0);
    row("SystemError none", number(&clsQTV5710::SystemError), "SYST:ERR?", "0\n", 0);
    row("SystemError queued", number(&clsQTV5710::SystemError), "SYST:ERR?", "-113,\"Undefined header\"\n",
        1);
    // A query that fails counts as an error, so the result is true without any text from the
    // meter. This is the opposite of the state reads, where a time-out gives false.
    row("SystemError failed", number(&clsQTV5710::SystemError), "SYST:ERR?", "", 1);
    row("OPC 0", number(&clsQTV5710::OperationComplete), "*OPC?", "0\n", 0);
    row("OPC 1", number(&clsQTV5710::OperationComplete), "*OPC?", "1\n", 1);
}

void tst_clsQTV5710::numericReads()
{
    QFETCH(MeterCall, call);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(double, expected);
    Rig rig;
    rig.connectGpib();
    if (reply.isEmpty())
        rig.gpib.timeOut();
    else
        rig.gpib.reply(reply);
    call(rig.meter);
    QCOMPARE(rig.gpib.writes, QByteArrayList{command});
    QCOMPARE(rig.meter.property("value").toDouble(), expected);
    // Range() also stores what it read in dRange, so the field and the return value must agree.
    if (command == ":CONF:RANG?")
        QCOMPARE(rig.meter.dRange, expected);
}

// Feeds raw chunks through RawLineIo, so the splitting of the byte stream into lines is tested
// along with the decoding. The last column says whether the command must count as failed, which
// separates a real 0 from the 0 that follows a missing reply.
void tst_clsQTV5710::replyForms_data()
{
    QTest::addColumn<MeterCall>("call");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("failed");
    // Turns any getter into a call that leaves its result as text. Since value is declared const,
    // decltype yields const types, and the comparisons must name const bool and const QString;
    // without the const every result would take the last branch, which does not compile for a
    // QString.
    auto shown = [](auto member) {
        return MeterCall([member](clsQTV5710& m) {
            const auto value = (m.*member)();
            if constexpr (std::is_same_v<decltype(value), const bool>)
                m.setProperty("result", value ? QStringLiteral("true") : QStringLiteral("false"));
            else if constexpr (std::is_same_v<decltype(value), const QString>)
                m.setProperty("result", value.trimmed());
            else
                m.setProperty("result", QString::number(double(value)));
        });
    };
    const MeterCall range = shown(&clsQTV5710::Range);
    const MeterCall hold = shown(&clsQTV5710::Hold);
    const MeterCall reading = shown(&clsQTV5710::ValueBoth);
    const MeterCall error = shown(&clsQTV5710::SystemError);
    const MeterCall opc = shown(&clsQTV5710::OperationComplete);
    const MeterCall fail = shown(&clsQTV5710::LimitFAIL);
    const MeterCall idn = shown(&clsQTV5710::IDN);
    auto row = [](const char* name, MeterCall call, QByteArrayList chunks, const QString& result,
                  bool failed = false) { QTest::newRow(name) << call << chunks << result << failed; };

    row("LF", range, {"50\n"}, "50");
    row("CR LF", range, {"50\r\n"}, "50");
    row("CR alone", range, {"50\r"}, "50");
    row("LF CR", range, {"50\n\r"}, "50");
    // Empty lines in front of the reply are passed over: the leading CR LF must not be taken for
    // the answer. If nothing but an empty line arrives, as in the next row, the command fails.
    row("empty line before it", range, {"\r\n50\r\n"}, "50");
    row("only an empty line is no reply", range, {"\r\n"}, "0", true);
    // At this level a line end is needed to complete a reply, so a bare "50" fails. The ScriptedIo
    // tables accept "1" without a line end because there the reply is handed over whole.
    row("no terminator is no reply", range, {"50"}, "0", true);
    row("no reply", range, {}, "0", true);
    row("blanks around", hold, {"  1 \t\r\n"}, "true");
    row("signed state", hold, {"+1\r\n"}, "true");
    row("signed zero state", hold, {"+0\r\n"}, "false");
    row("ON", hold, {"ON\n"}, "true");
    row("OFF", hold, {"OFF\n"}, "false");
    row("exponent", range, {"+5.00000000E+01\r\n"}, "50");
    row("negative exponent", shown(&clsQTV5710::LimitLower), {"-1.5E-03\n"}, "-0.0015");
    row("signed integer", shown(&clsQTV5710::SDBMRef), {"+600\r\n"}, "600");
    // Only the number in front of the comma decides: +0 means no error, whatever text follows, and
    // the -113 below means one.
    row("no error, standard form", error, {"+0,\"No error\"\r\n"}, "false");
    row("no error, bare", error, {"0\n"}, "false");
    row("queued error", error, {"-113,\"Undefined header\"\n"}, "true");
    row("complete +1", opc, {"+1\r\n"}, "true");
    row("not complete +0", opc, {"+0\r\n"}, "false");
    row("limit high +2", fail, {"+2\r\n"}, "high");
    // The bytes C2 B5 are the micro sign in UTF-8, while a lone B5 is not valid UTF-8 and stands
    // for the same sign in Latin-1. Both rows must end in the same character, U+00B5.
    row("unit in UTF-8", reading, {"1.234 \xC2\xB5V\n"}, QStringLiteral("1.234 \u00B5V"));
    row("unit in Latin-1", reading, {"1.234 \xB5V\n"}, QStringLiteral("1.234 \u00B5V"));
    row("ohm sign", reading, {"4.7 k\xCE\xA9\r\n"}, QStringLiteral("4.7 k\u03A9"));
    row("identity without commas", idn, {"QTV-5170 V1.0\r"}, "QTV-5170 V1.0");
    row("overload, SCPI form", reading, {"+9.90000000E+37\r\n"}, "+9.90000000E+37");
    row("overload OL", reading, {"OL\r\n"}, "OL");
    row("overload -OL", reading, {"-OL\n"}, "-OL");
    // A reply that is no number is asked for once more. Here the second answer, 50, counts and the
    // command succeeds; in the next row the second answer is text too, so the result is 0 and the
    // command failed.
    row("text for a number, retried", range, {"abc\n", "50\n"}, "50");
    row("text for a number twice", range, {"abc\n", "abc\n"}, "0", true);
}

void tst_clsQTV5710::replyForms()
{
    QFETCH(MeterCall, call);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QString, result);
    QFETCH(bool, failed);
    RawLineIo io;
    clsQTV5710 meter;
    meter.setIoObjects(&io, nullptr);
    // Only the register query finds an answer here. The meter is still expected to be Ready, so
    // the power-on check that follows may go unanswered.
    io.chunks = {"0\r\n"};
    meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(meter.Ready);
    // The row's chunks go in only after the connection step, which would otherwise use them up.
    io.chunks = chunks;
    call(meter);
    QCOMPARE(meter.lastCommandFailed(), failed);
    QCOMPARE(meter.property("result").toString(), result);
}

// Each row performs a series of calls and lists the commands that would bring a meter back to that
// state, in the order in which they must be sent.
void tst_clsQTV5710::settingsToResend_data()
{
    QTest::addColumn<MeterCall>("calls");
    QTest::addColumn<QStringList>("resent");
    auto row = [](const char* name, MeterCall calls, const QStringList& resent) {
        QTest::newRow(name) << calls << resent;
    };
    row("nothing asked", [](clsQTV5710&) {}, {});
    row("function and range", [](clsQTV5710& m) { m.setVoltageAC(50); }, {":CONF:VOLT:AC 50"});
    row("the last function counts",
        [](clsQTV5710& m) {
            m.setVoltageAC(50);
            m.setResitance(500);
        },
        {":CONF:RES 500"});
    row("math after the function, in order",
        [](clsQTV5710& m) {
            m.setVoltageDC(5);
            m.setLimitLower(1);
            m.setLimitUPPER(2);
            m.setLimitState(true);
            m.setRelState(true);
        },
        {":CONF:VOLT:DC 5", ":CALC:LIM:LOW 1", ":CALC:LIM:UPP 2", ":CALC:LIMI:STAT 1", ":CALC:REL:STAT 1"});
    // The first upper limit, 2, is dropped when 3 is set, and the new command takes its place
    // after the function: the list holds ":CONF:VOLT:DC 5" and then ":CALC:LIM:UPP 3". Replacing
    // the entry where it stood would leave the limit in front of the function.
    row("a setting changed again moves to the end",
        [](clsQTV5710& m) {
            m.setLimitUPPER(2);
            m.setVoltageDC(5);
            m.setLimitUPPER(3);
        },
        {":CONF:VOLT:DC 5", ":CALC:LIM:UPP 3"});
    // The three share one slot, so setMaxMode() pushes out the earlier hold. Resending both would
    // switch on a mode that the later call had replaced.
    row("hold, maximum and minimum are one mode",
        [](clsQTV5710& m) {
            m.setVoltageDC(5);
            m.setHold(true);
            m.setMaxMode(true);
        },
        {":CONF:VOLT:DC 5", ":CALC:MAX 1"});
    // Choosing a function discards more than the previous function: the SFR and the minimum mode
    // set before it go too, which leaves the one new command.
    row("a new function ends the capture and the frequency display",
        [](clsQTV5710& m) {
            m.setVoltageAC(5);
            m.SFR();
            m.setMinMode(true);
            m.setVoltageAC(50);
        },
        {":CONF:VOLT:AC 50"});
    // PreSet() empties the list and does not enter it itself, so resending after a preset sends no
    // settings.
    row("a preset forgets everything",
        [](clsQTV5710& m) {
            m.setVoltageAC(50);
            m.setHold(true);
            m.PreSet();
        },
        {});
    row("queries are no settings",
        [](clsQTV5710& m) {
            m.setVoltageDC(5);
            m.Hold();
            m.IDN();
        },
        {":CONF:VOLT:DC 5"});
}

void tst_clsQTV5710::settingsToResend()
{
    QFETCH(MeterCall, calls);
    QFETCH(QStringList, resent);
    Rig rig;
    rig.connectGpib();
    // No replies are scripted, so the read-backs after voltage commands and the queries in the
    // last row get no answer. The settings must be remembered all the same.
    calls(rig.meter);
    QCOMPARE(rig.meter.settingsToResend(), resent);
    // Sent again as they stand, and sending them again does not change what would be resent.
    rig.gpib.writes.clear();
    // The writes are only searched for each command, so other traffic in between is allowed here.
    // The order is pinned by the list, which must come out unchanged after the resend.
    rig.meter.resendSettings();
    for (const QString& command : resent)
        QVERIFY2(rig.gpib.writes.contains(command.toLatin1()), qPrintable(command));
    QCOMPARE(rig.meter.settingsToResend(), resent);
}

// The last column says whether the reply must be refused. What counts as acceptable depends on the
// query: "D#V" passes as a function code, while "1$" does not pass as a register value.
void tst_clsQTV5710::garbledRepliesFail_data()
{
    QTest::addColumn<MeterCall>("call");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("garbled");
    auto func = MeterCall([](clsQTV5710& m) { m.Func(); });
    auto reading = MeterCall([](clsQTV5710& m) { m.ValueBoth(); });
    auto reg = MeterCall([](clsQTV5710& m) { m.StautsByteReg(); });
    auto error = MeterCall([](clsQTV5710& m) { m.SystemError(); });
    QTest::newRow("reading") << reading << QByteArray("+1.2345E+00\n") << false;
    QTest::newRow("dual reading") << reading << QByteArray("1.000E+00,+2.5E-01\n") << false;
    QTest::newRow("overload") << reading << QByteArray("+9.9E+37\n") << false;
    QTest::newRow("reading junk") << reading << QByteArray("#1@2!4%+0\n") << true;
    // A reading has one part or two; a third part makes the whole reply unusable, even though each
    // part is a number.
    QTest::newRow("reading three parts") << reading << QByteArray("1,2,3\n") << true;
    QTest::newRow("register junk") << reg << QByteArray("1$\n") << true;
    QTest::newRow("code") << func << QByteArray("Hz+ACV\n") << false;
    // A code the driver does not know is shown as it came, whatever its characters.
    QTest::newRow("code unknown") << func << QByteArray("D#V\n") << false;
    QTest::newRow("error text") << error << QByteArray("-113,\"Undefined header\"\n") << false;
    // The text after the comma may hold anything, but the number that leads the reply has to be
    // readable.
    QTest::newRow("error junk") << error << QByteArray("#1@3\n") << true;
}

void tst_clsQTV5710::garbledRepliesFail()
{
    QFETCH(MeterCall, call);
    QFETCH(QByteArray, reply);
    QFETCH(bool, garbled);
    Rig rig;
    rig.connectGpib();
    // A garbled reply is asked for once more; garbled again, the command failed.
    rig.gpib.reply(reply);
    // For an acceptable reply this second copy is never read, and the single write counted below
    // proves that the driver did not ask again.
    rig.gpib.reply(reply);
    call(rig.meter);
    QCOMPARE(rig.meter.lastCommandFailed(), garbled);
    QCOMPARE(rig.gpib.writes.size(), garbled ? 2 : 1);
    QCOMPARE(rig.meter.ExecLog.contains(QStringLiteral("Execute Err Stop: [")), garbled);
    if (garbled) {
        QVERIFY(rig.meter.lastError().startsWith(QStringLiteral("Garbled reply")));
        // Nothing of the garbled text is kept: the reply is empty.
        rig.meter.Ready = false;
        // With Ready off, IDN() sends nothing and returns the reply kept from before, which makes
        // it a window on the stored text.
        QCOMPARE(rig.meter.IDN(), QString());
    }
}

void tst_clsQTV5710::dualAndSingleReadings()
{
    Rig rig;
    rig.connectGpib();

    // Dual: the secondary comes first; one query.
    rig.gpib.reply(" 1.000E+00 ,+2.5E-01\n");
    // The part behind the comma is returned as it came, line end included, while the secondary
    // part loses its surrounding blanks.
    QCOMPARE(rig.meter.ValuePrimary(), QStringLiteral("+2.5E-01\n"));
    QCOMPARE(rig.gpib.writes, QByteArrayList{":READ?"});
    QVERIFY(!rig.meter.lastReadingFailed());
    QCOMPARE(rig.meter.ValueSecond(), QStringLiteral("1.000E+00"));
    // Asked a second time to show that fetching the secondary reading does not use it up.
    QCOMPARE(rig.meter.ValueSecond(), QStringLiteral("1.000E+00"));

    // Single: a second query, and no secondary, asked once or twice.
    rig.gpib.writes.clear();
    // Without a comma in the reply to ":READ?" the driver asks ":VALUE?" as well, and the second
    // answer is the one returned: 1.2346, not 1.2345. The secondary value from the dual reading
    // before must be gone afterwards.
    rig.gpib.reply("+1.2345E+00\n");
    rig.gpib.reply("+1.2346E+00\n");
    QCOMPARE(rig.meter.ValuePrimary(), QStringLiteral("+1.2346E+00\n"));
    QCOMPARE(rig.gpib.writes, (QByteArrayList{":READ?", ":VALUE?"}));
    QVERIFY(!rig.meter.lastReadingFailed());
    QCOMPARE(rig.meter.ValueSecond(), QString());
    QCOMPARE(rig.meter.ValueSecond(), QString());

    // ValueBoth gives the reply as read.
    rig.gpib.reply("1.0,2.0\n");
    QCOMPARE(rig.meter.ValueBoth(), QStringLiteral("1.0,2.0\n"));
}

void tst_clsQTV5710::failedReadingCostsNoSecondQuery()
{
    Rig rig;
    rig.connectGpib();
    rig.gpib.reply("1.0,2.0\n");
    rig.meter.ValuePrimary(); // leaves a secondary reading behind
    rig.gpib.writes.clear();

    // The time-out hits ":READ?" itself, so the driver must not go on to ":VALUE?", which would
    // cost a second wait for a meter that is not answering.
    rig.gpib.timeOut();
    QCOMPARE(rig.meter.ValuePrimary(), QString());
    QCOMPARE(rig.gpib.writes, QByteArrayList{":READ?"});
    QVERIFY(rig.meter.lastReadingFailed());
    QVERIFY(rig.meter.lastCommandFailed());
    QCOMPARE(rig.meter.ValueSecond(), QString()); // no stale secondary

    // A ":VALUE?" that fails fails the reading too.
    rig.gpib.writes.clear();
    // The first query succeeds with a single value and only the second one times out. The result
    // is empty: the 1.0 already received must not be offered as a fallback.
    rig.gpib.reply("+1.0\n");
    rig.gpib.timeOut();
    QCOMPARE(rig.meter.ValuePrimary(), QString());
    QCOMPARE(rig.gpib.writes, (QByteArrayList{":READ?", ":VALUE?"}));
    QVERIFY(rig.meter.lastReadingFailed());

    // The next good reading clears the flags.
    rig.gpib.reply("0.5,+3.0\n");
    QCOMPARE(rig.meter.ValuePrimary(), QStringLiteral("+3.0\n"));
    QVERIFY(!rig.meter.lastReadingFailed());
    QVERIFY(!rig.meter.lastCommandFailed());
}

void tst_clsQTV5710::skippedReadingIsFailed()
{
    Rig rig;
    rig.connectGpib();
    rig.gpib.reply("0.5,+3.0\n");
    rig.meter.ValuePrimary();
    QVERIFY(!rig.meter.lastReadingFailed());
    // Ready is a public field, so the test can switch the driver off without closing the link. The
    // reply of the last reading is still stored at this point.
    rig.meter.Ready = false;
    rig.gpib.writes.clear();
    // The old reply would be parsed again; it must not pass for a new reading.
    QCOMPARE(rig.meter.ValuePrimary(), QStringLiteral("+3.0\n"));
    QVERIFY(rig.gpib.writes.isEmpty());
    QVERIFY(rig.meter.lastReadingFailed());
    QVERIFY(!rig.meter.lastCommandFailed()); // skipping is not a failure of the link
}

void tst_clsQTV5710::logLines()
{
    Rig rig;
    rig.connectGpib();
    // From here each scripted read moves the manual clock forward by secondsPerRead, so the
    // durations in the log are exact and the test does not wait.
    rig.gpib.clock = &rig.clock;
    rig.gpib.secondsPerRead = 0.25;

    rig.gpib.reply("ZR Tolvar,QTV-5170,1,1.0\n");
    rig.meter.IDN();
    rig.meter.setHold(true); // no read: no time passes
    rig.gpib.secondsPerRead = 1.0;
    rig.gpib.timeOut();
    rig.meter.ValueBoth();
    // The IDN read takes 0.25 s, yet its stop stamp is still 10:00:00, since stamps show whole
    // seconds. The failed read starts at 0.25 s and ends at 1.25 s, which prints 10:00:01 and a
    // total of 1. An error line carries the reason behind the total. The log is compared as one
    // string, so a blank or a CR LF more or less fails it.
    QCOMPARE(rig.meter.ExecLog, QStringLiteral("Execute Start: [*IDN?]10:00:00\r\n"
                                               "Execute Stop: [*IDN?]10:00:00 Total Time:0.25\r\n"
                                               "Execute Start: [:CALC:HOLD 1]10:00:00\r\n"
                                               "Execute Stop: [:CALC:HOLD 1]10:00:00 Total Time:0\r\n"
                                               "Execute Start: [:READ?]10:00:00\r\n"
                                               "Execute Err Stop: [:READ?]10:00:01 Total Time:1 "
                                               "Time-out: no reply within 1000 ms\r\n"));
}

void tst_clsQTV5710::skippedWhileNotReadyKeepsReply()
{
    Rig rig;
    rig.connectGpib();
    rig.gpib.reply("ZR Tolvar,QTV-5170,1,1.0\n");
    QCOMPARE(rig.meter.IDN(), QStringLiteral("ZR Tolvar,QTV-5170,1,1.0\n"));
    rig.meter.Ready = false;
    rig.meter.ExecLog.clear();
    rig.gpib.writes.clear();

    QCOMPARE(rig.meter.IDN(), QStringLiteral("ZR Tolvar,QTV-5170,1,1.0\n"));
    QVERIFY(rig.gpib.writes.isEmpty());
    // A skipped command leaves a stop line without a start line. This is how the log tells it from
    // one that was sent.
    QCOMPARE(rig.meter.ExecLog, QStringLiteral("Execute Stop: [*IDN?]10:00:00 Total Time:0\r\n"));
}

void tst_clsQTV5710::skippedWhileBusy()
{
    Rig rig;
    rig.connectGpib();
    // A timer tick handled while the reply is awaited asks for a reading of its own.
    QString inner;
    rig.gpib.duringRead = [&] {
        rig.gpib.duringRead = nullptr;
        // The flag must be up while the outer command waits for its reply; it is what makes the
        // nested call below return without sending.
        QVERIFY(rig.meter.bExecuting);
        inner = rig.meter.ValueBoth();
    };
    rig.gpib.reply("ZR Tolvar,QTV-5170,1,1.0\n");
    QCOMPARE(rig.meter.IDN(), QStringLiteral("ZR Tolvar,QTV-5170,1,1.0\n"));
    QVERIFY(!rig.meter.bExecuting);
    QCOMPARE(rig.gpib.writes, QByteArrayList{"*IDN?"});
    // The nested ":READ?" leaves only a stop line, placed between the start and the stop of the
    // outer command. It must not appear among the writes, and it must not clear the outer
    // command's reply.
    QCOMPARE(rig.meter.ExecLog, QStringLiteral("Execute Start: [*IDN?]10:00:00\r\n"
                                               "Execute Stop: [:READ?]10:00:00 Total Time:0\r\n"
                                               "Execute Stop: [*IDN?]10:00:00 Total Time:0\r\n"));
}

void tst_clsQTV5710::timeOutClearsDeviceAndQueriesFlushFirst()
{
    Rig rig;
    rig.connectGpib();
    rig.meter.setOperationComplete();
    // One query times out and the next is answered. Stale input is discarded before each query,
    // and the device is cleared only after the time-out, so the second query starts from a clean
    // link.
    rig.gpib.timeOut();
    rig.meter.OperationComplete();
    rig.gpib.reply("1\n");
    QVERIFY(rig.meter.OperationComplete());
    QCOMPARE(rig.gpib.calls, (QStringList{"write",                             // *OPC: no flush, no read
                                          "discard", "write", "read", "clear", // *OPC? timed out
                                          "discard", "write", "read"}));       // *OPC? answered
}

// First the meter reports the function, which fixes the unit, then it sends a reading with a unit
// of its own. Rows that fit give the value after conversion: 470 ohm under kohm is 0.47, 1.2 Mohm
// is 1200, and 0.0125 A under mA is 12.5.
void tst_clsQTV5710::readingUnits_data()
{
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<double>("value"); // in the function's unit
    QTest::newRow("mV as V") << QByteArray("DCV") << QByteArray("1.2345 mV") << true << 0.0012345;
    QTest::newRow("uV in UTF-8") << QByteArray("DCV") << QByteArray("1.2345 \xC2\xB5V") << true << 1.2345e-6;
    QTest::newRow("uV in Latin-1") << QByteArray("DCV") << QByteArray("1.2345 \xB5V") << true << 1.2345e-6;
    QTest::newRow("uV in ASCII, no blank") << QByteArray("DCV") << QByteArray("-12.5uV") << true << -12.5e-6;
    QTest::newRow("V as V") << QByteArray("DCV") << QByteArray("+1.5E+00 V") << true << 1.5;
    QTest::newRow("kOhm in UTF-8") << QByteArray("OHM") << QByteArray("4.7 k\xCE\xA9") << true << 4.7;
    QTest::newRow("ohm as kohm") << QByteArray("OHM") << QByteArray("470 OHM") << true << 0.47;
    QTest::newRow("MOhm as kohm") << QByteArray("OHM") << QByteArray("1.2 M\xCE\xA9") << true << 1200.0;
    QTest::newRow("nF") << QByteArray("CAPACITANCE") << QByteArray("100 nF") << true << 100.0;
    QTest::newRow("uF as nF") << QByteArray("CAPACITANCE") << QByteArray("0.1 uF") << true << 100.0;
    QTest::newRow("A as mA") << QByteArray("DCA") << QByteArray("0.0125 A") << true << 12.5;
    // The overload value is not scaled by the prefix: it stays 9.9e37 and does not become 9.9e34
    // for "mV".
    QTest::newRow("overload with unit") << QByteArray("DCV") << QByteArray("OL mV") << true << 9.9e37;
    QTest::newRow("kOhm under volts") << QByteArray("DCV") << QByteArray("4.7 k\xCE\xA9") << false << 0.0;
    QTest::newRow("volts under milliamperes") << QByteArray("DCA") << QByteArray("1.5 V") << false << 0.0;
    QTest::newRow("farads under kohm") << QByteArray("OHM") << QByteArray("100 nF") << false << 0.0;
    // A level in dBm is refused under volts as well; it is not converted.
    QTest::newRow("dBm under volts") << QByteArray("DCV") << QByteArray("49.4 dBm") << false << 0.0;
}

// A reading is stored in the function's unit, whatever prefix the meter put on it; a unit of
// another quantity is asked again, then refused, never stored off by a factor.
void tst_clsQTV5710::readingUnits()
{
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, reply);
    QFETCH(bool, fits);
    QFETCH(double, value);
    Rig rig;
    rig.connectGpib();
    // Func() has to run before the reading, because the unit it stores is the one the reading is
    // measured against.
    rig.gpib.reply(function + '\n');
    rig.meter.Func();
    rig.gpib.reply(reply + '\n'); // ":READ?", or its second ask
    rig.gpib.reply(reply + '\n'); // ":VALUE?", or the second ask
    const QString text = rig.meter.ValuePrimary();
    QCOMPARE(rig.meter.lastReadingFailed(), !fits);
    if (fits) {
        // QCOMPARE compares doubles with a small relative tolerance, which the conversion needs:
        // 1.2345 scaled by a millionth need not match the literal to the last bit.
        QCOMPARE(TextRules::numericValue(text), value);
        return;
    }
    QVERIFY2(rig.meter.lastError().contains(QStringLiteral("does not fit")),
             qPrintable(rig.meter.lastError()));
    QVERIFY(rig.meter.ExecLog.contains(QStringLiteral("Execute Retry: [:READ?]")));
    // Asked twice, and no ":VALUE?" after a reading that never came.
    QCOMPARE(rig.gpib.written.mid(rig.gpib.written.size() - 3),
             (QStringList{":CONF:FUNC?", ":READ?", ":READ?"}));
}

void tst_clsQTV5710::serialAddsCarriageReturn()
{
    Rig rig;
    // Two replies for the connection's own queries, this time on the serial object. Setting the
    // voltage later needs a third, since it reads the function back.
    rig.serial.reply("0\n");
    rig.serial.reply("0\n");
    rig.meter.setConnectMethod(QStringLiteral("RS232"));
    QVERIFY(rig.meter.Ready);
    rig.serial.reply("DCV\n");
    rig.meter.setVoltageDC(5);
    QCOMPARE(rig.serial.writes, (QByteArrayList{"*SRE?\r", "*ESR?\r", ":CONF:VOLT:DC 5\r", ":CONF:FUNC?\r"}));
    QVERIFY(rig.gpib.writes.isEmpty());
    // The log shows the command as given, without the carriage return.
    QVERIFY(rig.meter.ExecLog.contains(QStringLiteral("[:CONF:VOLT:DC 5]")));
    QVERIFY(!rig.meter.ExecLog.contains(u'\r' + QStringLiteral("]")));
}

// Goes through the stages on one driver in turn: the device does not open, it opens but stays
// silent, the meter answers, and finally an unknown method is asked for. Each stage starts from
// what the one before left behind, so their order matters.
void tst_clsQTV5710::connectStep()
{
    Rig rig;
    QVERIFY(!rig.meter.SESR_PON()); // no meter reached yet

    // The device cannot be opened: not ready, the reason kept, nothing sent.
    rig.gpib.configureResult = IoResult::failed(QStringLiteral("Cannot open /dev/ttyUSB0: no such device"));
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(!rig.meter.Ready);
    QVERIFY(!rig.meter.SESR_PON());
    QCOMPARE(rig.meter.connectError(), QStringLiteral("Cannot open /dev/ttyUSB0: no such device"));
    QVERIFY(rig.gpib.writes.isEmpty());
    QCOMPARE(rig.meter.connectMethod(), QStringLiteral("GPIB"));

    // Opened, but no meter answers the register query: not ready either.
    rig.gpib.configureResult = IoResult::success();
    // After the silent register query the step stops: only "*SRE?" may be written, and the "*ESR?"
    // check must not follow.
    rig.gpib.timeOut();
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QCOMPARE(rig.gpib.writes, QByteArrayList{"*SRE?"});
    QVERIFY(!rig.meter.Ready);
    QVERIFY(!rig.meter.SESR_PON());
    QVERIFY(rig.meter.connectError().startsWith(QStringLiteral("Time-out")));

    // The meter answers: ready and live.
    rig.gpib.reply("32\n");
    rig.meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(rig.meter.Ready);
    QVERIFY(rig.meter.SESR_PON());
    QVERIFY(rig.meter.SESR_CME());
    QVERIFY(rig.meter.connectError().isEmpty());

    // Any other text configures nothing and keeps the chosen link, which still carries the query.
    rig.gpib.calls.clear();
    rig.gpib.writes.clear();
    rig.gpib.reply("0\n");
    rig.gpib.reply("0\n");
    rig.meter.setConnectMethod(QStringLiteral("USB"));
    QCOMPARE(rig.meter.connectMethod(), QStringLiteral("GPIB"));
    QVERIFY(!rig.gpib.calls.contains(QStringLiteral("configure")));
    // The register query, then the power-on check.
    QCOMPARE(rig.gpib.writes, (QByteArrayList{"*SRE?", "*ESR?"}));
    QVERIFY(rig.meter.Ready);
}

void tst_clsQTV5710::sameBeforeAnyChoiceSendsNothing()
{
    Rig rig;
    // "SAME" means the link chosen before, and there is none yet. The log still gets a start and a
    // stop line without an error, so the log alone does not prove that a meter was reached; Ready
    // does.
    rig.meter.setConnectMethod(QStringLiteral("SAME"));
    QVERIFY(rig.meter.connectMethod().isEmpty());
    QVERIFY(rig.gpib.calls.isEmpty());
    QVERIFY(rig.serial.calls.isEmpty());
    // The register query is logged but goes nowhere, so no meter was reached.
    QCOMPARE(rig.meter.ExecLog, QStringLiteral("Execute Start: [*SRE?]10:00:00\r\n"
                                               "Execute Stop: [*SRE?]10:00:00 Total Time:0\r\n"));
    QVERIFY(!rig.meter.SESR_PON());
    QVERIFY(!rig.meter.Ready);
}

void tst_clsQTV5710::sameReconfiguresChosenLink()
{
    Rig rig;
    rig.serial.reply("0\n");
    rig.meter.setConnectMethod(QStringLiteral("RS232"));
    // Emptied so that the first recorded call below belongs to the second step. It must be
    // "configure": the link is set up anew, not merely queried again.
    rig.serial.calls.clear();
    rig.serial.reply("0\n");
    rig.meter.setConnectMethod(QStringLiteral("SAME"));
    QCOMPARE(rig.meter.connectMethod(), QStringLiteral("RS232"));
    QCOMPARE(rig.serial.calls.first(), QStringLiteral("configure"));
    QVERIFY(rig.gpib.calls.isEmpty());
    QVERIFY(rig.meter.Ready);
}

void tst_clsQTV5710::notifications()
{
    Rig rig;
    QStringList shown;
    rig.meter.showSystemError = [&](const QString& text) { shown << text; };

    // The driver is not connected here; handing it the I/O objects is enough for it to react to
    // their signals. The notification makes it read the waiting reply and keep it.
    rig.gpib.reply("late\n");
    Q_EMIT rig.gpib.notify();
    QCOMPARE(rig.meter.IDN(), QStringLiteral("late\n")); // not ready: IDN hands back sReply

    Q_EMIT rig.gpib.notify(); // nothing to read
    QCOMPARE(shown, QStringList{"SYSTEM ERROR :Time-out: no reply within 1000 ms"});

    // Placed in the script as a ready-made failure instead of a time-out, to show that the reason
    // reaches showSystemError behind the same prefix, from the serial link as from GPIB.
    rig.serial.replies.append(IoResult::failed(QStringLiteral("Serial port not open")));
    Q_EMIT rig.serial.notify();
    QCOMPARE(shown.last(), QStringLiteral("SYSTEM ERROR :Serial port not open"));

    // Raised by hand to stand for a command in progress. Arriving data must lower it and replace
    // the stored reply, so the "late" text from above is gone.
    rig.meter.bExecuting = true;
    Q_EMIT rig.serial.dataReceived(3, QByteArray("42\n"));
    QVERIFY(!rig.meter.bExecuting);
    QCOMPARE(rig.meter.IDN(), QStringLiteral("42\n"));
}

void tst_clsQTV5710::closeConnection()
{
    Rig rig;
    rig.connectGpib();
    // Closing has to reach the I/O object and also reset both signs of a live meter, Ready and
    // SESR_PON(); a leftover Ready would let the next command go out on a closed link.
    rig.meter.closeConnection();
    QVERIFY(rig.gpib.calls.contains(QStringLiteral("close")));
    QVERIFY(!rig.meter.Ready);
    QVERIFY(!rig.meter.SESR_PON());
}

// Provides main() with a core application only, so the tests run without a display. The moc
// include below is needed because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_clsQTV5710)
#include "tst_clsQTV5710.moc"
