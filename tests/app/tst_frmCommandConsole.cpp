#include "acquisition/RunFixture.h"
#include "acquisition/run/SamplingRun.h"
#include "app/frmCommandConsole.h"
#include "coreui/AppContext.h"
#include "instrument/transport/SerialIo.h"
#include "support/ExecLog.h"
#include "support/MeterSim.h"
#include "support/PtyMeter.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The driver on the sim's pseudo-terminal as serial port 1, and a console on it.
struct ConsoleRig : BasicPtyMeter<AppContext> {
    frmCommandConsole console{ctx};

    using BasicPtyMeter::BasicPtyMeter;

    void type(const QString& command)
    {
        console.txtCommand->setText(command);
        QTest::keyClick(console.txtCommand, Qt::Key_Return);
    }
    // The shown lines without their times.
    QStringList shown() const
    {
        QStringList lines;
        for (const QString& line : console.txtReplies->toPlainText().split(u'\n', Qt::SkipEmptyParts))
            lines << line.section(u' ', 1);
        return lines;
    }
};

} // namespace

class tst_frmCommandConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queryWriteAndHistory();
    void notConnected();
    void duringRunLandsBetweenTicks();
};

void tst_frmCommandConsole::queryWriteAndHistory()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    ConsoleRig rig(sim.link());
    QVERIFY(rig.ctx.Meter.SESR_PON());
    const qsizetype sentBefore = sentCommands(rig.ctx.Meter.ExecLog).size();

    rig.type(QStringLiteral("*IDN?"));
    rig.type(QStringLiteral("  :CONF:VOLT:AC  "));
    rig.type(QString());
    const QStringList shown = rig.shown();
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown[0], QStringLiteral("> *IDN?"));
    QVERIFY2(shown[1].startsWith(QStringLiteral("< ")) && shown[1].size() > 2, qPrintable(shown[1]));
    QVERIFY(!shown[1].endsWith(u'\r'));
    QCOMPARE(shown[2], QStringLiteral("> :CONF:VOLT:AC"));
    // A function change is read back, so the panel shows what the meter measures now.
    QCOMPARE(shown[3], QStringLiteral("= function now AC Voltage"));
    // Each went through the driver: in its execution log and to the meter as typed.
    QCOMPARE(sentCommands(rig.ctx.Meter.ExecLog).mid(sentBefore),
             (QStringList{"*IDN?", ":CONF:VOLT:AC", ":CONF:FUNC?", ":CONF:MOD?"}));
    // The sim writes its log as it reads, a moment after the driver has moved on.
    QTRY_VERIFY_WITH_TIMEOUT(sim.commands().contains(QStringLiteral(":CONF:VOLT:AC")), 5000);

    // Up and Down walk the history and come back to what was being typed.
    QLineEdit* edit = rig.console.txtCommand;
    edit->setText(QStringLiteral(":RE"));
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral(":CONF:VOLT:AC"));
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral("*IDN?"));
    QTest::keyClick(edit, Qt::Key_Up);
    QCOMPARE(edit->text(), QStringLiteral("*IDN?"));
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(edit->text(), QStringLiteral(":CONF:VOLT:AC"));
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(edit->text(), QStringLiteral(":RE"));
}

void tst_frmCommandConsole::notConnected()
{
    AppContext ctx;
    frmCommandConsole console(ctx);
    console.txtCommand->setText(QStringLiteral("*IDN?"));
    console.txtCommand_Enter();
    const QString text = console.txtReplies->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("> *IDN?")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("! not sent: ")), qPrintable(text));
    QVERIFY(console.waiting().isEmpty());
}

void tst_frmCommandConsole::duringRunLandsBetweenTicks()
{
    if (!MeterSim::available())
        QSKIP("qtv5170-sim is not built");
    MeterSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    ConsoleRig rig(sim.link());
    QVERIFY(rig.ctx.Meter.SESR_PON());

    QStringList log;
    auto receivers = std::make_unique<RecordingReceivers>(log);
    RecordingReceivers* seen = receivers.get();
    SamplingRun run(rig.ctx, std::move(receivers));
    run.cmdStart_Click();
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= 1, 10000);

    // Enter pressed while a tick is talking to the meter (a box shown inside a tick lets the
    // user type): the command waits.
    qsizetype waitingInTick = -1;
    seen->whileTick = [&] {
        rig.console.txtCommand->setText(QStringLiteral("*CLS"));
        rig.console.txtCommand_Enter();
        waitingInTick = rig.console.waiting().size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(waitingInTick, qsizetype(1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(rig.console.waiting().isEmpty(), 5000);
    const int storedThen = countPrefix(log, "store");
    QTRY_VERIFY_WITH_TIMEOUT(countPrefix(log, "store") >= storedThen + 1, 10000);
    run.cmdStart_Click();

    // The sim saw it after one tick's reading pair and before the next one's.
    QStringList commands;
    qsizetype at = -1;
    QTRY_VERIFY_WITH_TIMEOUT((commands = sim.commands(), at = commands.indexOf(QStringLiteral("*CLS")),
                              at > 0 && at + 1 < commands.size()),
                             5000);
    QCOMPARE(commands[at - 1], QStringLiteral(":VALUE?"));
    // The next tick starts with its power-on check.
    QCOMPARE(commands[at + 1], QStringLiteral("*ESR?"));
}

QTEST_MAIN(tst_frmCommandConsole)
#include "tst_frmCommandConsole.moc"
