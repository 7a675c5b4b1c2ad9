/*
 * Checks the lookups that choose a scale for a unit and a value, and the three formatters that
 * turn seconds into text. Each _data function fills a table, and Qt Test runs the function of the
 * same name once per row, fetching the columns by name. graphAxis answers with a kind of change
 * and a half-span, while meterDial answers with an optional multiplier and span and may lower the
 * value passed in. The rows sit mostly on or just beside band edges, where a wrong comparison
 * would show.
 */
#include "common/TraceTimeText.h"
#include "views/Bands.h"

#include <QTest>

// The scale band tables of both views and the time texts of the trend graph.
class tst_ViewBands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void graphAxis_data();
    void graphAxis();
    void meterDial_data();
    void meterDial();
    void elapsedTimeText_data();
    void elapsedTimeText();
    void durationText_data();
    void durationText();
    void axisLabel_data();
    void axisLabel();
};

void tst_ViewBands::graphAxis_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("d");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("halfSpan");
    using A = Bands::AxisChange;
    // A band includes its upper bound: 500 still gets a half-span of 500, while 500.001 moves up
    // to 1200.
    QTest::newRow("V 500 upper bound included") << "V" << 500.0 << int(A::SetRange) << 500.0;
    QTest::newRow("V 500.001 top band") << "V" << 500.001 << int(A::SetRange) << 1200.0;
    QTest::newRow("V 50.0001") << "V" << 50.0001 << int(A::SetRange) << 500.0;
    QTest::newRow("V 5") << "V" << 5.0 << int(A::SetRange) << 5.0;
    QTest::newRow("V 0") << "V" << 0.0 << int(A::SetRange) << 0.5;
    // The lowest V band reaches a little below zero, so slight negative noise still finds a scale;
    // -0.5 is already outside and changes nothing.
    QTest::newRow("V -0.4 lowest band") << "V" << -0.4 << int(A::SetRange) << 0.5;
    QTest::newRow("V -0.5 below every band") << "V" << -0.5 << int(A::None) << 0.0;
    QTest::newRow("empty unit reads as V") << "" << 600.0 << int(A::SetRange) << 1200.0;
    QTest::newRow("mA 2000") << "mA" << 2000.0 << int(A::SetRange) << 2000.0;
    QTest::newRow("mA 2000.5") << "mA" << 2000.5 << int(A::SetRange) << 20000.0;
    // The bands belong to the unit: 600 gives a half-span of 2000 in mA but 1200 in V.
    QTest::newRow("mA 600") << "mA" << 600.0 << int(A::SetRange) << 2000.0;
    QTest::newRow("mA 0.3") << "mA" << 0.3 << int(A::SetRange) << 0.5;
    QTest::newRow("kohm 5000") << "kohm" << 5000.0 << int(A::SetRange) << 5000.0;
    QTest::newRow("kohm 5001") << "kohm" << 5001.0 << int(A::SetRange) << 20000.0;
    QTest::newRow("kohm 501") << "kohm" << 501.0 << int(A::SetRange) << 5000.0;
    // Unlike V, nF has no room below zero: 0 gets the lowest band and -0.1 gets none.
    QTest::newRow("nF 0 lowest band includes 0") << "nF" << 0.0 << int(A::SetRange) << 5.0;
    QTest::newRow("nF 5.5") << "nF" << 5.5 << int(A::SetRange) << 50.0;
    QTest::newRow("nF 6000") << "nF" << 6000.0 << int(A::SetRange) << 50000.0;
    QTest::newRow("nF negative below every band") << "nF" << -0.1 << int(A::None) << 0.0;
    QTest::newRow("kHz never changes") << "kHz" << 600.0 << int(A::None) << 0.0;
    // The third kind of result: a half-span is reported, but as something other than a range to
    // set.
    QTest::newRow("dBm half-span 50 only") << "dBm" << 3.0 << int(A::HalfSpanOnly) << 50.0;
}

void tst_ViewBands::graphAxis()
{
    QFETCH(QString, unit);
    QFETCH(double, d);
    QFETCH(int, kind);
    QFETCH(double, halfSpan);
    const Bands::AxisChange c = Bands::graphAxis(unit, d);
    QCOMPARE(int(c.kind), kind);
    // Without a change the half-span carries no meaning, so the 0.0 in those rows is a filler and
    // is not compared.
    if (kind != Bands::AxisChange::None)
        QCOMPARE(c.halfSpan, halfSpan);
}

void tst_ViewBands::meterDial_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("d");
    QTest::addColumn<QString>("base"); // empty: no band
    QTest::addColumn<QString>("span");
    QTest::addColumn<double>("lowered");
    QTest::newRow("V 700") << "V" << 700.0 << "100"
                           << "12" << 700.0;
    // Multiplier times span is the end of the scale, here 100 * 12 = 1200, and a larger value is
    // lowered to it.
    QTest::newRow("V 1500 lowered to 1200") << "V" << 1500.0 << "100"
                                            << "12" << 1200.0;
    // Again the upper bound belongs to the band: 10 * 50 = 500 holds exactly 500.
    QTest::newRow("V 500") << "V" << 500.0 << "10"
                           << "50" << 500.0;
    QTest::newRow("V 50") << "V" << 50.0 << "1"
                          << "50" << 50.0;
    QTest::newRow("V 3") << "V" << 3.0 << "1"
                         << "5" << 3.0;
    QTest::newRow("V 0") << "V" << 0.0 << "1"
                         << "0.5" << 0.0;
    // Without a band the value must come back untouched.
    QTest::newRow("V -0.5 no band") << "V" << -0.5 << ""
                                    << "" << -0.5;
    QTest::newRow("mA 40") << "mA" << 40.0 << "1"
                           << "50" << 40.0;
    QTest::newRow("mA 2000") << "mA" << 2000.0 << "100"
                             << "20" << 2000.0;
    QTest::newRow("mA 25000 lowered") << "mA" << 25000.0 << "1000"
                                      << "20" << 20000.0;
    QTest::newRow("kohm 5000") << "kohm" << 5000.0 << "100"
                               << "50" << 5000.0;
    QTest::newRow("kohm 6000") << "kohm" << 6000.0 << "1000"
                               << "20" << 6000.0;
    QTest::newRow("nF 0") << "nF" << 0.0 << "1"
                          << "5" << 0.0;
    QTest::newRow("nF 40000 not lowered") << "nF" << 40000.0 << "1000"
                                          << "50" << 40000.0;
    QTest::newRow("nF 60000 lowered to 20000") << "nF" << 60000.0 << "1000"
                                               << "50" << 20000.0;
    QTest::newRow("kHz no band") << "kHz" << 10.0 << ""
                                 << "" << 10.0;
    QTest::newRow("dBm no band") << "dBm" << 10.0 << ""
                                 << "" << 10.0;
}

void tst_ViewBands::meterDial()
{
    QFETCH(QString, unit);
    QFETCH(double, d);
    QFETCH(QString, base);
    QFETCH(QString, span);
    QFETCH(double, lowered);
    // The call takes d by reference and may change it, so d must be a plain variable; it is this
    // run's own copy, and the table row stays as it was.
    const auto band = Bands::meterDial(unit, d);
    QCOMPARE(band.has_value(), !base.isEmpty());
    // The optional may be read only when it holds a band; the check above has already compared its
    // presence with the row.
    if (band) {
        QCOMPARE(band->base, base);
        QCOMPARE(band->span, span);
    }
    QCOMPARE(d, lowered);
}

void tst_ViewBands::elapsedTimeText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // No field is padded here: 3725 = 3600 + 2 * 60 + 5 reads 1:2:5.
    QTest::newRow("0") << 0 << "0:0:0";
    QTest::newRow("59") << 59 << "0:0:59";
    QTest::newRow("100") << 100 << "0:1:40";
    QTest::newRow("3600") << 3600 << "1:0:0";
    QTest::newRow("3725") << 3725 << "1:2:5";
    QTest::newRow("86399") << 86399 << "23:59:59";
    // From 86400 seconds on, whole days go in front as "1D" and the hours start again at 0, where
    // 24:0:0 would be the other reading.
    QTest::newRow("86400 keeps its day") << 86400 << "1D 0:0:0";
    QTest::newRow("90000") << 90000 << "1D 1:0:0";
}

void tst_ViewBands::elapsedTimeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(TraceTime::ElapsedTimeText(seconds), text);
}

void tst_ViewBands::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // This format pads every field to two digits and rounds to the nearest second, so 14.6 reads
    // as 15. A negative time is formatted by its magnitude with the sign in front.
    QTest::newRow("15") << 15.0 << "00:00:15";
    QTest::newRow("rounded") << 14.6 << "00:00:15";
    QTest::newRow("a day and more") << 86400.0 + 2 * 3600 + 3 * 60 + 4 << "1D 02:03:04";
    QTest::newRow("negative") << -5.0 << "-00:00:05";
}

void tst_ViewBands::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TraceTime::durationText(seconds), text);
}

void tst_ViewBands::axisLabel_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // Axis labels pad only the seconds: 3605 reads 1:0:05, where the elapsed form would give 1:0:5
    // and the duration form 01:00:05.
    QTest::newRow("90") << 90.0 << "0:1:30";
    QTest::newRow("0") << 0.0 << "0:0:00";
    QTest::newRow("an hour and 5 s") << 3605.0 << "1:0:05";
    QTest::newRow("a day") << 86400.0 + 600 << "1D 0:10:00";
    QTest::newRow("negative") << -90.0 << "-0:1:30";
}

void tst_ViewBands::axisLabel()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(TraceTime::axisLabel(seconds), text);
}

// Only values and strings are handled here, so the test runs on a core application and needs no
// display.
QTEST_GUILESS_MAIN(tst_ViewBands)
#include "tst_ViewBands.moc"
