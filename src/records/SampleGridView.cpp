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

void SampleGridView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    verticalHeader()->setModel(&noRows_);
}

int SampleGridView::rows() const
{
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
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
    if (row >= rows() || column < 0)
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
        verticalScrollBar()->setRange(0, qMax(0, rows() - visible));
    verticalScrollBar()->setValue(qMax(0, top));

    // QTableView brings the column into view; the row it would put at the top (it finds none in
    // the header) is put back.
    const int left = columnViewportPosition(index.column());
    if (left < 0 || left + columnWidth(index.column()) > viewport()->width()) {
        const int shown = topRow();
        QTableView::scrollTo(model()->index(shown, index.column(), rootIndex()), EnsureVisible);
        verticalScrollBar()->setValue(shown);
    }
}

void SampleGridView::updateRowRange()
{
    const int visible = rowsInViewport();
    verticalScrollBar()->setRange(0, qMax(0, rows() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void SampleGridView::updateGeometries()
{
    // QTableView sets the rows' scroll range from its header, to none, and the grid to its top;
    // the range is one scroll step per row, and the grid stays where it was.
    // (Appending rows changes only the range: see updateRowRange.)
    const int top = topRow();
    QTableView::updateGeometries();
    updateRowRange();
    verticalScrollBar()->setValue(top);

    // QTableView took the rows for none: when the columns fit only without a vertical scroll bar,
    // it gave them that room although the bar is shown. Their range is then set here from the
    // viewport's real width (once the bar is shown, the viewport is resized and this runs again).
    const QSize room = maximumViewportSize();
    const QHeaderView* columns = horizontalHeader();
    if (qint64(rows()) * rowHeight() <= room.height() || columns->length() > room.width())
        return;
    const int width = viewport()->width();
    if (horizontalScrollMode() == ScrollPerPixel) {
        horizontalScrollBar()->setPageStep(width);
        horizontalScrollBar()->setRange(0, qMax(0, columns->length() - width));
        return;
    }
    int shown = 0;
    int fitting = 0;
    for (int visual = columns->count() - 1, used = 0; visual >= 0; --visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        ++shown;
        used += columns->sectionSize(logical);
        if (used <= width && fitting == shown - 1)
            ++fitting;
    }
    fitting = qMax(fitting, 1);
    horizontalScrollBar()->setRange(0, qMax(0, shown - fitting));
    horizontalScrollBar()->setPageStep(fitting);
}

void SampleGridView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles)
{
    // QTableView finds the rows' place on screen in the header, where they are not: the rows
    // are repainted here (a page of listed rows arrives after they were first drawn).
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.parent() != rootIndex())
        return;
    const int top = qMax(topLeft.row(), topRow());
    const int bottom = qMin(bottomRight.row(), topRow() + rowsInViewport());
    if (top <= bottom)
        viewport()->update(
            QRect(0, (top - topRow()) * rowHeight(), viewport()->width(), (bottom - top + 1) * rowHeight()));
}

QModelIndex SampleGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rowCount = rows();
    const QHeaderView* columns = horizontalHeader();
    // The shown columns in the order drawn.
    QList<int> shown;
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (!isColumnHidden(logical))
            shown.append(logical);
    }
    if (rowCount == 0 || shown.isEmpty())
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model()->index(0, shown.first(), rootIndex());

    int row = current.row();
    qsizetype column = qMax<qsizetype>(0, shown.indexOf(current.column()));
    const int page = rowsInViewport();
    switch (action) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        column = 0;
        if (modifiers & Qt::ControlModifier)
            row = 0;
        break;
    case MoveEnd:
        column = shown.size() - 1;
        if (modifiers & Qt::ControlModifier)
            row = rowCount - 1;
        break;
    case MoveLeft:
        column = qMax<qsizetype>(0, column - 1);
        break;
    case MoveRight:
        column = qMin(shown.size() - 1, column + 1);
        break;
    case MovePrevious: // Shift+Tab: to the end of the row before
        if (column > 0) {
            --column;
        } else if (row > 0) {
            --row;
            column = shown.size() - 1;
        }
        break;
    case MoveNext: // Tab: to the start of the next row
        if (column + 1 < shown.size()) {
            ++column;
        } else if (row + 1 < rowCount) {
            ++row;
            column = 0;
        }
        break;
    }
    return model()->index(qBound(0, row, rowCount - 1), shown.at(column), rootIndex());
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
    const int steps = pendingRows_;
    pendingRows_ = 0;
    if (steps == 0)
        return;
    if (qAbs(steps) >= rowsInViewport())
        viewport()->update();
    else
        viewport()->scroll(0, steps * rowHeight());
}

void SampleGridView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    const bool first = !onlyAppended_;
    QTableView::rowsInserted(parent, start, end);
    if (!parent.isValid() && model() != nullptr && end == rows() - 1) {
        firstAppended_ = first ? start : qMin(firstAppended_, start);
        onlyAppended_ = true;
    } else {
        onlyAppended_ = false;
    }
    // QTableView lays the rows out again when its header counts them; this one does not.
    scheduleDelayedItemsLayout();
}

void SampleGridView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // Rows after the removed ones move up: the next layout is a whole one.
    onlyAppended_ = false;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
    scheduleDelayedItemsLayout();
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
    updateRowRange();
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
    const int rowCount = rows();
    const int columns = model()->columnCount(rootIndex());
    const QRect area = event->rect();
    const int first = topRow() + qMax(0, area.top()) / height;
    const int last = qMin(rowCount - 1, topRow() + area.bottom() / height);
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
