/*
 * Drives the meter as its surroundings do, by writing texts into its controls and calling
 * ChangeBase, then reads back the multiplier in GridBase, the span in GridMax and the pointers of
 * the dial. Each test gets a fresh context, link state and meter from init. The needle and the
 * pointers stand at their quantity divided by the multiplier, so they must be placed again
 * whenever it changes. The scale follows the largest magnitude seen so far, which only ClearData
 * starts afresh in these tests.
 */
#include "FakeLinks.h"
#include "coreui/AppContext.h"
#include "views/MeterDial.h"
#include "views/frmANALOGMETER.h"

#include <QAccessible>
#include <QTest>

#include <memory>

// The analog meter: its band table through the Value slot, the lowering of the caller's
// magnitude, and where the limit and reference pointers stand.
class tst_frmANALOGMETER : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void load();
    void readings_data();
    void readings();
    void changeBaseLowersCaller_data();
    void changeBaseLowersCaller();
    void pointers_data();
    void pointers();
    void highLimitFollowsSpanChange();
    void pointersFollowTheMultiplier_data();
    void pointersFollowTheMultiplier();
    void clearData();

private:
    std::unique_ptr<AppContext> ctx_;
    // The meter's links work on this same object, which is why a test can change it after init and
    // see the effect. It must therefore outlive the meter.
    FakeLinksState links_;
    std::unique_ptr<frmANALOGMETER> m_;
};

void tst_frmANALOGMETER::init()
{
    ctx_ = std::make_unique<AppContext>();
    ctx_->Meter.sUnitPrimary = QStringLiteral("V");
    // Assigned rather than replaced, so that no limit or reference text of the previous test leaks
    // into the next one.
    links_ = FakeLinksState();
    m_ = std::make_unique<frmANALOGMETER>(*ctx_, std::make_unique<FakeLinks>(links_));
}

void tst_frmANALOGMETER::cleanup()
{
    // The meter was built on a reference to the context, so it has to go first.
    m_.reset();
    ctx_.reset();
}

void tst_frmANALOGMETER::load()
{
    MeterDial* dial = m_->CWKnob1;
    // Before any reading the dial stands at x100 on a scale of ±12, with the reference pointer
    // parked at the lower end. The unit joins the caption only with a later reading.
    QCOMPARE(m_->GridBase.text(), QStringLiteral("100"));
    QCOMPARE(m_->GridMax.text(), QStringLiteral("12"));
    QCOMPARE(m_->dialBase(), 100);
    QCOMPARE(dial->scaleTop(), 12.0);
    QCOMPARE(dial->scaleBottom(), -12.0);
    QCOMPARE(dial->caption(), QStringLiteral("x100"));
    QCOMPARE(dial->pointer(4), -12.0);
    QCOMPARE(m_->meterMagnitude(), 0.0);
    QCOMPARE(m_->Value.text(), QStringLiteral("0"));
    QCOMPARE(m_->txtRel.text(), QStringLiteral("3"));

    // What the dial shows is also its accessible value.
    m_->Value.setText(QStringLiteral("700"));
    // Asked through Qt's accessibility layer, as a screen reader would do it; 700 at x100 reads as
    // 7.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(dial);
    QVERIFY(a);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("7 x100 V"));
}

void tst_frmANALOGMETER::readings_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("values"); // written into Value in turn
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("span");
    QTest::addColumn<double>("needle");
    QTest::addColumn<double>("magnitude");
    QTest::newRow("3 V") << "V" << QStringList{"3"} << "1"
                         << "5" << 3.0 << 3.0;
    // A smaller reading does not zoom back in: the magnitude stays 700, so 3 V stands at 3 / 100 =
    // 0.03.
    QTest::newRow("700 V then 3 V stays at x100") << "V" << QStringList{"700", "3"} << "100"
                                                  << "12" << 0.03 << 700.0;
    // Only the remembered magnitude is lowered to the scale's end of 1200; the needle gets the
    // full 1500 / 100 = 15.
    QTest::newRow("1500 V beyond the scale") << "V" << QStringList{"1500"} << "100"
                                             << "12" << 15.0 << 1200.0;
    // The band is chosen by magnitude, 40, while the needle keeps the sign.
    QTest::newRow("-40 mA") << "mA" << QStringList{"-40"} << "1"
                            << "50" << -40.0 << 40.0;
    // Without a band the scale from loading remains, yet the needle still moves: 700 / 100 = 7.
    QTest::newRow("kHz never rescales") << "kHz" << QStringList{"700"} << "100"
                                        << "12" << 7.0 << 700.0;
    QTest::newRow("dBm never rescales") << "dBm" << QStringList{"-20"} << "100"
                                        << "12" << -0.2 << 20.0;
    // Text that does not parse sends the needle to 0 but leaves the magnitude at 3, so the scale
    // stays.
    QTest::newRow("not a number reads as 0") << "V" << QStringList{"3", "abc"} << "1"
                                             << "5" << 0.0 << 3.0;
}

void tst_frmANALOGMETER::readings()
{
    QFETCH(QString, unit);
    QFETCH(QStringList, values);
    QFETCH(QString, base);
    QFETCH(QString, span);
    QFETCH(double, needle);
    QFETCH(double, magnitude);
    // Set after the meter was built, so the unit has to be looked up at each reading instead of
    // being kept from construction.
    ctx_->Meter.sUnitPrimary = unit;
    for (const QString& v : values)
        m_->Value.setText(v);
    QCOMPARE(m_->GridBase.text(), base);
    QCOMPARE(m_->GridMax.text(), span);
    QCOMPARE(m_->CWKnob1->value(), needle);
    QCOMPARE(m_->meterMagnitude(), magnitude);
    QCOMPARE(m_->CWKnob1->caption(), QStringLiteral("x") + base + QLatin1Char(' ') + unit);
    QCOMPARE(m_->CWKnob1->scaleTop(), span.toDouble());
}

void tst_frmANALOGMETER::changeBaseLowersCaller_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("after");
    QTest::addColumn<QString>("caption");
    QTest::newRow("V 1500") << "V" << 1500.0 << 1200.0 << "x100 V";
    QTest::newRow("kohm 30000") << "kohm" << 30000.0 << 20000.0 << "x1000 kohm";
    QTest::newRow("nF 60000") << "nF" << 60000.0 << 20000.0 << "x1000 nF";
    QTest::newRow("nF 0") << "nF" << 0.0 << 0.0 << "x1 nF";
    QTest::newRow("V 0") << "V" << 0.0 << 0.0 << "x1 V";
}

void tst_frmANALOGMETER::changeBaseLowersCaller()
{
    QFETCH(QString, unit);
    QFETCH(double, d);
    QFETCH(double, after);
    QFETCH(QString, caption);
    ctx_->Meter.sUnitPrimary = unit;
    // d goes in by reference and comes back lowered when it lies beyond the scale: 1500 V returns
    // as 100 * 12 = 1200.
    m_->ChangeBase(d);
    QCOMPARE(d, after);
    QCOMPARE(m_->CWKnob1->caption(), caption);
}

void tst_frmANALOGMETER::pointers_data()
{
    QTest::addColumn<QString>("limHigh");
    QTest::addColumn<QString>("limLow");
    QTest::addColumn<QString>("statusRel");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("rel");
    // An empty text means no limit: the high pointer parks at the upper end of the ±12 scale, the
    // low and reference pointers at the lower end.
    QTest::newRow("empty texts park at the ends") << ""
                                                  << ""
                                                  << "" << 12.0 << -12.0 << -12.0;
    // Text that is present but not a number counts as 0, unlike an empty one.
    QTest::newRow("not numbers stand at 0") << "abc"
                                            << "-"
                                            << "x" << 0.0 << 0.0 << 0.0;
    QTest::newRow("numbers divided by the base") << "600"
                                                 << "-250"
                                                 << "100" << 6.0 << -2.5 << 1.0;
}

void tst_frmANALOGMETER::pointers()
{
    QFETCH(QString, limHigh);
    QFETCH(QString, limLow);
    QFETCH(QString, statusRel);
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(double, rel);
    // Start from other texts so that every write below is a change.
    m_->LimHigh.setText(QStringLiteral("1"));
    m_->LimLow.setText(QStringLiteral("1"));
    m_->LimHigh.setText(limHigh);
    m_->LimLow.setText(limLow);
    links_.rel = statusRel;
    // Writing this box only triggers the update; the value comes from the links. That is why
    // "changed" can be written here and pointer 4 still stands at 100 / 100 = 1.
    m_->txtRel.setText(QStringLiteral("changed"));
    QCOMPARE(m_->CWKnob1->pointer(3), high);
    QCOMPARE(m_->CWKnob1->pointer(2), low);
    QCOMPARE(m_->CWKnob1->pointer(4), rel);
}

void tst_frmANALOGMETER::highLimitFollowsSpanChange()
{
    // x100 with an accepted high limit of 600: pointer 3 at 6 also after the span moves.
    links_.limMax = QStringLiteral("600");
    links_.limMin = QString();
    m_->LimHigh.setText(QStringLiteral("600"));
    QCOMPARE(m_->CWKnob1->pointer(3), 6.0);
    // Moves the span alone. The multiplier stays at 100, so the limit stays at 600 / 100 = 6,
    // while the empty low limit parks at the new lower end, -20.
    m_->GridMax.setText(QStringLiteral("20"));
    QCOMPARE(m_->CWKnob1->pointer(3), 6.0);
    QCOMPARE(m_->CWKnob1->pointer(2), -20.0);
    QCOMPARE(m_->CWKnob1->value(), 0.0);
}

void tst_frmANALOGMETER::pointersFollowTheMultiplier_data()
{
    // A reading of 40 V puts the dial at x1 on a ±50 scale, with the limits and the reference
    // placed on it; then the multiplier moves (alone, or with the span).
    QTest::addColumn<QString>("reading"); // written into Value after the first reading; empty: none
    QTest::addColumn<double>("range");    // a range change from the status bar; 0: none
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("span");
    QTest::addColumn<double>("needle");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("rel");

    // The span text is 50 before and after, so the pointers cannot rely on a span change to be
    // placed again: at x10, limits 40 and -20 and reference 30 must move to 4, -2 and 3.
    QTest::newRow("a reading moves only the multiplier") << "400" << 0.0 << "10"
                                                         << "50" << 40.0 << 4.0 << -2.0 << 3.0;
    // No new reading arrives, so the needle has to be placed again from the last one: 40 / 10 = 4.
    QTest::newRow("a range change under a steady reading") << "" << 500.0 << "10"
                                                           << "50" << 4.0 << 4.0 << -2.0 << 3.0;
    QTest::newRow("a range change of multiplier and span") << "" << 1200.0 << "100"
                                                           << "12" << 0.4 << 0.4 << -0.2 << 0.3;
}

void tst_frmANALOGMETER::pointersFollowTheMultiplier()
{
    QFETCH(QString, reading);
    QFETCH(double, range);
    QFETCH(QString, base);
    QFETCH(QString, span);
    QFETCH(double, needle);
    QFETCH(double, high);
    QFETCH(double, low);
    QFETCH(double, rel);

    m_->Value.setText(QStringLiteral("40"));
    // Pins the starting scale first, so a failure further down speaks of the change and not of the
    // setup.
    QCOMPARE(m_->GridBase.text(), QStringLiteral("1"));
    QCOMPARE(m_->GridMax.text(), QStringLiteral("50"));
    m_->LimHigh.setText(QStringLiteral("40"));
    m_->LimLow.setText(QStringLiteral("-20"));
    // The reference must be in the links before the box is written, because that write is what
    // makes the meter read it.
    links_.rel = QStringLiteral("30");
    m_->txtRel.setText(QStringLiteral("30"));
    QCOMPARE(m_->CWKnob1->pointer(3), 40.0);

    if (!reading.isEmpty())
        m_->Value.setText(reading);
    if (range != 0)
        m_->ChangeBase(range);
    QCOMPARE(m_->GridBase.text(), base);
    QCOMPARE(m_->GridMax.text(), span);
    // Every pointer is its quantity over the multiplier now in use.
    QCOMPARE(m_->CWKnob1->value(), needle);
    QCOMPARE(m_->CWKnob1->pointer(3), high);
    QCOMPARE(m_->CWKnob1->pointer(2), low);
    QCOMPARE(m_->CWKnob1->pointer(4), rel);
}

void tst_frmANALOGMETER::clearData()
{
    m_->Value.setText(QStringLiteral("700"));
    // Forgetting the magnitude is the point: without this call, 3 V after 700 V would stay at
    // x100.
    m_->ClearData();
    QCOMPARE(m_->meterMagnitude(), 0.0);
    QCOMPARE(m_->CWKnob1->value(), 0.0);
    // After a clear a small reading zooms the dial back in.
    m_->Value.setText(QStringLiteral("3"));
    QCOMPARE(m_->GridBase.text(), QStringLiteral("1"));
    QCOMPARE(m_->GridMax.text(), QStringLiteral("5"));
    QCOMPARE(m_->CWKnob1->caption(), QStringLiteral("x1 V"));
    QCOMPARE(m_->CWKnob1->value(), 3.0);
}

// The meter is a widget, so a full application object is needed here.
QTEST_MAIN(tst_frmANALOGMETER)
#include "tst_frmANALOGMETER.moc"
