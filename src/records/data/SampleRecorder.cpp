#include "records/data/SampleRecorder.h"

#include "common/TextRules.h"
#include "common/TimeText.h"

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
    if (lastTick) {
        diff = std::round(reading.readTime - *lastTick);
        elapsed += diff;
    }
    StoredSample& sample = outcome.sample;
    sample.seqNo = nextSeqNo;
    sample.recTime = TimeText::dateTime(startTime.addSecs(qint64(elapsed)));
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
    outcome.first = !lastTick;
    matcher.stored(R);
    elapsedSec = elapsed;
    lastTick = reading.readTime;
    nextSeqNo = sample.seqNo + 1;
    return outcome;
}

void SampleRecorder::reset()
{
    matcher.reset();
    elapsedSec = 0.0;
    lastTick.reset();
    nextSeqNo = 0;
}
