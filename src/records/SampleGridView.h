#pragma once

#include <QTableView>

// The sample grid: a QTableView whose rows all have one fixed height, so row positions are
// arithmetic. QTableView asks its vertical header for row positions, and the header recomputes
// them for every row after each insert: with a million rows that cost most of a millisecond per
// stored sample. This view paints, hit-tests and scrolls rows itself and never asks.
class SampleGridView : public QTableView {
    Q_OBJECT

public:
    explicit SampleGridView(QWidget* parent = nullptr);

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
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    int verticalOffset() const override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int rowsInViewport() const;
    void scrollPending();

    // Rows appended since the last layout and nothing else changed: the layout then repaints only
    // the new rows instead of the whole grid (a run appends a row every second).
    bool onlyAppended_ = false;
    int firstAppended_ = 0;
    int pendingRows_ = 0; // rows scrolled whose move on screen is still to be done
};
