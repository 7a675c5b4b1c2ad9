/*
 * Serves the rows of the sample table by number while holding only page anchors and a few pages of
 * text. A relisting is a scan followed by an install of what it found; the scan touches no
 * listing, so it can run on another connection and its result be handed over through adopt. From
 * then on appended extends the listing, and row fetches pages on demand, each starting at its
 * anchor's SeqNo instead of at a row offset. The row count, the last SeqNo and the anchors have to
 * move together, because readPage indexes the anchors by page number without a check.
 */
#include "records/data/TraceListing.h"

#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

TraceListing::TraceListing(QString connection)
    : connection_(std::move(connection))
{
}

void TraceListing::clear()
{
    reason_.clear();
    relisted_ = 0;
    rows_ = 0;
    upTo_.reset();
    // With -1 a first sample of SeqNo 0 can still be appended, since appended refuses whatever is
    // not above last_.
    last_ = -1;
    anchors_.clear();
    anchors_.shrink_to_fit();
    pages_.clear();
}

bool TraceListing::relist(const QString& reason, QSqlError* error)
{
    clear();
    reason_ = reason;
    // An old trace whose clearing failed is no longer the trace: nothing of it is listed.
    if (TraceStore(connection_).clearPending())
        return true;
    std::optional<ListingScan> found = scan(QSqlDatabase::database(connection_, false), reason, error);
    if (!found) {
        clear();
        return false;
    }
    install(std::move(*found));
    return true;
}

std::optional<ListingScan> TraceListing::scan(const QSqlDatabase& dbIn, const QString& reason,
                                              QSqlError* error,
                                              const std::function<bool(qint64, qint64)>& goOn)
{
    QSqlDatabase db = dbIn;
    ListingScan found;
    found.reason = reason;
    // The span and the scan read one state of the table.
    const bool own = db.isOpen() && db.transaction();
    auto finish = [&](bool ok) -> std::optional<ListingScan> {
        // Ended after a failed read too, as nothing was written. When the begin was refused, as
        // SQLite does inside a transaction already open, that one is left to its owner.
        if (own)
            db.commit();
        if (!ok)
            return std::nullopt;
        return std::move(found);
    };
    qint64 count = 0, lowest = 0, highest = -1;
    {
        QSqlQuery span(db);
        span.setForwardOnly(true);
        if (!Database::run(span, Statements::CountTemp, {}, error) || !span.next())
            return finish(false);
        count = span.value(0).toLongLong();
        if (!Database::run(span, Statements::MinSeqNoTemp, {}, error) || !span.next())
            return finish(false);
        lowest = span.value(0).toLongLong();
        if (!Database::run(span, Statements::MaxSeqNoTemp, {}, error) || !span.next())
            return finish(false);
        highest = span.value(0).toLongLong();
        span.finish();
    }
    // Null min and max have read as 0 here, so the count alone tells an empty table; upTo then
    // stays unset and install turns it into -1.
    if (count == 0)
        return finish(true);
    found.upTo = highest;
    // SeqNo is the primary key, so no value repeats and one gap makes the span larger than the
    // count: 5 to 9 with 5 rows is unbroken (9 - 5 + 1 = 5), with 4 rows it is not.
    if (reason.isEmpty() && highest - lowest + 1 == count) {
        // Every SeqNo from the lowest to the highest (a trace as a run stores it): row r is
        // SeqNo lowest + r, no need to read them.
        found.rows = count;
        found.anchors.reserve(std::size_t(count / PageRows + 1));
        for (qint64 r = 0; r < count; r += PageRows)
            found.anchors.push_back(lowest + r);
        return finish(true);
    }
    bool stopped = false;
    qint64 seen = 0;
    const bool read = TraceReader::visitSeqNos(
        db, reason, highest,
        [&](qint64 seqNo) {
            // The visitor cannot end the walk, so after a stop the remaining rows are stepped over
            // without being counted.
            if (stopped)
                return;
            // Tested before the count goes up: matching rows 0, 256 and 512 each leave their SeqNo
            // as an anchor, however far apart those SeqNos lie.
            if (found.rows % PageRows == 0)
                found.anchors.push_back(seqNo);
            ++found.rows;
            // Progress counts the rows of the filter against all the trace's rows.
            if (goOn && ++seen % CopySteps::chunk == 0)
                stopped = !goOn(seqNo - lowest + 1, count);
        },
        error);
    return finish(read && !stopped);
}

void TraceListing::install(ListingScan found)
{
    clear();
    reason_ = found.reason;
    relisted_ = found.rows;
    rows_ = found.rows;
    upTo_ = found.upTo;
    // The table's highest SeqNo, not the last match: if reason "2" last occurs at 90 and the table
    // ends at 100, a late notice of sample 95 is refused instead of being listed as new.
    last_ = found.upTo.value_or(-1);
    anchors_ = std::move(found.anchors);
}

bool TraceListing::adopt(ListingScan found, QSqlError* error)
{
    if (TraceStore(connection_).clearPending()) {
        clear();
        reason_ = found.reason;
        return true;
    }
    install(std::move(found));
    // Samples stored since the scan's moment follow it, whatever their reason, as they would
    // had the table heard of them after a relisting here.
    QSqlQuery later(QSqlDatabase::database(connection_, false));
    later.setForwardOnly(true);
    // An empty scan binds -1 here, so samples from SeqNo 0 on are picked up.
    if (!Database::run(later, Statements::SelectTempSeqNosAfter, {last_}, error)) {
        clear();
        return false;
    }
    while (later.next())
        appended(later.value(0).toLongLong());
    later.finish();
    return true;
}

bool TraceListing::appended(qint64 seqNo)
{
    // SeqNos must rise along the listing, because pages are read in SeqNo order; a sample
    // announced twice is dropped here.
    if (seqNo <= last_)
        return false;
    // When rows_ is 256 the new sample becomes row 256, the first of page 1, so its SeqNo is
    // anchors_[1]. This has to come before the count goes up.
    if (rows_ % PageRows == 0)
        anchors_.push_back(seqNo);
    // The page the new row falls in may be cached with fewer rows; dropping it makes the next look
    // read it in full.
    forget(int(rows_));
    ++rows_;
    last_ = seqNo;
    return true;
}

void TraceListing::forget(int r)
{
    const int index = r / PageRows;
    pages_.erase(
        std::remove_if(pages_.begin(), pages_.end(), [index](const Page& p) { return p.index == index; }),
        pages_.end());
}

qint64 TraceListing::seqNo(int r) const
{
    const ListedRow* listed = row(r);
    return listed ? listed->seqNo : -1;
}

// The pointer stays good only while its page is cached: a forget, a clear or a look at another
// page may drop it, so callers should copy what they keep.
const ListedRow* TraceListing::row(int r) const
{
    if (r < 0 || r >= rows_)
        return nullptr;
    const int index = r / PageRows;
    auto it = std::find_if(pages_.begin(), pages_.end(), [index](const Page& p) { return p.index == index; });
    if (it == pages_.end()) {
        Page page;
        if (!readPage(index, page))
            return nullptr;
        // The page unused for longest makes room, and only once the new one has been read, so a
        // failed read leaves the cache as it was.
        if (pages_.size() >= cachedPages)
            pages_.erase(std::min_element(pages_.begin(), pages_.end(),
                                          [](const Page& a, const Page& b) { return a.used < b.used; }));
        pages_.push_back(std::move(page));
        it = pages_.end() - 1;
    }
    it->used = ++clock_;
    const std::size_t at = std::size_t(r - index * PageRows);
    // Row 600 is entry 88 of page 2 (600 - 2 * 256). A page can come back shorter than expected if
    // rows have left the table meanwhile, hence the size check.
    return at < it->rows.size() ? &it->rows[at] : nullptr;
}

bool TraceListing::readPage(int index, Page& page) const
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const qint64 first = qint64(index) * PageRows;
    const qint64 end = std::min(first + PageRows, rows_);
    page.index = index;
    page.rows.reserve(std::size_t(end - first));
    auto read = [&](const char* sql, QVariantList values, bool appended) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!Database::run(query, sql, values))
            return false;
        while (query.next()) {
            ListedRow row;
            row.seqNo = query.value(0).toLongLong();
            row.recTime = query.value(1).toString();
            row.primary = query.value(2).toString();
            row.second = query.value(3).toString();
            const QString reason = query.value(4).toString();
            row.reason = reason.size() == 1 ? reason[0].toLatin1() : '\0';
            row.comment = query.value(5).toString();
            row.appended = appended;
            page.rows.push_back(std::move(row));
        }
        query.finish();
        return true;
    };
    constexpr qint64 none = std::numeric_limits<qint64>::max();
    const qint64 anchor = anchors_[std::size_t(index)];
    // A page may straddle the relisting. With relisted_ 300 and rows_ 700, page 1 takes 44 rows of
    // the filter (256 to 299) and then 212 appended ones (300 to 511). A row of the filter implies
    // a non-empty table, so upTo_ is set here.
    if (first < relisted_) {
        const qint64 count = std::min(end, relisted_) - first;
        const bool ok = reason_.isEmpty() ? read(Statements::SelectTempPage, {anchor, *upTo_, count}, false)
                                          : read(Statements::SelectTempPageByReason,
                                                 {anchor, *upTo_, reason_, count}, false);
        if (!ok)
            return false;
    }
    const qint64 from = std::max(first, relisted_);
    if (end > from) {
        // A page wholly after the relisting starts at its own anchor; in a mixed page the anchor
        // belongs to the filter's part, so the appended part starts just past upTo_. No reason is
        // bound, as appended samples are listed whatever theirs is.
        const qint64 start = first >= relisted_ ? anchor : *upTo_ + 1;
        if (!read(Statements::SelectTempPage, {start, none, end - from}, true))
            return false;
    }
    return true;
}

TraceListing TraceListing::sameOn(QString connection) const
{
    TraceListing copy(std::move(connection));
    copy.reason_ = reason_;
    copy.relisted_ = relisted_;
    copy.rows_ = rows_;
    copy.upTo_ = upTo_;
    copy.last_ = last_;
    copy.anchors_ = anchors_;
    return copy;
}

std::size_t TraceListing::memoryBytes() const
{
    // Capacity, not size, which is why clear also shrinks the vector.
    std::size_t bytes = anchors_.capacity() * sizeof(qint64);
    for (const Page& page : pages_)
        for (const ListedRow& row : page.rows)
            bytes += sizeof(ListedRow) + std::size_t(row.recTime.size() + row.primary.size() +
                                                     row.second.size() + row.comment.size()) *
                                             sizeof(QChar);
    return bytes;
}
