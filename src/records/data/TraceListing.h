#pragma once

#include <QSqlError>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSqlDatabase;

// What a relisting finds: the rows of one filter stored up to a moment, as the page anchors the
// listing keeps. A value: made on any connection (the record-job worker's), taken by a listing.
struct ListingScan {
    QString reason;
    qint64 rows = 0;
    std::optional<qint64> upTo; // highest SeqNo stored then; none: the table was empty
    std::vector<qint64> anchors;
};

// One listed row of the working trace.
struct ListedRow {
    qint64 seqNo = 0;
    QString recTime;
    QString primary;
    QString second;
    char reason = '0';
    QString comment;
    bool appended = false; // stored after the last relisting (shows the new row's condition text)
};

// The rows of the sample table, read from datatemp a page at a time instead of held in memory, so
// that a month of samples lists as fast and costs as little as a minute of them.
//
// A listing is the rows of the filter (one reason code, or all) stored up to its relisting,
// followed by every sample appended after it, whatever its reason (the table lists each new
// sample). It keeps the SeqNo of every PageRows-th row and a few pages of rows.
class TraceListing {
public:
    static constexpr int PageRows = 256;

    explicit TraceListing(QString connection);

    // Lists the rows of one reason code ("0" to "4"), or all (reason empty), as stored now.
    bool relist(const QString& reason, QSqlError* error = nullptr);
    // The reading part of relist, on any connection. goOn(done, total), asked once a chunk,
    // stops it when it returns false (none then, with no error).
    static std::optional<ListingScan> scan(const QSqlDatabase& db, const QString& reason,
                                           QSqlError* error = nullptr,
                                           const std::function<bool(qint64, qint64)>& goOn = {});
    // Lists what scan found, then every sample stored after it as appended (read here: those
    // stored while the scan ran). False when those could not be read (the listing is then empty).
    bool adopt(ListingScan found, QSqlError* error = nullptr);
    // A sample just stored: listed at the end, unless the listing already holds it (it was
    // stored while relisting). True when it was added.
    bool appended(qint64 seqNo);
    void clear();
    // The listing holds this sample, or one stored after it.
    bool holds(qint64 seqNo) const { return seqNo <= last_; }

    int rows() const { return int(rows_); }
    // Row r, read from its page; nullptr when r is not a row or the page cannot be read.
    const ListedRow* row(int r) const;
    qint64 seqNo(int r) const;
    // The row's page is read again at the next look (its comment changed in the table).
    void forget(int r);

    // Bytes held, whatever the number of rows listed (the page anchors aside: 8 bytes every
    // PageRows rows).
    std::size_t memoryBytes() const;
    // The same listing read through another connection (the record-job worker's): a copy of
    // what it lists, none of its pages.
    TraceListing sameOn(QString connection) const;

private:
    struct Page {
        int index = -1;
        std::vector<ListedRow> rows;
        std::uint64_t used = 0;
    };
    bool readPage(int index, Page& page) const;
    void install(ListingScan found);

    QString connection_;
    QString reason_;
    qint64 relisted_ = 0;         // rows of the filter at the relisting
    qint64 rows_ = 0;             // those and the appended ones
    std::optional<qint64> upTo_;  // highest SeqNo stored at the relisting; none: the table was empty
    qint64 last_ = -1;            // highest SeqNo listed (of any reason)
    std::vector<qint64> anchors_; // SeqNo of rows 0, PageRows, 2 PageRows, ...
    mutable std::vector<Page> pages_;
    mutable std::uint64_t clock_ = 0;
    // The rows in view (two pages at most) and the graph cursor's. A run that the grid follows
    // leaves each full page behind, never looked at again, until it is pushed out, and a page of
    // these rows is some 55 KB of the heap: with eight pages kept the program's memory grew for
    // its first 2,048 readings (34 minutes at one a second) as though it leaked.
    static constexpr std::size_t cachedPages = 3;
};
