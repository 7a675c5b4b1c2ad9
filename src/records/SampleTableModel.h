#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QColor>
#include <QString>

#include <vector>

// The rows of the sample table, kept compactly (one small record per row and one UTF-8 text
// store), so that a million rows cost a few tens of megabytes and list at once.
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

    explicit SampleTableModel(QObject* parent = nullptr);

    // Header captions of columns 2 and 3 carry these units.
    void setUnits(const QString& primary, const QString& second);

    void clear();
    // Appends one row (one insert notification).
    void append(qint64 seqNo, const QString& recTime, const QString& primary, const QString& second,
                const QString& condition, const QString& comment);

    // Relisting: beginReset(), many appendUtf8(), endReset() — one reset notification in all.
    void beginReset();
    void appendUtf8(qint64 seqNo, const char* recTime, int recTimeLen, const char* primary, int primaryLen,
                    const char* second, int secondLen, int conditionIndex, const char* comment,
                    int commentLen);
    void endReset();
    // Index of a condition text for appendUtf8 (interned: there are a handful).
    int conditionIndex(const QString& condition);

    void reserve(qsizetype rows);
    int rows() const { return int(rows_.size()); }
    qint64 seqNo(int row) const { return rows_[std::size_t(row)].seqNo; }
    QString text(int row, int column) const;
    void setComment(int row, const QString& comment);

    // Row drawn in the selection colours (columns 1 to 4); -1 = none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return highlighted_; }

    // Bytes held by the rows and their texts.
    qsizetype memoryBytes() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        qint64 seqNo;
        qint64 offset; // into texts_: recTime, primary, second, comment back to back
        quint16 len[4];
        quint8 condition;
    };
    void push(qint64 seqNo, const char* recTime, int recTimeLen, const char* primary, int primaryLen,
              const char* second, int secondLen, int conditionIndex, const char* comment, int commentLen);

    std::vector<Row> rows_;
    std::vector<char> texts_;
    std::vector<QString> conditions_;
    QString unitPrimary_;
    QString unitSecond_;
    int highlighted_ = -1;
};
