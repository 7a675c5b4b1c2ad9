#include "records/SampleGridView.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

SampleGridView::SampleGridView(QWidget* parent)
    : QTableView(parent)
{
    setVerticalScrollMode(ScrollPerItem);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->hide();
}

int SampleGridView::rowHeight() const
{
    return qMax(1, verticalHeader()->defaultSectionSize());
}

int SampleGridView::topRow() const
{
    return verticalScrollBar()->value();
}

int SampleGridView::rowsInViewport() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

int SampleGridView::verticalOffset() const
{
    return topRow() * rowHeight();
}

QModelIndex SampleGridView::indexAt(const QPoint& pos) const
{
    if (model() == nullptr || pos.y() < 0)
        return {};
    const int row = topRow() + pos.y() / rowHeight();
    const int column = columnAt(pos.x());
    if (row >= model()->rowCount(rootIndex()) || column < 0)
        return {};
    return model()->index(row, column, rootIndex());
}

QRect SampleGridView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return {};
    const int gridWidth = showGrid() ? 1 : 0;
    return QRect(columnViewportPosition(index.column()), (index.row() - topRow()) * rowHeight(),
                 columnWidth(index.column()) - gridWidth, rowHeight() - gridWidth);
}

void SampleGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || model() == nullptr)
        return;
    const int row = index.row();
    const int visible = rowsInViewport();
    int top = topRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - visible + 1;
        break;
    case PositionAtCenter:
        top = row - visible / 2;
        break;
    case EnsureVisible:
        if (row < top)
            top = row;
        else if (row >= top + visible)
            top = row - visible + 1;
        break;
    }
    // Rows were just added and the scroll range follows only at the next layout; it is the same
    // range that layout sets (rows less those that fit the viewport).
    if (top > verticalScrollBar()->maximum())
        verticalScrollBar()->setRange(0, qMax(0, model()->rowCount(rootIndex()) - visible));
    verticalScrollBar()->setValue(qMax(0, top));

    const int left = columnViewportPosition(index.column());
    if (left < 0 || left + columnWidth(index.column()) > viewport()->width())
        QTableView::scrollTo(model()->index(topRow(), index.column(), rootIndex()), EnsureVisible);
}

void SampleGridView::scrollContentsBy(int dx, int dy)
{
    if (dx != 0)
        QTableView::scrollContentsBy(dx, 0);
    // dy counts rows (one scroll step per row): move the drawn rows, paint only the uncovered ones.
    // The move copies the whole backing store, most of a stored sample's own cost when the run
    // follows its newest row: it is done once the event loop runs (before the repaint), so the
    // tick that stores the sample does not wait for it and several steps cost one copy.
    if (dy == 0)
        return;
    const bool posted = pendingRows_ != 0;
    pendingRows_ += dy;
    if (!posted)
        QMetaObject::invokeMethod(this, &SampleGridView::scrollPending, Qt::QueuedConnection);
}

void SampleGridView::scrollPending()
{
    const int rows = pendingRows_;
    pendingRows_ = 0;
    if (rows == 0)
        return;
    if (qAbs(rows) >= rowsInViewport())
        viewport()->update();
    else
        viewport()->scroll(0, rows * rowHeight());
}

void SampleGridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    const bool first = !onlyAppended_;
    QTableView::rowsInserted(parent, start, end);
    if (!parent.isValid() && model() != nullptr && end == model()->rowCount() - 1) {
        firstAppended_ = first ? start : qMin(firstAppended_, start);
        onlyAppended_ = true;
    } else {
        onlyAppended_ = false;
    }
}

void SampleGridView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Rows after the removed ones move up: the next layout is a whole one.
    onlyAppended_ = false;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void SampleGridView::reset()
{
    onlyAppended_ = false;
    QTableView::reset();
}

void SampleGridView::doItemsLayout()
{
    if (!onlyAppended_) {
        QTableView::doItemsLayout();
        return;
    }
    onlyAppended_ = false;
    updateGeometries();
    const int y = (firstAppended_ - topRow()) * rowHeight();
    if (y < viewport()->height())
        viewport()->update(QRect(0, qMax(0, y), viewport()->width(), viewport()->height() - qMax(0, y)));
}

void SampleGridView::paintEvent(QPaintEvent* event)
{
    if (model() == nullptr)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int height = rowHeight();
    const int rows = model()->rowCount(rootIndex());
    const int columns = model()->columnCount(rootIndex());
    const QRect area = event->rect();
    const int first = topRow() + qMax(0, area.top()) / height;
    const int last = qMin(rows - 1, topRow() + area.bottom() / height);
    const int gridWidth = showGrid() ? 1 : 0;
    const QColor gridColor =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const QModelIndex current = currentIndex();

    for (int row = first; row <= last; ++row) {
        const int y = (row - topRow()) * height;
        for (int column = 0; column < columns; ++column) {
            if (isColumnHidden(column))
                continue;
            const int x = columnViewportPosition(column);
            const int width = columnWidth(column);
            if (x + width < area.left() || x > area.right())
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem cell = option;
            cell.rect = QRect(x, y, width - gridWidth, height - gridWidth);
            cell.state |= QStyle::State_Enabled;
            if (index == current && hasFocus())
                cell.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }
    if (gridWidth > 0 && last >= first) {
        painter.setPen(gridColor);
        const int bottom = (last - topRow() + 1) * height - 1;
        for (int row = first; row <= last; ++row) {
            const int y = (row - topRow() + 1) * height - 1;
            painter.drawLine(area.left(), y, area.right(), y);
        }
        for (int column = 0; column < columns; ++column) {
            if (isColumnHidden(column))
                continue;
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            painter.drawLine(x, qMax(0, area.top()), x, bottom);
        }
    }
}
