/*
 * Feeds a trace in by append or assign, where a sample's key is its index, and reads it back
 * through visible, which fills a caller's vector for a key range and a point limit. A narrow range
 * must give the raw samples, a wide one a reduced set that keeps both extremes in time order. Both
 * ways of filling must end in the same points, and ranges that miss or far exceed the trace must
 * stay harmless.
 */
#include "views/TracePyramid.h"

#include <QTest>

#include <algorithm>
#include <cmath>

// What the trend graph hands its plot: the samples themselves in a narrow view, and in a wide one
// few enough points that still hold every extreme.
class tst_TracePyramid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void narrowViewGivesTheSamples();
    void wideViewKeepsSpikes_data();
    void wideViewKeepsSpikes();
    void appendMatchesAssign();
    void viewOutsideTheTrace();
};

using Points = std::vector<TracePyramid::Point>;

void tst_TracePyramid::narrowViewGivesTheSamples()
{
    TracePyramid p;
    for (int i = 0; i < 1000; ++i)
        p.append(i * 0.5);
    Points out;
    p.visible(10, 20, 1800, out);
    // One more on each side, so the line runs to the edges.
    QCOMPARE(out.size(), std::size_t(13));
    // Keys 10 to 20 are 11 samples; neighbours 9 and 21 make 13, so out[1] is sample 10 with 10 *
    // 0.5 = 5.
    QCOMPARE(out.front().key, 9.0);
    QCOMPARE(out.back().key, 21.0);
    QCOMPARE(out[1].value, 5.0);
}

void tst_TracePyramid::wideViewKeepsSpikes_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("spikeAt");
    QTest::newRow("100k, spike inside a bucket") << 100000 << 54321;
    QTest::newRow("1M, spike in the last partial bucket") << 1000000 << 999999;
    QTest::newRow("1M, spike at 0") << 1000000 << 0;
}

void tst_TracePyramid::wideViewKeepsSpikes()
{
    QFETCH(int, samples);
    QFETCH(int, spikeAt);
    std::vector<double> values(std::size_t(samples), 1.0);
    values[std::size_t(spikeAt)] = 500.0;
    // The dip sits at a third of the trace, index 33333 of 100000, clear of the spike in every
    // row.
    values[std::size_t(samples / 3)] = -300.0;
    TracePyramid p;
    p.assign(values);
    Points out;
    p.visible(0, samples, 1800, out);
    QVERIFY(out.size() <= 1800);
    // The lower bound rejects a reduction that keeps the extremes but loses the curve.
    QVERIFY(out.size() > 100);
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end(),
                                              [](const auto& a, const auto& b) { return a.value < b.value; });
    QCOMPARE(hi->value, 500.0);
    QCOMPARE(lo->value, -300.0);
    QVERIFY(
        std::is_sorted(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.key < b.key; }));
    // One percent of the trace is allowed, 1000 keys for 100000 samples.
    QVERIFY(std::fabs(hi->key - spikeAt) < samples / 100.0); // drawn near its own time
}

void tst_TracePyramid::appendMatchesAssign()
{
    std::vector<double> values;
    TracePyramid live;
    for (int i = 0; i < 70000; ++i) {
        // 7919 shares no factor with 1000, so each 1000 samples run through all values from -500
        // to 499 in scattered order.
        values.push_back((i * 7919 % 1000) - 500.0);
        live.append(values.back());
    }
    TracePyramid rebuilt;
    rebuilt.assign(values);
    Points a, b;
    live.visible(-5, 80000, 1000, a);
    rebuilt.visible(-5, 80000, 1000, b);
    // Sizes first: the loop indexes b by a's length, and a failed QCOMPARE leaves the function.
    QCOMPARE(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        QCOMPARE(a[i].key, b[i].key);
        QCOMPARE(a[i].value, b[i].value);
    }
}

void tst_TracePyramid::viewOutsideTheTrace()
{
    TracePyramid p;
    Points out;
    p.visible(0, 100, 1800, out);
    QVERIFY(out.empty());
    p.append(0.0);
    p.visible(0, 100, 1800, out);
    QCOMPARE(out.size(), std::size_t(1));
    // The vector still holds one point from the call before, so this also proves that visible
    // empties it.
    p.visible(500, 600, 1800, out);
    QVERIFY(out.empty());
    // These bounds exceed every integer type, so they must be clamped before they become indexes.
    p.visible(-1e300, 1e300, 1800, out);
    QCOMPARE(out.size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(tst_TracePyramid)
#include "tst_TracePyramid.moc"
