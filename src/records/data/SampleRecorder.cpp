#include "records/data/SampleRecorder.h"

#include "common/TextRules.h"
#include "common/TimeText.h"
#include "core/SafeWrite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Rows per transaction when the queue is written back: one sync each, short enough that the
// time budget is checked often.
constexpr std::size_t batchRows = 256;

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

SampleRecorder::SampleRecorder(TraceStore& store)
    : store_(store)
{
}

void SampleRecorder::setWaitingLimit(qsizetype limit)
{
    limit_ = std::max<qsizetype>(1, limit);
}

qsizetype SampleRecorder::waitingLimitFrom(const QString& iniPath)
{
    const QSettings ini(iniPath, QSettings::IniFormat);
    bool ok = false;
    const qlonglong value =
        ini.value(QStringLiteral("Storing/WaitingLimit")).toString().trimmed().toLongLong(&ok);
    return ok && value > 0 ? qsizetype(value) : defaultWaitingLimit;
}

SampleRecorder::Outcome SampleRecorder::record(const Reading& reading, const SampleConditions& conditions,
                                               const QString& intervalText)
{
    Outcome outcome;
    const bool failingBefore = failing_;
    // Older samples go first, at every reading, whether or not this one qualifies.
    if (!waiting_.empty()) {
        Retry retried = retry();
        outcome.writtenBack = std::move(retried.written);
        outcome.error = retried.error;
    }
    const double R = reading.primary;
    const SampleClassifier::Verdict verdict = matcher.classify(R, conditions, intervalText);
    if (!verdict.code) {
        outcome.storingChanged = failingBefore != failing_;
        snapshot(outcome);
        return outcome;
    }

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

    // A sample that waits counts as taken: the next one follows it in number and time.
    if (waiting_.empty() && store_.append(sample, &outcome.error)) {
        outcome.status = Outcome::Status::Stored;
        failing_ = false;
    } else {
        // Told by the time it is stored with, so that a span told matches the rows.
        wait(sample, TimeText::parseDateTime(sample.recTime), outcome);
    }
    outcome.storingChanged = failingBefore != failing_;
    outcome.first = !lastTick && !resumedAt;
    matcher.stored(R);
    startTime = base;
    resumedAt.reset();
    elapsedSec = elapsed;
    lastTick = reading.readTime;
    nextSeqNo = sample.seqNo + 1;
    snapshot(outcome);
    return outcome;
}

void SampleRecorder::snapshot(Outcome& outcome) const
{
    outcome.waiting = waitingCount();
    outcome.waitingLimit = limit_;
    outcome.failing = failing_;
    outcome.unstored = unstored_;
    outcome.droppedLately = droppedLately_;
    outcome.clearPending = store_.clearPending();
}

void SampleRecorder::wait(const StoredSample& sample, const QDateTime& taken, Outcome& outcome)
{
    outcome.status = Outcome::Status::Waiting;
    if (!failing_) {
        unstored_ = {};
        droppedLately_ = {};
    }
    failing_ = true;
    unstored_.add(taken);
    while (qsizetype(waiting_.size()) >= limit_) {
        const QDateTime oldest = waiting_.front().taken;
        droppedLately_.add(oldest);
        droppedTotal_.add(oldest);
        ++outcome.droppedNow;
        waiting_.pop_front();
    }
    waiting_.push_back({sample, taken});
}

SampleRecorder::Retry SampleRecorder::retry(int budgetMs)
{
    Retry result;
    QElapsedTimer spent;
    spent.start();
    std::vector<StoredSample> batch;
    while (!waiting_.empty()) {
        batch.clear();
        const std::size_t n = std::min(batchRows, waiting_.size());
        for (std::size_t i = 0; i < n; ++i)
            batch.push_back(waiting_[i].sample);
        if (!store_.appendAll(batch, &result.error))
            break;
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(n));
        std::move(batch.begin(), batch.end(), std::back_inserter(result.written));
        if (spent.elapsed() >= budgetMs)
            break;
    }
    if (waiting_.empty() && failing_) {
        failing_ = false;
        result.storingChanged = true;
        result.error = QSqlError();
    }
    result.waiting = waitingCount();
    result.unstored = unstored_;
    result.droppedLately = droppedLately_;
    return result;
}

SampleRecorder::Settled SampleRecorder::settle(int lastTryMs, const QString& folder,
                                               const std::function<QDateTime()>& now)
{
    Settled settled;
    settled.waiting = waitingCount();
    QElapsedTimer spent;
    spent.start();
    while (!waiting_.empty() && spent.elapsed() < lastTryMs) {
        Retry retried = retry(lastTryMs);
        std::move(retried.written.begin(), retried.written.end(), std::back_inserter(settled.written));
        if (retried.storingChanged) {
            settled.storedAgain = true;
            settled.waited = unstored_;
            settled.droppedLately = droppedLately_;
        }
        if (!waiting_.empty())
            QThread::msleep(200);
    }
    settled.left = waitingCount();
    if (settled.left > 0)
        settled.file = saveWaiting(folder, now(), &settled.why);
    settled.droppedTotal = droppedTotal_;
    return settled;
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

QString SampleRecorder::waitingFileName(const QDateTime& now)
{
    return QStringLiteral("QTV5170-unstored-%1.csv").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString SampleRecorder::saveWaiting(const QString& folder, const QDateTime& now, QString* error)
{
    if (waiting_.empty())
        return QString();
    QString path = QDir(folder).filePath(waitingFileName(now));
    // Never over an earlier file of the same second.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(
            waitingFileName(now).replace(QStringLiteral(".csv"), QStringLiteral("-%1.csv").arg(n)));
    QByteArray text("SeqNo,RecTime,Primary,Second,Reason,TimeTick,DiffLastTime\n");
    for (const Waiting& w : waiting_) {
        const StoredSample& s = w.sample;
        text += QByteArray::number(s.seqNo) + ',' + csvField(s.recTime) + ',' + csvField(s.primary) + ',' +
                csvField(s.second) + ',' + QByteArray(1, s.reason) + ',' + QByteArray::number(s.timeTick) +
                ',' + QByteArray::number(s.diffLastTime) + '\n';
    }
    if (!SafeWrite::writeFile(path, text, error))
        return QString();
    waiting_.clear();
    return path;
}
