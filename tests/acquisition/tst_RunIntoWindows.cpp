#include "RunFixture.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/WindowReceivers.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "acquisition/run/SamplingRun.h"
#include "common/Clock.h"
#include "core/AppContext.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "views/CaptionPanel.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

// The run writing into the real windows: what each one shows and stores, and that a failed
// reading reaches none of them.
class tst_RunIntoWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingsReachEveryWindowAndFailuresNone();
};

void tst_RunIntoWindows::readingsReachEveryWindowAndFailuresNone()
{
    QTemporaryDir dir;
    AppContext ctx;
    ManualClock clock;
    ctx.appFolder = dir.path();
    ctx.clock = &clock;
    ctx.Meter.setClock(&clock);
    ScriptedIo io(&clock);
    ctx.Meter.CWGPIB1 = &io;
    ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
    QCOMPARE(Database::open(ctx), QString());

    frmState state(ctx);
    ctx.state = &state;
    frmDIGITALMETERMaster digital(ctx);
    ctx.digitalMeter = &digital;
    frmANALOGMETER analog(ctx);
    ctx.analogMeter = &analog;
    frmGraphicRecord graph(ctx);
    ctx.graph = &graph;
    frmDataTable table(ctx);
    ctx.dataTable = &table;

    SamplingRun run(ctx, windowReceivers(ctx));
    run.cmdStart_Click();
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(table.txtTimerSample->text(), QString("1"));
    QVERIFY(!table.txtStartTime->text().isEmpty());

    io.answer(":READ?", "60.000,3.21");
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(digital.DigVM->text(), QString("3.2100 V"));
    QCOMPARE(digital.DigSecondM->text(), QString("60.000 V"));
    QCOMPARE(table.ReadValue, 3.21);
    QCOMPARE(table.ReadValueSecond, 60.0);
    QCOMPARE(analog.Value.text(), QString("3.21"));
    QCOMPARE(graph.Value.text(), QString("3.21"));
    const int rowsAfterGood = table.iCurrentRow;
    QVERIFY(rowsAfterGood >= 1);

    io.silent = true;
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(state.txtConn->text(), QString("DEAD"));
    QCOMPARE(table.iCurrentRow, rowsAfterGood);
    QCOMPARE(digital.DigVM->text(), QString("3.2100 V"));
    QCOMPARE(analog.Value.text(), QString("3.21"));
    QCOMPARE(graph.Value.text(), QString("3.21"));

    io.silent = false;
    io.answer(":READ?", "12.5");
    io.answer(":VALUE?", "12.5");
    clock.advance(1.0);
    run.Timer2_Timer();
    QCOMPARE(state.txtConn->text(), QString("LIVE"));
    QCOMPARE(digital.DigVM->text(), QString("12.500 V"));
    // A single reading leaves the second number as it was.
    QCOMPARE(table.ReadValueSecond, 60.0);
    QCOMPARE(table.iCurrentRow, rowsAfterGood + 1);

    run.cmdStart_Click();
    QVERIFY(!table.txtEndTime->text().isEmpty());
    ctx.Meter.CWGPIB1 = nullptr;
}

QTEST_MAIN(tst_RunIntoWindows)
#include "tst_RunIntoWindows.moc"
