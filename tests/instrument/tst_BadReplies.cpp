// Replies that are not a clean number, through the transports' real line reader and the sampling
// run: none is stored as a value; each is asked again or leaves the link dead, and the execution
// log says which and why.
#include "acquisition/run/SamplingRun.h"
#include "core/CoreContext.h"
#include "support/RawLineIo.h"

#include <QTest>

#include <optional>
#include <vector>

namespace {

class Receivers final : public RunReceivers {
public:
    std::vector<double> stored;
    std::vector<bool> links;
    void connection(bool live) override { links.push_back(live); }
    void communicationError() override {}
    void timeDisplay(const QDateTime&) override {}
    void changeBase(double) override {}
    void primaryDisplay(double) override {}
    void secondaryDisplay(const QString&) override {}
    void storeSample(double primary, std::optional<double>) override { stored.push_back(primary); }
    void analogMeter(const QString&) override {}
    void graph(const QString&) override {}
    void triggerInterval(const QString&) override {}
    void runStarted(const QString&, const QString&) override {}
    void runStopped(const QString&) override {}
};

} // namespace

class tst_BadReplies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneReading_data();
    void oneReading();
};

void tst_BadReplies::oneReading_data()
{
    // What the meter puts on the line after each query of one tick: "*ESR?" (the power-on check),
    // ":READ?" (and its second ask after a misfit), ":VALUE?".
    QTest::addColumn<QByteArrayList>("line");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("logged");
    QTest::newRow("unsolicited line after a reply")
        << QByteArrayList{"0\r\n", "1.5\r\n+0.33\r\n", "1.5\r\n"} << true << 1.5 << "Execute Drop: [:VALUE?]";
    QTest::newRow("unsolicited line before a reply")
        << QByteArrayList{"0\nPOWER FAIL 7\n", "1.5\n", "1.5\n"} << true << 1.5
        << "unsolicited line \"POWER FAIL 7\" dropped";
    QTest::newRow("misfit once, then good") << QByteArrayList{"0\n", "1,5126\n", "1.5126\n", "1.5126\n"}
                                            << true << 1.5126 << "Execute Retry: [:READ?]";
    const QByteArray digits400(400, '9');
    const struct {
        const char* name;
        QByteArray reply;
        const char* why;
    } refused[] = {
        {"1E+999", "1E+999", "value beyond a double"},
        {"-1E+999", "-1E+999", "value beyond a double"},
        {"a 400-digit number", digits400, "value beyond a double"},
        {"comma in a single reading", "1,5126", "comma where the function has one value"},
        {"percent after the number", "1.508%", "unknown unit \"%\""},
        {"exponent without digits", "1e", "unknown unit \"e\""},
        {"junk after the number", "1.5 garbage", "unknown unit \"garbage\""},
    };
    for (const auto& r : refused)
        QTest::newRow(r.name) << QByteArrayList{"0\n", r.reply + '\n', r.reply + '\n'} << false << 0.0
                              << QString::fromLatin1(r.why);
}

void tst_BadReplies::oneReading()
{
    QFETCH(QByteArrayList, line);
    QFETCH(bool, stored);
    QFETCH(double, value);
    QFETCH(QString, logged);

    CoreContext ctx;
    RawLineIo io;
    io.chunks = {"0\n", "0\n", "DCV\n"}; // the connection step and the function read-back
    ctx.Meter.setIoObjects(&io, nullptr);
    ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
    QVERIFY(ctx.Meter.Ready);
    QCOMPARE(ctx.Meter.Func(), QStringLiteral("DC Voltage"));
    ctx.Meter.ExecLog.clear();

    io.chunks = line;
    auto owned = std::make_unique<Receivers>();
    Receivers& receivers = *owned;
    SamplingRun run(ctx, std::move(owned));
    QCOMPARE(run.ReadMeter(), stored);
    const QString& log = ctx.Meter.ExecLog;
    QVERIFY2(log.contains(logged), qPrintable(log));
    if (stored) {
        QCOMPARE(receivers.stored, std::vector<double>{value});
        QVERIFY(!log.contains(QStringLiteral("Garbled reply")));
        return;
    }
    // Asked twice, then the link is dead: nothing stored, no 0 in place of the reading.
    QVERIFY(receivers.stored.empty());
    QCOMPARE(receivers.links, std::vector<bool>{false});
    QCOMPARE(log.count(QStringLiteral("Execute Retry: [:READ?]")), 1);
    QVERIFY(log.contains(QStringLiteral("Execute Err Stop: [:READ?]")));
    QVERIFY(log.contains(QStringLiteral("Garbled reply")));
}

QTEST_GUILESS_MAIN(tst_BadReplies)
#include "tst_BadReplies.moc"
