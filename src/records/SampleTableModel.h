#pragma once

#include "records/data/TraceListing.h"
#include "records/data/TraceStore.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// The rows of the sample table, read from the working table (datatemp) a page at a time as the
// grid, the report or the graph cursor asks for them: the memory of the table does not grow with
// the trace, and a month of samples relists in about the time a minute of them does.
// Columns: 0 SeqNo ("Sampling Time"), 1 RecTime ("Interval"), 2 primary reading, 3 secondary
// reading, 4 condition text, 5 comment.
//
// Samples the store did not take yet (another program's lock, a full disk) follow the stored
// rows as waiting rows: greyed, in italics, "waiting to be stored" in the comment column. They are
// not in datatemp, so rows() counts only the stored rows; rowCount() counts both.
class SampleTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColSeqNo, ColRecTime, ColPrimary, ColSecond, ColCondition, ColComment, ColumnCount };

    static const QColor normalText;         // blue
    static const QColor normalBackground;   // light yellow
    static const QColor selectedText;       // black
    static const QColor selectedBackground; // pink
    static const QColor waitingText;        // grey
    static const QString waitingComment;

    // connection: the database whose datatemp is listed.
    explicit SampleTableModel(const QString& connection, QObject* parent = nullptr);

    // Header captions of columns 2 and 3 carry these units.
    void setUnits(const QString& primary, const QString& second);

    // Empties the listing; waiting rows stay (they still wait), all of them shown.
    void clear();
    // Lists datatemp again: the rows of one reason code, shown with conditionText, or all of them
    // (reason empty), each shown with its code's listed text. False when it cannot be read (the
    // table is then empty). The waiting rows of that code (or all) stay after the listed ones.
    bool relist(const QString& reason, const QString& conditionText);
    // The same from a scan made elsewhere (TraceListing::scan on the record-job worker).
    bool adopt(ListingScan found, const QString& conditionText);
    // A sample just stored, listed at the end with its code's new-row text; nothing when the
    // listing holds it already (stored during the relisting). A waiting sample that is written
    // becomes an ordinary row where it stood; one the filter did not show stays unlisted.
    void appended(qint64 seqNo);

    // A sample that waits to be stored, shown after the rows (and the older waiting ones).
    void appendWaiting(const StoredSample& sample);
    // The `count` oldest waiting samples are gone unstored (a full queue dropped them, they were
    // saved beside the database); every one at count < 0.
    void dropWaiting(qsizetype count);
    qsizetype waitingCount() const { return qsizetype(waiting_.size()); }
    // Waiting rows shown (those the filter lets through), after the rows() stored ones.
    int waitingRows() const { return int(shownWaiting_.size()); }
    bool isWaiting(int row) const { return row >= rows() && row < rowCount(); }

    int rows() const { return listing_.rows(); }
    qint64 seqNo(int row) const { return listing_.seqNo(row); }
    QString text(int row, int column) const;
    // The listed rows' texts, waiting ones included (columns 0 to 5, row r of the grid being table row r - 1)
    // read through another connection, for a record job: made from a copy of the listing, it shares nothing
    // with this model. Call it with the job's connection, then read the rows on that thread.
    std::function<std::function<QStringList(qsizetype)>(const QString&)> rowsElsewhere() const;
    // The sample's comment changed in datatemp: the row shows it from now on.
    void commentChanged(int row);

    // Row drawn in the selection colours (columns 1 to 4); -1 = none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return highlighted_; }

    // Bytes held by the listing (a few pages of rows, whatever the trace's length).
    qsizetype memoryBytes() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static QString cellText(const ListedRow& r, int column, const QString& conditionText);
    static QString waitingCell(const StoredSample& s, int column);
    void showWaiting(const QString& reason);

    TraceListing listing_;
    // Every waiting sample, oldest first, and those of them listed (all since the last relisting,
    // those of its code before it).
    std::deque<StoredSample> waiting_;
    std::deque<StoredSample> shownWaiting_;
    QString conditionText_; // the filter's text; empty: each code's own
    QString unitPrimary_;
    QString unitSecond_;
    int highlighted_ = -1;
};
