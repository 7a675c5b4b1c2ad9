// The command console's logic against the in-process virtual meter: one command per line, and a
// command that changes what the meter measures never leaves the panel behind.
#include "core/CommandConsole.h"
#include "core/CoreContext.h"
#include "support/ScriptedIo.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A connected console on a scripted link, idle and measuring DC volts. The member order matters:
// io takes the clock's address and console refers to ctx, so each is built after what it uses and
// destroyed before it.
struct Rig {
    ManualClock clock;
    ScriptedIo io{&clock};
    CoreContext ctx;
    CommandConsole console{ctx};

    Rig()
    {
        ctx.Meter.setIoObjects(&io, nullptr);
        ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        ctx.Meter.setVoltageDC(0);
        // Connecting and choosing DC volts have already written commands. With those forgotten, an
        // empty list in a test means that the console sent nothing.
        io.written.clear();
    }
};

} // namespace

class tst_CommandConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlBytesAreRefused_data();
    void controlBytesAreRefused();
    void functionChangeDuringRunRefused_data();
    void functionChangeDuringRunRefused();
    void functionChangeWhenIdleIsReadBack();
};

// Each row pairs the raw line with the form the console must show, where a control byte becomes
// visible text: the single byte 0x1B turns into the four characters \x1B.
void tst_CommandConsole::controlBytesAreRefused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("line feed") << QStringLiteral("*IDN?\n:CONF:VOLT:AC")
                               << QStringLiteral("*IDN?\\n:CONF:VOLT:AC");
    QTest::newRow("carriage return") << QStringLiteral("*IDN?\r:CONF:VOLT:AC")
                                     << QStringLiteral("*IDN?\\r:CONF:VOLT:AC");
    // No line end here, so the rule has to cover other control bytes too. The hex escape stops at
    // "[", which is not a hex digit.
    QTest::newRow("escape") << QStringLiteral("*CLS\x1B[A") << QStringLiteral("*CLS\\x1B[A");
}

// Sent as it stood, the meter would take such a line as two commands the window never showed.
void tst_CommandConsole::controlBytesAreRefused()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    Rig rig;
    const QStringList lines = rig.console.send(line);
    // The echo of the line and the refusal, nothing else.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].endsWith(QStringLiteral("> ") + shown));
    QVERIFY2(lines[1].contains(QStringLiteral("! not sent: one command per line")), qPrintable(lines[1]));
    QVERIFY(rig.io.written.isEmpty());
    QVERIFY(rig.console.history().isEmpty());
    // Func() asks the meter and so writes a query itself; it has to come after the check that
    // nothing was written.
    QCOMPARE(rig.ctx.Meter.Func(), QStringLiteral("DC Voltage"));
}

// Ways to change the function: named directly, behind a harmless command in the same message, and
// through PRES or *RST, which name no function at all. Looking only at the start of the line would
// miss the second row.
void tst_CommandConsole::functionChangeDuringRunRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("function") << QStringLiteral(":CONF:VOLT:AC 5");
    QTest::newRow("inside a compound message") << QStringLiteral("*CLS;:CONF:CURR:DC 0");
    QTest::newRow("preset") << QStringLiteral("PRES");
    QTest::newRow("reset") << QStringLiteral("*RST");
}

void tst_CommandConsole::functionChangeDuringRunRefused()
{
    QFETCH(QString, command);
    Rig rig;
    // The flag alone stands for a run; no sampling is started, so nothing else writes to the link.
    rig.ctx.bRunning = true;
    const QStringList lines = rig.console.send(command);
    QVERIFY2(
        lines.last().contains(QStringLiteral("! not sent: it changes the function or range during a run")),
        qPrintable(lines.join(u'\n')));
    // Checked before the query below, which does reach the link. Its answer, DCV, also shows that
    // the refused command left the meter's function alone.
    QVERIFY(rig.io.written.isEmpty());
    // A query or another setting still goes.
    QCOMPARE(rig.console.send(QStringLiteral(":CONF:FUNC?")).last().endsWith(QStringLiteral("< DCV")), true);
}

void tst_CommandConsole::functionChangeWhenIdleIsReadBack()
{
    Rig rig;
    // The spies are attached after the rig has connected, so signals from the setup are not
    // counted.
    QSignalSpy functions(&rig.ctx.Meter, &clsQTV5710::functionRead);
    QSignalSpy modes(&rig.ctx.Meter, &clsQTV5710::modesRead);
    const QStringList lines = rig.console.send(QStringLiteral(":CONF:CURR:DC 0"));
    QVERIFY2(lines.last().endsWith(QStringLiteral("= function now DC Current")),
             qPrintable(lines.join(u'\n')));
    // The order counts: the command goes first, then function and modes are read back, so what is
    // reported is the meter's own answer and not a guess from the command text.
    QCOMPARE(rig.io.written, (QStringList{":CONF:CURR:DC 0", ":CONF:FUNC?", ":CONF:MOD?"}));
    // The panel hears what the meter measures now, and the readings' unit follows it.
    QCOMPARE(functions.count(), 1);
    QCOMPARE(functions.at(0).at(0).toString(), QStringLiteral("DC Current"));
    QCOMPARE(modes.count(), 1);
    QCOMPARE(rig.ctx.Meter.sUnitPrimary, QStringLiteral("mA"));
}

QTEST_GUILESS_MAIN(tst_CommandConsole)
#include "tst_CommandConsole.moc"
