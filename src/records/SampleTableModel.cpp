/*
 * Presents two runs of rows under one numbering: the stored samples read through listing_, then
 * the samples still waiting from shownWaiting_. A cell's text goes from data() to text(), which
 * picks the run by comparing the row with rows(). waiting_ keeps the unstored samples oldest first
 * and shownWaiting_ the listed ones among them in the same order, so both are shortened from the
 * front. clear(), relist() and adopt() rebuild both runs inside a model reset, while single
 * samples arrive through appendWaiting() and appended(). For a reader on another thread,
 * rowsElsewhere() hands out copies.
 */
#include "records/SampleTableModel.h"

#include "common/Overload.h"
#include "records/data/SampleClassifier.h"

#include <QFont>

#include <algorithm>
#include <memory>
#include <vector>

const QColor SampleTableModel::normalText(0, 0, 255);
const QColor SampleTableModel::normalBackground(255, 255, 192);
const QColor SampleTableModel::selectedText(0, 0, 0);
const QColor SampleTableModel::selectedBackground(255, 192, 255);
const QColor SampleTableModel::waitingText(128, 128, 128);
const QString SampleTableModel::waitingComment = QStringLiteral("waiting to be stored");

SampleTableModel::SampleTableModel(const QString& connection, QObject* parent)
    : QAbstractTableModel(parent)
    , listing_(connection)
{
}

// The units appear only in the two reading captions that headerData() builds, so the signal covers
// those adjacent sections and no cell is announced as changed.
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
    showWaiting(QString());
    endResetModel();
}

// The text is kept only when a reason filters the rows; an empty conditionText_ makes cellText()
// fall back to each code's own text. The waiting rows are chosen again and the reset is closed
// even when the listing fails, so views never stay in a half-finished reset.
bool SampleTableModel::relist(const QString& reason, const QString& conditionText)
{
    beginResetModel();
    conditionText_ = reason.isEmpty() ? QString() : conditionText;
    highlighted_ = -1;
    const bool ok = listing_.relist(reason);
    showWaiting(reason);
    endResetModel();
    return ok;
}

bool SampleTableModel::adopt(ListingScan found, const QString& conditionText)
{
    beginResetModel();
    conditionText_ = found.reason.isEmpty() ? QString() : conditionText;
    highlighted_ = -1;
    // Copied first because the scan is moved into the listing on the next line, and showWaiting()
    // still needs the reason afterwards.
    const QString reason = found.reason;
    const bool ok = listing_.adopt(std::move(found));
    showWaiting(reason);
    endResetModel();
    return ok;
}

void SampleTableModel::appended(qint64 seqNo)
{
    // Waiting samples are written oldest first: older ones still here were dropped unseen.
    qsizetype older = 0;
    // Relies on waiting_ being in ascending seqNo order. With 5, 6 and 7 waiting, appended(7)
    // counts two older ones, drops them and finds 7 at the front.
    while (older < waitingCount() && waiting_[std::size_t(older)].seqNo < seqNo)
        ++older;
    if (older > 0)
        dropWaiting(older);
    if (!waiting_.empty() && waiting_.front().seqNo == seqNo) {
        waiting_.pop_front();
        if (shownWaiting_.empty() || shownWaiting_.front().seqNo != seqNo)
            return; // not under the filter listed
        shownWaiting_.pop_front();
        // Taken before the listing grows: this is the row where the first shown waiting sample
        // stood. With 100 stored and 3 waiting rows, row 100 turns from waiting to stored; the
        // parts become 101 and 2, the total stays 103, and so no insertion is announced.
        const int at = listing_.rows();
        if (listing_.appended(seqNo)) {
            // The same row, now read from datatemp: only its look changes.
            Q_EMIT dataChanged(index(at, 0), index(at, ColumnCount - 1));
        } else {
            beginRemoveRows({}, at, at);
            endRemoveRows();
        }
        return;
    }
    if (listing_.holds(seqNo))
        return;
    // The new row goes after the stored rows but before the waiting ones still shown. With none
    // shown it is the last row, and SampleGridView can repaint just the added part; with some
    // shown, its check for an append at the end fails and it does a whole layout.
    const int at = listing_.rows();
    beginInsertRows({}, at, at);
    listing_.appended(seqNo);
    endInsertRows();
}

// The sample is shown whatever filter is listed. rowCount() counts shownWaiting_ and not waiting_,
// so the first push leaves the row number right, and only the second belongs between the insert
// calls.
void SampleTableModel::appendWaiting(const StoredSample& sample)
{
    waiting_.push_back(sample);
    const int at = rowCount();
    beginInsertRows({}, at, at);
    shownWaiting_.push_back(sample);
    endInsertRows();
}

void SampleTableModel::dropWaiting(qsizetype count)
{
    const std::size_t n = count < 0 ? waiting_.size() : std::min(std::size_t(count), waiting_.size());
    if (n == 0)
        return;
    // Read before the erase, as it is the mark for shortening the shown rows: under a filter their
    // count can differ from the one dropped. With 7, 8, 9 and 10 waiting but only 8 and 10 shown,
    // dropping two gives last = 8 and removes one shown row.
    const qint64 last = waiting_[n - 1].seqNo;
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(n));
    std::size_t shown = 0;
    while (shown < shownWaiting_.size() && shownWaiting_[shown].seqNo <= last)
        ++shown;
    if (shown == 0)
        return;
    const int at = listing_.rows();
    beginRemoveRows({}, at, at + int(shown) - 1);
    shownWaiting_.erase(shownWaiting_.begin(), shownWaiting_.begin() + std::ptrdiff_t(shown));
    endRemoveRows();
}

// Changes the row count without announcing it, so it must be called within a model reset, as its
// callers do. An empty reason lets every waiting sample through, a single character those with
// that code, and a longer one none.
void SampleTableModel::showWaiting(const QString& reason)
{
    shownWaiting_.clear();
    for (const StoredSample& s : waiting_) {
        if (reason.isEmpty() || (reason.size() == 1 && s.reason == reason.at(0).toLatin1()))
            shownWaiting_.push_back(s);
    }
}

QString SampleTableModel::text(int row, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    // isWaiting() guarantees that the subtraction stays inside shownWaiting_. With 100 stored
    // rows, row 101 reads its element 1.
    if (isWaiting(row))
        return waitingCell(shownWaiting_[std::size_t(row - rows())], column);
    const ListedRow* r = listing_.row(row);
    return r == nullptr ? QString() : cellText(*r, column, conditionText_);
}

QString SampleTableModel::waitingCell(const StoredSample& s, int column)
{
    switch (column) {
    case ColSeqNo:
        return QString::number(s.seqNo);
    case ColRecTime:
        return s.recTime;
    case ColPrimary:
        return Overload::shownReading(s.primary);
    case ColSecond:
        return Overload::shownReading(s.second);
    case ColCondition:
        // The text it gets once written (a row appended after the listing).
        return conditionTextNew(s.reason);
    default:
        return waitingComment;
    }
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
        // A row appended after the listing takes its code's new-row text even under a filter; the
        // filter's text applies only to rows found by the listing itself.
        if (r.appended)
            return conditionTextNew(r.reason);
        return conditionText.isEmpty() ? conditionTextListed(r.reason) : conditionText;
    default:
        return r.comment;
    }
}

std::function<std::function<QStringList(qsizetype)>(const QString&)> SampleTableModel::rowsElsewhere() const
{
    // Only the shown waiting samples are copied, as they stand at this call. The copy is constant
    // and shared by the functions returned, so later changes to the deques do not reach the job.
    auto waiting =
        std::make_shared<const std::vector<StoredSample>>(shownWaiting_.begin(), shownWaiting_.end());
    return [listing = listing_.sameOn(QString()), conditionText = conditionText_,
            waiting](const QString& connection) {
        // Held by a shared pointer so that copies of the returned function read through one
        // listing on the job's connection instead of each carrying its own.
        auto there = std::make_shared<TraceListing>(listing.sameOn(connection));
        return std::function<QStringList(qsizetype)>([there, conditionText, waiting](qsizetype r) {
            QStringList cells;
            // r counts from 1 for the first table row. With 100 stored rows, r = 100 gives w = -1
            // and reads stored row 99, while r = 101 gives w = 0, the first waiting sample. A row
            // found in neither run yields an empty list.
            const qsizetype w = r - 1 - there->rows();
            if (w >= 0 && w < qsizetype(waiting->size())) {
                for (int c = 0; c < ColumnCount; ++c)
                    cells.append(waitingCell((*waiting)[std::size_t(w)], c));
                return cells;
            }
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

// Waiting rows are refused because their comment cell holds a fixed text. The listing forgets the
// row before the signal goes out, since a view may read the cell again at once.
void SampleTableModel::commentChanged(int row)
{
    if (row < 0 || row >= rows())
        return;
    listing_.forget(row);
    const QModelIndex cell = index(row, ColComment);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

// The new row is stored before either signal, so a view that reads back at once finds the old row
// plain and the new one coloured. The old row is checked too, as rows may have gone since it was
// set.
void SampleTableModel::setHighlightedRow(int row)
{
    const int old = highlighted_;
    highlighted_ = row;
    if (old >= 0 && old < rowCount())
        Q_EMIT dataChanged(index(old, ColRecTime), index(old, ColCondition));
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, ColRecTime), index(row, ColCondition));
}

// A waiting sample that is also shown counts twice, because each deque holds its own copy.
qsizetype SampleTableModel::memoryBytes() const
{
    // The waiting rows are bounded by the queue's limit.
    return qsizetype(listing_.memoryBytes()) +
           qsizetype((waiting_.size() + shownWaiting_.size()) * (sizeof(StoredSample) + 64));
}

int SampleTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : listing_.rows() + waitingRows();
}

int SampleTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SampleTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    // Waiting rows are answered completely here, so the highlight below never colours them, even
    // when highlighted_ names such a row.
    if (isWaiting(index.row())) {
        switch (role) {
        case Qt::DisplayRole:
            return text(index.row(), column);
        case Qt::ForegroundRole:
            return column == ColSeqNo ? QVariant() : QVariant(waitingText);
        case Qt::BackgroundRole:
            return column == ColSeqNo ? QVariant() : QVariant(normalBackground);
        case Qt::FontRole: {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("Waiting to be stored: not in the database yet");
        case Qt::TextAlignmentRole:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    // The column range must match the one setHighlightedRow() announces, or cells would keep stale
    // colours. The SeqNo column lies outside it and returns no colours, which leaves its look to
    // the view.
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

// Only the horizontal captions are worded; a vertical section is answered with its bare number,
// counted from 0.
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
