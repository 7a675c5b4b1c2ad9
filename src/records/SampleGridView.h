#pragma once

#include <QStringListModel>
#include <QTableView>

// The sample grid: a QTableView whose rows all have one fixed height, so row positions are
// arithmetic. QTableView asks its vertical header for row positions, and the header recomputes
// them for every row after each insert: with a million rows that cost most of a millisecond per
// stored sample. This view paints, hit-tests, scrolls and moves the cursor over rows itself and
// never asks. The header is not even told of the rows: it keeps an entry for each (10 bytes a
// row, for the life of a run of weeks), so it is given a model of none.
class SampleGridView : public QTableView {
    Q_OBJECT

public:
    explicit SampleGridView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QModelIndex indexAt(const QPoint& pos) const override;
    void doItemsLayout() override;
    void reset() override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Height of every row in pixels.
    int rowHeight() const;
    // First row shown at the top.
    int topRow() const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int rowsInViewport() const;
    int rows() const;
    // The scroll range of the rows, one step a row.
    void updateRowRange();
    void scrollPending();

    // Rows appended since the last layout and nothing else changed: the layout then repaints only
    // the new rows instead of the whole grid (a run appends a row every second).
    bool onlyAppended_ = false;
    int firstAppended_ = 0;
    int pendingRows_ = 0;     // rows scrolled whose move on screen is still to be done
    QStringListModel noRows_; // the vertical header's model
};
