#pragma once

#include "records/data/TraceListing.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

// The rows of the sample table, read from the working table (datatemp) a page at a time as the
// grid, the report or the graph cursor asks for them: the memory of the table does not grow with
// the trace, and a month of samples relists in about the time a minute of them does.
// Columns: 0 SeqNo ("Sampling Time"), 1 RecTime ("Interval"), 2 primary reading, 3 secondary
// reading, 4 condition text, 5 comment.
class SampleTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColSeqNo, ColRecTime, ColPrimary, ColSecond, ColCondition, ColComment, ColumnCount };

    static const QColor normalText;         // blue
    static const QColor normalBackground;   // light yellow
    static const QColor selectedText;       // black
    static const QColor selectedBackground; // pink

    // connection: the database whose datatemp is listed.
    explicit SampleTableModel(const QString& connection, QObject* parent = nullptr);

    // Header captions of columns 2 and 3 carry these units.
    void setUnits(const QString& primary, const QString& second);

    void clear();
    // Lists datatemp again: the rows of one reason code, shown with conditionText, or all of them
    // (reason empty), each shown with its code's listed text. False when it cannot be read (the
    // table is then empty).
    bool relist(const QString& reason, const QString& conditionText);
    // The same from a scan made elsewhere (TraceListing::scan on the record-job worker).
    bool adopt(ListingScan found, const QString& conditionText);
    // A sample just stored, listed at the end with its code's new-row text; nothing when the
    // listing holds it already (stored during the relisting).
    void appended(qint64 seqNo);

    int rows() const { return listing_.rows(); }
    qint64 seqNo(int row) const { return listing_.seqNo(row); }
    QString text(int row, int column) const;
    // The listed rows' texts (columns 0 to 5, row r of the grid being table row r - 1) read through
    // another connection, for a record job: made from a copy of the listing, it shares nothing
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
    TraceListing listing_;
    QString conditionText_; // the filter's text; empty: each code's own
    QString unitPrimary_;
    QString unitSecond_;
    int highlighted_ = -1;
};
