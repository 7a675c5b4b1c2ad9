/*
 * Compares the store's working trace with the saved records and adds it as a new record when none
 * matches. The steps run in order: count the samples, look for an identical record, read the rows
 * to fill the header, save. They share one error field, and a failed step ends the sequence with
 * ok false. An empty or already recorded trace returns ok with keptAs unset.
 */
#include "logger/TraceRecovery.h"

#include "records/data/Database.h"
#include "records/data/TraceStore.h"

namespace TraceRecovery {

namespace {

// A record whose samples are those of the working trace, row for row (SeqNo, time, readings).
constexpr const char* RecordOfTemp =
    "select m.RecNo from datamain m"
    " where (select count(*) from datadetail d where d.recno = m.RecNo) = (select count(*) from datatemp)"
    " and not exists (select 1 from datatemp t where not exists (select 1 from datadetail d"
    " where d.recno = m.RecNo and d.SeqNo = t.SeqNo and d.RecTime = t.RecTime and d.PVal = t.PVal"
    " and d.SVal = t.SVal)) limit 1";

// "3.21 V" -> "V"; a reading without a unit gives an empty one.
QString unitOf(const std::string_view reading)
{
    const auto space = reading.find(' ');
    if (space == std::string_view::npos)
        return {};
    // In "3.21 V" the space is at 4 of 6 characters, so one character is taken from position 5.
    return QString::fromUtf8(reading.data() + space + 1, qsizetype(reading.size() - space - 1)).trimmed();
}

} // namespace

Result keepUnsavedTrace(TraceStore& store, const QString& memo)
{
    Result result;
    const std::optional<qint64> count = store.count(&result.error);
    if (!count) {
        result.ok = false;
        return result;
    }
    result.samples = *count;
    if (*count == 0)
        return result;
    const QVariant existing = Database::scalar(store.database(), RecordOfTemp, {}, &result.error);
    // Tested before the value, so a failed query is not taken for "no such record" and answered
    // with a duplicate.
    if (result.error.isValid()) {
        result.ok = false;
        return result;
    }
    if (!existing.isNull())
        return result;

    TraceRecordHeader header;
    header.memo = memo;
    header.recStyle = QStringLiteral("0");
    bool first = true;
    // Start time and units come from the first row, while the end time is overwritten by each row;
    // a single sample therefore starts and ends at the same time.
    if (!store.visit(
            QString(),
            [&](const TraceRowView& row) {
                const QString time = QString::fromUtf8(row.recTime.data(), qsizetype(row.recTime.size()));
                if (first) {
                    header.startTime = time;
                    header.primaryUnit = unitOf(row.primary);
                    header.secondUnit = unitOf(row.second);
                    first = false;
                }
                header.endTime = time;
            },
            &result.error)) {
        result.ok = false;
        return result;
    }
    if (!store.saveRecord(header, &result.error)) {
        result.ok = false;
        return result;
    }
    result.keptAs = header.recNo;
    return result;
}

} // namespace TraceRecovery
