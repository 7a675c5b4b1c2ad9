#include "records/data/SampleRecorder.h"

#include "common/TextRules.h"
#include "common/TimeText.h"

#include <algorithm>
#include <cmath>

SampleRecorder::SampleRecorder(TraceStore& store)
    : store_(store)
{
}

SampleRecorder::Outcome SampleRecorder::record(const Reading& reading, const SampleConditions& conditions,
                                               const QString& intervalText)
{
    Outcome outcome;
    const double R = reading.primary;
    const SampleClassifier::Verdict verdict = matcher.classify(R, conditions, intervalText);
    if (!verdict.code)
        return outcome;

    // Times: the first stored sample is the start time itself; later ones add the whole seconds
    // since the previous stored sample.
    if (!startTime.isValid())
        startTime = reading.now; // never set (a triggered run): count from now
    double diff = 0.0;
    double elapsed = elapsedSec;
    QDateTime base = startTime;
    if (lastTick) {
        diff = std::round(reading.readTime - *lastTick);
        elapsed += diff;
    } else if (resumedAt) {
        // The gap since the resumed trace's last sample is wall-clock time (no monotonic time of
        // it is left); a clock that went back counts as no gap. The time base moves so that this
        // sample carries its real time and the later ones follow it.
        const qint64 gap = resumedAt->isValid() ? resumedAt->secsTo(reading.now) : 0;
        diff = double(std::max<qint64>(0, gap));
        elapsed += diff;
        base = reading.now.addSecs(-qint64(elapsed));
    }
    StoredSample& sample = outcome.sample;
    sample.seqNo = nextSeqNo;
    sample.recTime = TimeText::dateTime(base.addSecs(qint64(elapsed)));
    sample.primary = TextRules::generalNumber(R) + QLatin1Char(' ') + reading.primaryUnit;
    // A reading without a second number stores none, not the last one another function gave.
    if (reading.second)
        sample.second = TextRules::generalNumber(*reading.second) + QLatin1Char(' ') + reading.secondUnit;
    sample.reason = *verdict.code;
    sample.timeTick = qint64(std::llround(elapsed));
    sample.diffLastTime = qint64(diff);

    if (!store_.append(sample, &outcome.error)) {
        // Nothing of the trace's state moves on: the next sample takes this one's number.
        outcome.status = Outcome::Status::Failed;
        outcome.storingChanged = !failing_;
        if (!failing_) {
            unstored_ = 0;
            firstUnstored_ = reading.now;
        }
        failing_ = true;
        ++unstored_;
        lastUnstored_ = reading.now;
        return outcome;
    }
    outcome.status = Outcome::Status::Stored;
    outcome.storingChanged = failing_;
    failing_ = false;
    outcome.first = !lastTick && !resumedAt;
    matcher.stored(R);
    startTime = base;
    resumedAt.reset();
    elapsedSec = elapsed;
    lastTick = reading.readTime;
    nextSeqNo = sample.seqNo + 1;
    return outcome;
}

void SampleRecorder::reset()
{
    // A new trace: its times are those its samples are taken at, never the cleared trace's start.
    startTime = QDateTime();
    matcher.reset();
    elapsedSec = 0.0;
    lastTick.reset();
    resumedAt.reset();
    nextSeqNo = 0;
}

void SampleRecorder::resume(const TraceEnd& last)
{
    reset();
    nextSeqNo = last.seqNo + 1;
    elapsedSec = double(last.timeTick);
    resumedAt = TimeText::parseDateTime(last.recTime);
}
