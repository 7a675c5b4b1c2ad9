#include "records/SampleTableModel.h"

#include "common/Overload.h"
#include "records/data/SampleClassifier.h"

#include <memory>

const QColor SampleTableModel::normalText(0, 0, 255);
const QColor SampleTableModel::normalBackground(255, 255, 192);
const QColor SampleTableModel::selectedText(0, 0, 0);
const QColor SampleTableModel::selectedBackground(255, 192, 255);

SampleTableModel::SampleTableModel(const QString& connection, QObject* parent)
    : QAbstractTableModel(parent)
    , listing_(connection)
{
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
    listing_.clear();
    conditionText_.clear();
    highlighted_ = -1;
    endResetModel();
}

bool SampleTableModel::relist(const QString& reason, const QString& conditionText)
{
    beginResetModel();
    conditionText_ = reason.isEmpty() ? QString() : conditionText;
    highlighted_ = -1;
    const bool ok = listing_.relist(reason);
    endResetModel();
    return ok;
}

bool SampleTableModel::adopt(ListingScan found, const QString& conditionText)
{
    beginResetModel();
    conditionText_ = found.reason.isEmpty() ? QString() : conditionText;
    highlighted_ = -1;
    const bool ok = listing_.adopt(std::move(found));
    endResetModel();
    return ok;
}

void SampleTableModel::appended(qint64 seqNo)
{
    if (listing_.holds(seqNo))
        return;
    const int at = listing_.rows();
    beginInsertRows({}, at, at);
    listing_.appended(seqNo);
    endInsertRows();
}

QString SampleTableModel::text(int row, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    const ListedRow* r = listing_.row(row);
    return r == nullptr ? QString() : cellText(*r, column, conditionText_);
}

QString SampleTableModel::cellText(const ListedRow& r, int column, const QString& conditionText)
{
    switch (column) {
    case ColSeqNo:
        return QString::number(r.seqNo);
    case ColRecTime:
        return r.recTime;
    case ColPrimary:
        return Overload::shownReading(r.primary);
    case ColSecond:
        return Overload::shownReading(r.second);
    case ColCondition:
        if (r.appended)
            return conditionTextNew(r.reason);
        return conditionText.isEmpty() ? conditionTextListed(r.reason) : conditionText;
    default:
        return r.comment;
    }
}

std::function<std::function<QStringList(qsizetype)>(const QString&)> SampleTableModel::rowsElsewhere() const
{
    return [listing = listing_.sameOn(QString()), conditionText = conditionText_](const QString& connection) {
        auto there = std::make_shared<TraceListing>(listing.sameOn(connection));
        return std::function<QStringList(qsizetype)>([there, conditionText](qsizetype r) {
            QStringList cells;
            const ListedRow* row = there->row(int(r - 1));
            if (row == nullptr)
                return cells;
            cells.reserve(ColumnCount);
            for (int c = 0; c < ColumnCount; ++c)
                cells.append(cellText(*row, c, conditionText));
            return cells;
        });
    };
}

void SampleTableModel::commentChanged(int row)
{
    if (row < 0 || row >= rows())
        return;
    listing_.forget(row);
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
    return qsizetype(listing_.memoryBytes());
}

int SampleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : listing_.rows();
}

int SampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SampleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= listing_.rows())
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
