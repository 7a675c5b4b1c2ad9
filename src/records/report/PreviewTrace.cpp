/*
 * Turns the stored readings into the points, limit lines and caption texts that the preview shows.
 * A rebuild empties the object, sizes Values from the highest SeqNo, then adds the rows one by one
 * while counting samples, matches and extremes. ReDraw goes on to the lines and captions itself;
 * after a bare read the caller still has to call thin and captionsInto. Thinning comes last
 * because it replaces Values, while the counts and extremes go on describing the whole trace.
 */
#include "records/report/PreviewTrace.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TraceTimeText.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"

#include <QSqlError>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Report {

// The extremes start crossed, so the first reading replaces both and captionsInto can tell that
// none came.
void PreviewTrace::ClearGraph()
{
    SampleCount = 0;
    MatchCount = 0;
    Values.clear();
    HighLimits.clear();
    LowLimits.clear();
    RelValues.clear();
    Keys.clear();
    MaxValue = -1000000000.0;
    MinValue = 1000000000.0;
    hasHigh = hasLow = hasRel = false;
}

QString PreviewTrace::ReDraw(const TraceStore& store, const TraceLimits& limits,
                             std::array<QString, labelCount>& captions)
{
    QString why;
    if (store.clearPending()) {
        // The rows in the table are an old trace's: none of them is this one's.
        ClearGraph();
        QSqlError error;
        const std::optional<qint64> max = store.maxSeqNo(&error);
        if (error.isValid())
            return Database::errorText(error);
        // Only the length and limits are set: a highest SeqNo of 9 gives ten zeros and a sample
        // count of 0.
        begin(std::max<qint64>(0, max.value_or(0)), limits);
    } else if (!read(store.database(), limits, &why)) {
        ClearGraph();
        return why;
    }
    fillLines();
    captionsInto(captions);
    return {};
}

bool PreviewTrace::read(const QSqlDatabase& db, const TraceLimits& limits, QString* why,
                        const std::function<bool(qint64, qint64)>& goOn)
{
    ClearGraph();
    // The highest SeqNo and the rows are of one moment.
    Database::Transaction snapshot(db);
    QSqlError error;
    const QVariant max = Database::scalar(db, Statements::MaxSeqNoTemp, {}, &error);
    if (error.isValid()) {
        *why = Database::errorText(error);
        return false;
    }
    // An empty table gives a null maximum, taken as 0, so Values still holds one point.
    const qint64 m = max.isNull() ? 0 : std::max<qint64>(0, max.toLongLong());
    begin(m, limits);
    bool stopped = false;
    const bool visited = TraceReader::visitPrimaries(
        db,
        [&](std::string_view primary) {
            // The callback has no way to end the visit, so rows after a stop are ignored here.
            if (stopped)
                return;
            add(primary);
            if (goOn && SampleCount % CopySteps::chunk == 0)
                stopped = !goOn(SampleCount, m + 1);
        },
        &error);
    // Half a trace is never kept. A stop leaves *why untouched, which is how the caller tells it
    // from a database error.
    if (stopped || !visited) {
        ClearGraph();
        if (!visited)
            *why = Database::errorText(error);
        return false;
    }
    return true;
}

void PreviewTrace::begin(qint64 maxSeqNo, const TraceLimits& limits)
{
    // As many points as max(seqno) + 1: a trace with gaps in its numbers ends in zeros.
    Values.fill(0.0, qsizetype(maxSeqNo) + 1);
    hasHigh = TextRules::isNumber(limits.limHigh);
    hasLow = TextRules::isNumber(limits.limLow);
    hasRel = TextRules::isNumber(limits.txtRel);
    high_ = TextRules::numericValue(limits.limHigh);
    low_ = TextRules::numericValue(limits.limLow);
    rel_ = TextRules::numericValue(limits.txtRel);
}

// Readings are placed by arrival, not by SeqNo: rows numbered 1, 2 and 5 fill points 0 to 2, and
// points 3 to 5 stay zero.
void PreviewTrace::add(std::string_view primary)
{
    const double v = Overload::readingValue(QString::fromUtf8(primary.data(), qsizetype(primary.size())));
    // More rows than max(seqno) + 1 cannot come from the sample table; keep them all rather than
    // write past the array.
    if (SampleCount >= Values.size())
        Values.append(0.0);
    // An overload is a gap in the trace and no extreme: it counts as a sample only.
    const bool overload = Overload::isOverload(v);
    Values[SampleCount] = overload ? std::numeric_limits<double>::quiet_NaN() : v;
    ++SampleCount;
    if (overload)
        return;
    MaxValue = std::max(MaxValue, v);
    MinValue = std::min(MinValue, v);
    // Both limits are exclusive: with 1 and 5, a reading of 5 does not match.
    if (v > low_ && v < high_)
        ++MatchCount;
}

void PreviewTrace::fillLines()
{
    const auto line = [this](bool has, double value, QList<double>& points) {
        points.fill(0.0, Values.size());
        if (!has)
            return;
        // Once thinned, an index is no longer a sample number, so the key is what is compared with
        // SampleCount.
        for (qsizetype i = 0; i < points.size(); ++i)
            if ((Keys.isEmpty() ? double(i) : Keys[i]) < SampleCount)
                points[i] = value;
    };
    line(hasHigh, high_, HighLimits);
    line(hasLow, low_, LowLimits);
    line(hasRel, rel_, RelValues);
}

void PreviewTrace::captionsInto(std::array<QString, labelCount>& captions) const
{
    // No reading but overloads: the extremes keep their captions.
    if (MaxValue >= MinValue) {
        captions[5] = QStringLiteral("MAX:") + TextRules::generalNumber(MaxValue);
        captions[6] = QStringLiteral("MIN:") + TextRules::generalNumber(MinValue);
    }
    captions[4] = QStringLiteral("Match condition:") + QString::number(MatchCount);
    captions[1] = QStringLiteral("Total sample times:") + QString::number(SampleCount);
    captions[2] = QStringLiteral("interval:1sec");
    captions[3] = QStringLiteral("Total Time:") + TraceTime::ElapsedTimeText(SampleCount);
}

void PreviewTrace::thin(double lower, double upper, int columns)
{
    const qsizetype n = Values.size();
    // Below four points a column nothing is gained.
    const double span = std::max(1.0, upper - lower);
    // A span of 8000 over 500 columns gives runs of 4 samples; both lower bounds of 1 keep the
    // division and the loop step valid.
    const qsizetype width =
        std::max<qsizetype>(1, qsizetype(std::floor(span / (4.0 * std::max(1, columns)))));
    // One sample or more beyond each edge is kept, so the curve reaches the border: 10.5 to 20.2
    // takes samples 9 to 22.
    const qsizetype from = std::clamp<qsizetype>(qsizetype(std::floor(lower)) - 1, 0, n);
    const qsizetype to = std::clamp<qsizetype>(qsizetype(std::ceil(upper)) + 2, from, n);
    // Values that already have keys are not thinned again, as their indexes no longer name
    // samples.
    if (!Keys.isEmpty() || (width == 1 && from == 0 && to == n)) {
        fillLines();
        return;
    }
    QList<double> keys;
    QList<double> values;
    const auto keep = [&](qsizetype i) {
        if (keys.isEmpty() || keys.last() < double(i)) {
            keys.append(double(i));
            values.append(Values[i]);
        }
    };
    for (qsizetype start = from; start < to; start += width) {
        const qsizetype end = std::min(to, start + width);
        qsizetype lowest = -1, highest = -1, gap = -1;
        for (qsizetype i = start; i < end; ++i) {
            const double v = Values[i];
            // NaN is tested first; as a starting extreme it would make every later comparison
            // false.
            if (std::isnan(v)) {
                if (gap < 0)
                    gap = i;
                continue;
            }
            if (lowest < 0 || v < Values[lowest])
                lowest = i;
            if (highest < 0 || v > Values[highest])
                highest = i;
        }
        // Sorting restores time order: 40, 43, 41, -1, 43 keeps 40, 41, 43, since -1 means none
        // and keep drops repeats.
        std::array<qsizetype, 5> picked{start, lowest, highest, gap, end - 1};
        std::sort(picked.begin(), picked.end());
        for (const qsizetype i : picked)
            if (i >= 0)
                keep(i);
    }
    Keys = std::move(keys);
    Values = std::move(values);
    fillLines();
}

} // namespace Report
