// The windows' link onto the meter: through the meter thread a job sends what it sends when run
// at once, runs on the meter thread, answers later on the asking thread, and the copy the windows
// read follows the answers, never the driver.
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "common/Clock.h"
#include "core/CoreContext.h"
#include "support/ScriptedIo.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

namespace {

using Key = std::function<QString(clsQTV5710&)>;

// The in-process virtual meter behind a scripted I/O object on the driver of ctx, connected.
ScriptedIo* connectScripted(clsQTV5710& meter, std::unique_ptr<ScriptedIo>& owner, const Clock* clock)
{
    owner = std::make_unique<ScriptedIo>(clock);
    meter.CWGPIB1 = owner.get();
    meter.setConnectMethod(QStringLiteral("GPIB"));
    return owner.get();
}

} // namespace

Q_DECLARE_METATYPE(Key)

class tst_MeterLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameWireOrderOnTheMeterThread_data();
    void sameWireOrderOnTheMeterThread();
    void copyFollowsTheAnswers();
};

void tst_MeterLink::sameWireOrderOnTheMeterThread_data()
{
    QTest::addColumn<Key>("key");
    QTest::addColumn<QString>("unit");
    QTest::newRow("ACV Feq") << Key([](clsQTV5710& m) {
        m.setVoltageAC(50);
        m.Func();
        m.SFR();
        return m.Func();
    }) << "V";
    QTest::newRow("DCA") << Key([](clsQTV5710& m) {
        m.setCurrentDC(0);
        return m.Func();
    }) << "mA";
    QTest::newRow("Rel") << Key([](clsQTV5710& m) {
        m.setRelState(!m.RelState());
        return QString::number(m.RelState());
    }) << ""; // no function asked: no unit known
}

void tst_MeterLink::sameWireOrderOnTheMeterThread()
{
    // The same key, once through the link that runs it at once and once through the meter thread
    // (by call and by ask): the same commands in the same order and the same answer.
    QFETCH(Key, key);
    QFETCH(QString, unit);
    ManualClock clock;

    CoreContext here;
    std::unique_ptr<ScriptedIo> hereIo;
    connectScripted(here.Meter, hereIo, &clock);
    // Pressed twice: a toggle key answers the other way the second time.
    QStringList hereAnswer;
    QList<QStringList> hereSent;
    for (int press = 0; press < 2; ++press) {
        const qsizetype hereFrom = hereIo->written.size();
        hereAnswer << here.meterLink->call(key);
        hereSent << hereIo->written.mid(hereFrom);
    }
    QCOMPARE(here.meterLink->shown().unitPrimary, unit);

    CoreContext ctx;
    MeterThread meter(ctx);
    ThreadMeterLink link(meter);
    ScriptedIo* io = meter.call([&clock](MeterSession& session) {
        std::unique_ptr<ScriptedIo> made;
        ScriptedIo* raw = connectScripted(session.ctx.Meter, made, &clock);
        session.gpib = std::move(made);
        return raw;
    });
    QThread* meterThread = meter.meterThread();
    auto sent = [&meter, io] { return meter.call([io](MeterSession&) { return io->written; }); };

    qsizetype from = sent().size();
    bool onMeterThread = false;
    const QString called = link.call([&key, &onMeterThread, meterThread](clsQTV5710& m) {
        onMeterThread = QThread::currentThread() == meterThread;
        return key(m);
    });
    QVERIFY(onMeterThread);
    QCOMPARE(called, hereAnswer[0]);
    QCOMPARE(sent().mid(from), hereSent[0]);

    from = sent().size();
    QObject receiver;
    std::optional<QString> asked;
    link.ask(key, &receiver, [&asked, &receiver](QString answer) {
        QVERIFY(QThread::currentThread() == receiver.thread());
        asked = answer;
    });
    // Asked, not yet answered: the answer comes through the asking thread's events.
    QVERIFY(!asked);
    QTRY_VERIFY(asked);
    QCOMPARE(*asked, hereAnswer[1]);
    QCOMPARE(sent().mid(from), hereSent[1]);
    QCOMPARE(link.shown().unitPrimary, unit);
    meter.stop();
}

void tst_MeterLink::copyFollowsTheAnswers()
{
    // What the windows read of the meter changes when an answer arrives, also one whose window has
    // gone; never by the driver changing on the other thread.
    ManualClock clock;
    CoreContext ctx;
    MeterThread meter(ctx);
    ThreadMeterLink link(meter);
    meter.call([&clock](MeterSession& session) {
        std::unique_ptr<ScriptedIo> made;
        connectScripted(session.ctx.Meter, made, &clock);
        session.gpib = std::move(made);
        session.ctx.Meter.setVoltageDC(0);
        session.ctx.Meter.Func();
    });
    QCOMPARE(link.shown().unitPrimary, QString()); // changed behind the link's back
    link.call([](clsQTV5710&) {});
    QCOMPARE(link.shown().unitPrimary, QStringLiteral("V"));
    QVERIFY(link.shown().ready);

    auto window = std::make_unique<QObject>();
    bool answered = false;
    link.ask(
        [](clsQTV5710& m) {
            m.setCurrentAC(0);
            m.Func();
        },
        window.get(), [&answered] { answered = true; });
    meter.waitIdle(); // the answer is on its way
    QCOMPARE(link.shown().unitPrimary, QStringLiteral("V"));
    window.reset();
    QTRY_COMPARE(link.shown().unitPrimary, QStringLiteral("mA"));
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    meter.stop();
}

QTEST_GUILESS_MAIN(tst_MeterLink)
#include "tst_MeterLink.moc"
