#include "records/SampleTableModel.h"

#include "common/Overload.h"

#include <algorithm>
#include <cstring>

const QColor SampleTableModel::normalText(0, 0, 255);
const QColor SampleTableModel::normalBackground(255, 255, 192);
const QColor SampleTableModel::selectedText(0, 0, 0);
const QColor SampleTableModel::selectedBackground(255, 192, 255);

namespace {

// A field longer than a row can hold is cut at a character boundary (only texts that did not
// come from this program can be that long).
int fitLength(const char* text, int len)
{
    constexpr int maxLen = 0xFFFF;
    if (len <= maxLen)
        return len;
    int cut = maxLen;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

SampleTableModel::SampleTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    conditions_.emplace_back(); // index 0: no condition text
}

void SampleTableModel::setUnits(const QString& primary, const QString& second)
{
    unitPrimary_ = primary;
    unitSecond_ = second;
    Q_EMIT headerDataChanged(Qt::Horizontal, ColPrimary, ColSecond);
}

void SampleTableModel::clear()
{
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    texts_.clear();
    texts_.shrink_to_fit();
    highlighted_ = -1;
    endResetModel();
}

void SampleTableModel::reserve(qsizetype rows)
{
    rows_.reserve(std::size_t(rows));
    texts_.reserve(std::size_t(rows) * 40);
}

int SampleTableModel::conditionIndex(const QString& condition)
{
    const auto it = std::find(conditions_.begin(), conditions_.end(), condition);
    if (it != conditions_.end())
        return int(it - conditions_.begin());
    // A handful of texts exist; more than 255 distinct ones would mean garbage input.
    if (conditions_.size() >= 255)
        return 0;
    conditions_.push_back(condition);
    return int(conditions_.size() - 1);
}

void SampleTableModel::push(qint64 seqNo, const char* recTime, int recTimeLen, const char* primary,
                            int primaryLen, const char* second, int secondLen, int conditionIndex,
                            const char* comment, int commentLen)
{
    Row row{};
    row.seqNo = seqNo;
    row.offset = qint64(texts_.size());
    const char* parts[4] = {recTime, primary, second, comment};
    const int lens[4] = {recTimeLen, primaryLen, secondLen, commentLen};
    for (int i = 0; i < 4; ++i) {
        const int len = parts[i] ? fitLength(parts[i], lens[i]) : 0;
        row.len[i] = quint16(len);
        if (len > 0)
            texts_.insert(texts_.end(), parts[i], parts[i] + len);
    }
    row.condition =
        quint8(conditionIndex >= 0 && conditionIndex < int(conditions_.size()) ? conditionIndex : 0);
    rows_.push_back(row);
}

void SampleTableModel::append(qint64 seqNo, const QString& recTime, const QString& primary,
                              const QString& second, const QString& condition, const QString& comment)
{
    const QByteArray t = recTime.toUtf8();
    const QByteArray p = primary.toUtf8();
    const QByteArray s = second.toUtf8();
    const QByteArray c = comment.toUtf8();
    const int cond = conditionIndex(condition);
    const int at = int(rows_.size());
    beginInsertRows({}, at, at);
    push(seqNo, t.constData(), int(t.size()), p.constData(), int(p.size()), s.constData(), int(s.size()),
         cond, c.constData(), int(c.size()));
    endInsertRows();
}

void SampleTableModel::beginReset()
{
    beginResetModel();
    rows_.clear();
    texts_.clear();
    highlighted_ = -1;
}

void SampleTableModel::appendUtf8(qint64 seqNo, const char* recTime, int recTimeLen, const char* primary,
                                  int primaryLen, const char* second, int secondLen, int conditionIndex,
                                  const char* comment, int commentLen)
{
    push(seqNo, recTime, recTimeLen, primary, primaryLen, second, secondLen, conditionIndex, comment,
         commentLen);
}

void SampleTableModel::endReset()
{
    endResetModel();
}

QString SampleTableModel::text(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= ColumnCount)
        return {};
    const Row& r = rows_[std::size_t(row)];
    if (column == ColSeqNo)
        return QString::number(r.seqNo);
    if (column == ColCondition)
        return conditions_[r.condition];
    const int part = column == ColRecTime ? 0 : column == ColPrimary ? 1 : column == ColSecond ? 2 : 3;
    qint64 offset = r.offset;
    for (int i = 0; i < part; ++i)
        offset += r.len[i];
    const QString stored = QString::fromUtf8(texts_.data() + offset, r.len[part]);
    if (part == 1 || part == 2)
        return Overload::shownReading(stored);
    return stored;
}

void SampleTableModel::setComment(int row, const QString& comment)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    Row& r = rows_[std::size_t(row)];
    // The texts of a row lie back to back; a new comment moves the row's texts to the end of the
    // store (the old bytes stay unused: comments change rarely).
    const std::vector<char> old(texts_.begin() + r.offset,
                                texts_.begin() + r.offset + r.len[0] + r.len[1] + r.len[2]);
    const QByteArray c = comment.toUtf8();
    r.offset = qint64(texts_.size());
    texts_.insert(texts_.end(), old.begin(), old.end());
    const int len = fitLength(c.constData(), int(c.size()));
    texts_.insert(texts_.end(), c.constData(), c.constData() + len);
    r.len[3] = quint16(len);
    const QModelIndex cell = index(row, ColComment);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void SampleTableModel::setHighlightedRow(int row)
{
    const int old = highlighted_;
    highlighted_ = row;
    if (old >= 0 && old < rowCount())
        Q_EMIT dataChanged(index(old, ColRecTime), index(old, ColCondition));
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, ColRecTime), index(row, ColCondition));
}

qsizetype SampleTableModel::memoryBytes() const
{
    return qsizetype(rows_.capacity() * sizeof(Row) + texts_.capacity());
}

int SampleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int SampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SampleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const int column = index.column();
    const bool highlighted = index.row() == highlighted_ && column >= ColRecTime && column <= ColCondition;
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), column);
    case Qt::ForegroundRole:
        if (highlighted)
            return selectedText;
        return column == ColSeqNo ? QVariant() : QVariant(normalText);
    case Qt::BackgroundRole:
        if (highlighted)
            return selectedBackground;
        return column == ColSeqNo ? QVariant() : QVariant(normalBackground);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant SampleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return role == Qt::DisplayRole ? QVariant(section) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColSeqNo:
        return QStringLiteral("Sampling Time");
    case ColRecTime:
        return QStringLiteral("Interval");
    case ColPrimary:
        return QStringLiteral("primary reading [ ") + unitPrimary_ + QStringLiteral(" ]");
    case ColSecond:
        return QStringLiteral("second reading [ ") + unitSecond_ + QStringLiteral(" ] ");
    case ColCondition:
        return QStringLiteral("Condition");
    case ColComment:
        return QStringLiteral("    Comment   ");
    default:
        return {};
    }
}
