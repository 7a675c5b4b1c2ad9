/*
 * Feeds samples to GraphModel and checks the figures it keeps as they arrive. A trace is filled in
 * one of two ways: live, with one add per sample that brings its own limits, or from stored rows,
 * with beginRebuild, an addRebuilt per value and endRebuild, where the limits are given once for
 * the run. A clear comes between runs. The last test checks StepLine, a sequence that merges equal
 * neighbours into runs, against a std::vector.
 */
#include "views/GraphModel.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

// The trace data of the trend graph without a window: counts, extremes, match count, the
// magnitude that drives the scale, and the running mean and deviation.
class tst_GraphModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stepLineReadsAsAPlainArray_data();
    void stepLineReadsAsAPlainArray();
    void matchCount_data();
    void matchCount();
    void extremesAreStrict();
    void clearForgetsMagnitude();
    void limitsStoredOnlyWhenNumbers();
    void rebuildFlatLimitsAndZeroGaps();
    void meanAndDeviationAgainstTwoPass();
    void overloadsAreGapsNotValues_data();
    void overloadsAreGapsNotValues();
};

// Leaves high and low absent when not given but sets the match limits to 0, so a sample without
// limits has the empty band between 0 and 0 and matches nothing. Mind the order: high comes before
// low.
static GraphModel::Sample sample(double v, std::optional<double> high = {}, std::optional<double> low = {})
{
    GraphModel::Sample s;
    s.value = v;
    s.high = high;
    s.low = low;
    s.matchHigh = high.value_or(0.0);
    s.matchLow = low.value_or(0.0);
    return s;
}

void tst_GraphModel::overloadsAreGapsNotValues_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("rebuilt"); // through the rebuild from the database, else live
    // The bound 9.9e37 itself counts as an overload, with either sign; 1e38 lies beyond it.
    const QList<double> mixed{2.0, 9.9e37, 4.0, -9.9e37, 6.0, 1e38};
    QTest::newRow("live") << mixed << false;
    QTest::newRow("rebuilt") << mixed << true;
}

void tst_GraphModel::overloadsAreGapsNotValues()
{
    QFETCH(QList<double>, values);
    QFETCH(bool, rebuilt);
    GraphModel m;
    if (rebuilt)
        m.beginRebuild(values.size(), 10.0, 0.0, {}, 0.0, 10.0);
    for (double v : values) {
        const GraphModel::Added added = rebuilt ? m.addRebuilt(v) : m.add(sample(v, 10.0, 0.0));
        if (std::fabs(v) >= 9.9e37)
            QVERIFY(!added.newMax && !added.newMin && !added.newMagnitude);
    }
    if (rebuilt)
        m.endRebuild();
    // Overloads take a place in the trace but enter no figure: 2, 4 and 6 give the mean 4 and the
    // deviation sqrt((4 + 0 + 4) / 2) = 2, and these three lie strictly between the limits 0 and
    // 10.
    QCOMPARE(m.SampleCount(), 6);
    QCOMPARE(m.MaxValue(), 6.0);
    QCOMPARE(m.MinValue(), 2.0);
    QCOMPARE(m.MaxMagnitude(), 6.0);
    QCOMPARE(m.MatchCount(), 3);
    QCOMPARE(*m.mean(), 4.0);
    QCOMPARE(*m.standardDeviation(), 2.0);
    // A gap is a NaN in its own slot, so the indices of later samples do not shift.
    for (int i : {1, 3, 5})
        QVERIFY(std::isnan(m.Values().at(std::size_t(i))));
    QCOMPARE(m.Values().at(2), 4.0);
}

void tst_GraphModel::matchCount_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("limits"); // low 1, high 3 (else both empty)
    QTest::addColumn<int>("matches");
    QTest::newRow("empty limits match nothing") << QList<double>{-1, 0, 1, 2} << false << 0;
    // The limits 1 and 3 themselves do not match; 1.5 and 2 do.
    QTest::newRow("strictly between") << QList<double>{1, 1.5, 2, 3, 4} << true << 2;
}

void tst_GraphModel::matchCount()
{
    QFETCH(QList<double>, values);
    QFETCH(bool, limits);
    QFETCH(int, matches);
    GraphModel m;
    for (double v : values)
        m.add(limits ? sample(v, 3.0, 1.0) : sample(v));
    QCOMPARE(m.MatchCount(), matches);
    QCOMPARE(m.SampleCount(), int(values.size()));
}

// An empty trace has the index -1. A later equal value does not move an index: 5 comes at 1 and 3,
// -1 at 2 and 4, and the earlier place stays.
void tst_GraphModel::extremesAreStrict()
{
    GraphModel m;
    QCOMPARE(m.MaxIndex(), -1);
    QCOMPARE(m.MinIndex(), -1);
    for (double v : {2.0, 5.0, -1.0, 5.0, -1.0, 3.0})
        m.add(sample(v));
    QCOMPARE(m.MaxValue(), 5.0);
    QCOMPARE(m.MaxIndex(), 1); // the first of two equal maxima
    QCOMPARE(m.MinValue(), -1.0);
    QCOMPARE(m.MinIndex(), 2);
    QCOMPARE(m.MaxMagnitude(), 5.0);
}

void tst_GraphModel::clearForgetsMagnitude()
{
    GraphModel m;
    m.add(sample(-600));
    m.setValueHalfSpan(1200);
    m.setZoomWholeRun(1);
    m.clear();
    QCOMPARE(m.SampleCount(), 0);
    QCOMPARE(m.MaxIndex(), -1);
    // The extremes start on the wrong side, so the next sample replaces both, as the 3 below does.
    QCOMPARE(m.MaxValue(), -1000000000.0);
    QCOMPARE(m.MinValue(), 1000000000.0);
    QCOMPARE(m.ZoomWholeRun(), 0);
    QVERIFY(m.Values().empty());
    QVERIFY(!m.mean());
    // The cleared trace's magnitude goes with it: the next sample sets the scale again.
    QCOMPARE(m.MaxMagnitude(), 0.0);
    // Unlike the zoom, the half span outlives clear.
    QCOMPARE(m.ValueHalfSpan(), 1200.0);
    const GraphModel::Added a = m.add(sample(3));
    QVERIFY(a.newMagnitude);
    QCOMPARE(m.MaxMagnitude(), 3.0);
    QVERIFY(a.newMax && a.newMin);
}

void tst_GraphModel::limitsStoredOnlyWhenNumbers()
{
    GraphModel m;
    m.add(sample(1, 9.0, std::nullopt));
    m.add(sample(2, std::nullopt, -4.0));
    // A missing limit is stored as 0, so the arrays stay as long as the samples and share their
    // index.
    QCOMPARE(m.HighLimits(), (std::vector<double>{9, 0}));
    QCOMPARE(m.LowLimits(), (std::vector<double>{0, -4}));
    QCOMPARE(m.RelValues(), (std::vector<double>{0, 0}));
}

void tst_GraphModel::rebuildFlatLimitsAndZeroGaps()
{
    GraphModel m;
    m.add(sample(50, 100.0, 1.0)); // a live run first: its counts do not carry over
    m.clear();
    // Largest stored number 4 but only three rows: the last two entries stay 0.
    m.beginRebuild(5, 10.0, std::nullopt, 2.5, 0.0, 10.0);
    for (double v : {1.0, 12.0, 7.0})
        m.addRebuilt(v);
    m.endRebuild();
    // Counts the rows added, not the five entries announced. Of these, 1 and 7 lie between 0 and
    // 10; 12 does not.
    QCOMPARE(m.SampleCount(), 3);
    QCOMPARE(m.MatchCount(), 2);
    QCOMPARE(m.Values(), (std::vector<double>{1, 12, 7, 0, 0}));
    QCOMPARE(m.HighLimits(), (std::vector<double>{10, 10, 10, 0, 0}));
    QCOMPARE(m.LowLimits(), (std::vector<double>(5, 0.0)));
    QCOMPARE(m.RelValues(), (std::vector<double>{2.5, 2.5, 2.5, 0, 0}));
    QCOMPARE(m.MaxIndex(), 1);
    QCOMPARE(m.MaxMagnitude(), 12.0); // the rebuilt trace's own, not the cleared run's

    // More rows than announced: the arrays grow rather than overflow.
    m.clear();
    m.beginRebuild(1, std::nullopt, std::nullopt, std::nullopt, 0, 0);
    for (double v : {1.0, 2.0, 3.0})
        m.addRebuilt(v);
    m.endRebuild();
    QCOMPARE(m.Values(), (std::vector<double>{1, 2, 3}));
}

// The sum of 5000 squares near 1e12 is about 5e15, where neighbouring doubles lie 1 apart, while
// the squared deviations add up to only about 0.17. The reference takes the mean first and then
// the deviations, and so keeps that part.
void tst_GraphModel::meanAndDeviationAgainstTwoPass()
{
    // Readings with a large offset: a naive sum of squares loses the deviation.
    QRandomGenerator rng(20261231);
    std::vector<double> values;
    for (int i = 0; i < 5000; ++i)
        values.push_back(1.0e6 + (rng.generateDouble() - 0.5) * 0.02);

    GraphModel m;
    QVERIFY(!m.mean());
    m.add(sample(values[0]));
    QVERIFY(m.mean());
    QVERIFY(!m.standardDeviation()); // one sample has no deviation
    for (std::size_t i = 1; i < values.size(); ++i)
        m.add(sample(values[i]));

    double sum = 0;
    for (double v : values)
        sum += v;
    const double mean = sum / double(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    // Divides by n - 1, which is why a single sample has no deviation.
    const double sd = std::sqrt(squares / double(values.size() - 1));

    QVERIFY(std::fabs(*m.mean() - mean) <= 1e-9 * std::fabs(mean));
    QVERIFY2(
        std::fabs(*m.standardDeviation() - sd) <= 1e-6 * sd,
        qPrintable(QStringLiteral("%1 vs %2").arg(*m.standardDeviation(), 0, 'g', 17).arg(sd, 0, 'g', 17)));

    m.clear();
    QVERIFY(!m.mean());
    QVERIFY(!m.standardDeviation());
}

QTEST_GUILESS_MAIN(tst_GraphModel)
void tst_GraphModel::stepLineReadsAsAPlainArray_data()
{
    // Few values make equal neighbours, and so merges, frequent; nine over 200 entries give many
    // short runs.
    QTest::addColumn<int>("values"); // distinct values the entries take
    QTest::addColumn<int>("size");
    QTest::newRow("two values, short") << 2 << 12;
    QTest::newRow("three values") << 3 << 40;
    QTest::newRow("many values") << 9 << 200;
}

// Applies 2000 random steps to both containers and compares them after each one, so a difference
// shows at the step that made it. The seed comes from the row, so a failure repeats.
void tst_GraphModel::stepLineReadsAsAPlainArray()
{
    QFETCH(int, values);
    QFETCH(int, size);
    // Entries set anywhere, grown and cut, against a plain array doing the same.
    QRandomGenerator random(quint32(values * 1000 + size));
    StepLine line;
    std::vector<double> plain;
    line.assign(std::size_t(size), 0.0);
    plain.assign(std::size_t(size), 0.0);
    for (int step = 0; step < 2000; ++step) {
        const int what = random.bounded(20);
        const double value = random.bounded(values);
        // About one step in twenty resizes, to between 0 and twice the first size; entries added
        // by growing take the value.
        if (what == 0) {
            const auto n = std::size_t(random.bounded(2 * size + 1));
            line.resize(n, value);
            plain.resize(n, value);
        } else if (!plain.empty()) {
            // An emptied array has no index to set, so such steps change nothing until a resize
            // makes it grow again.
            const auto i = std::size_t(random.bounded(int(plain.size())));
            line.set(i, value);
            plain[i] = value;
        }
        QCOMPARE(line.size(), plain.size());
        QCOMPARE(line.expanded(), plain);
        // Runs stay merged: no two neighbours hold one value.
        for (std::size_t r = 1; r < line.runs().size(); ++r)
            QVERIFY(line.runs()[r].value != line.runs()[r - 1].value);
    }
}

#include "tst_GraphModel.moc"
