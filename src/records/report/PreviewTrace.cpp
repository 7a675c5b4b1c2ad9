#include "records/report/PreviewTrace.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TraceTimeText.h"
#include "records/data/Database.h"
#include "records/data/TraceStore.h"

#include <QSqlError>

#include <cmath>
#include <limits>

namespace Report {

void PreviewTrace::ClearGraph()
{
    SampleCount = 0;
    MatchCount = 0;
    Values.clear();
    HighLimits.clear();
    LowLimits.clear();
    RelValues.clear();
    MaxValue = -1000000000.0;
    MinValue = 1000000000.0;
    hasHigh = hasLow = hasRel = false;
}

QString PreviewTrace::ReDraw(const TraceStore& store, const TraceLimits& limits,
                             std::array<QString, labelCount>& captions)
{
    ClearGraph();
    QSqlError error;
    const std::optional<qint64> maxSeq = store.maxSeqNo(&error);
    if (error.isValid())
        return Database::errorText(error);
    const qlonglong m = std::max<qlonglong>(0, maxSeq.value_or(0));

    const auto size = qsizetype(m) + 1;
    Values.fill(0.0, size);
    HighLimits.fill(0.0, size);
    LowLimits.fill(0.0, size);
    RelValues.fill(0.0, size);

    hasHigh = TextRules::isNumber(limits.limHigh);
    hasLow = TextRules::isNumber(limits.limLow);
    hasRel = TextRules::isNumber(limits.txtRel);
    const double high = TextRules::numericValue(limits.limHigh);
    const double low = TextRules::numericValue(limits.limLow);
    const double rel = TextRules::numericValue(limits.txtRel);

    const auto visitRow = [&](const TraceRowView& row) {
        const double v =
            Overload::readingValue(QString::fromUtf8(row.primary.data(), qsizetype(row.primary.size())));
        // More rows than max(seqno) + 1 cannot come from the sample table; keep them all rather
        // than write past the arrays.
        if (SampleCount >= Values.size()) {
            Values.append(0.0);
            HighLimits.append(0.0);
            LowLimits.append(0.0);
            RelValues.append(0.0);
        }
        // An overload is a gap in the trace and no extreme: it counts as a sample only.
        const bool overload = Overload::isOverload(v);
        Values[SampleCount] = overload ? std::numeric_limits<double>::quiet_NaN() : v;
        if (hasHigh)
            HighLimits[SampleCount] = high;
        if (hasLow)
            LowLimits[SampleCount] = low;
        if (hasRel)
            RelValues[SampleCount] = rel;
        if (overload) {
            ++SampleCount;
            return;
        }
        if (v > MaxValue) {
            MaxValue = v;
            captions[5] = QStringLiteral("MAX:") + TextRules::generalNumber(v);
        }
        if (v < MinValue) {
            MinValue = v;
            captions[6] = QStringLiteral("MIN:") + TextRules::generalNumber(v);
        }
        if (v > low && v < high)
            ++MatchCount;
        ++SampleCount;
    };
    if (!store.visit(QString(), visitRow, &error)) {
        ClearGraph();
        return Database::errorText(error);
    }

    captions[4] = QStringLiteral("Match condition:") + QString::number(MatchCount);
    captions[1] = QStringLiteral("Total sample times:") + QString::number(SampleCount);
    captions[2] = QStringLiteral("interval:1sec");
    captions[3] = QStringLiteral("Total Time:") + TraceTime::ElapsedTimeText(SampleCount);
    return {};
}

} // namespace Report
