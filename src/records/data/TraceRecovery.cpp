#include "records/data/TraceRecovery.h"

#include "common/TimeText.h"

namespace TraceRecovery {

namespace {

// The unit of a stored "value unit" text; empty when it has none.
QString unitOf(const QString& stored)
{
    const qsizetype space = stored.indexOf(QLatin1Char(' '));
    return space < 0 ? QString() : stored.mid(space + 1).trimmed();
}

} // namespace

std::optional<Unsaved> find(const TraceStore& store, QSqlError* error)
{
    QSqlError e;
    const std::optional<qint64> samples = store.count(&e);
    if (!samples || *samples == 0) {
        if (error && e.isValid())
            *error = e;
        return std::nullopt;
    }
    Unsaved trace;
    trace.samples = *samples;
    const std::optional<TraceEnd> first = store.first(&e);
    const std::optional<TraceEnd> last = first ? store.last(&e) : std::nullopt;
    if (!first || !last) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    trace.first = *first;
    trace.last = *last;
    if (store.recordHoldingTrace(&e) || e.isValid()) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    // A memo that cannot be read is no reason to leave the trace unkept: the recovery's own memo
    // stands in.
    trace.memo = store.keptMemo().value_or(QString());
    return trace;
}

QString question(const Unsaved& trace)
{
    return QStringLiteral(
               "An unsaved trace of %1 samples (from %2 to %3) was found. Save it as a trace record?")
        .arg(trace.samples)
        .arg(trace.first.recTime, trace.last.recTime);
}

QString memo(const QDateTime& when)
{
    return QStringLiteral("Recovered unsaved trace, %1").arg(TimeText::dateTime(when));
}

TraceRecordHeader header(const Unsaved& trace, const QDateTime& when)
{
    TraceRecordHeader h;
    h.startTime = trace.first.recTime;
    h.endTime = trace.last.recTime;
    h.memo = trace.memo.isEmpty() ? memo(when) : trace.memo;
    h.primaryUnit = unitOf(trace.first.primary);
    h.secondUnit = unitOf(trace.first.second);
    h.recStyle = QStringLiteral("0");
    return h;
}

std::optional<TraceRecordHeader> keep(TraceStore& store, const Unsaved& trace, const QDateTime& when,
                                      bool* cleared, QSqlError* error, const CopySteps* steps)
{
    TraceRecordHeader h = header(trace, when);
    if (cleared)
        *cleared = false;
    if (!store.saveRecord(h, error, steps))
        return std::nullopt;
    // Saved first, cleared after: a failed clearing leaves a copy of the record behind, which the
    // next start-up recognises as saved.
    const bool ok = store.clear();
    if (cleared)
        *cleared = ok;
    return h;
}

} // namespace TraceRecovery
