#pragma once

#include "core/TextSlot.h"
#include "views/GraphModel.h"
#include "views/TracePyramid.h"

#include <QWidget>

#include <cstdint>
#include <memory>

struct AppContext;
class CaptionPanel;
class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class ViewLinks;

// The trend graph "Graphic Record": the primary reading against elapsed time (x = n seconds for
// sample n), the high limit, low limit and relative reference lines, the statistics panels, the
// two cursors, zoom and pan.
class frmGraphicRecord : public QWidget {
    Q_OBJECT

public:
    // Positions of the mode slide GraphMode.
    enum Mode { ModeZoom = 0, ModePan = 1, ModeCursorCoordinates = 2, ModeCursorMeasurements = 3 };
    // Plot numbers of CWGraph1, in their order.
    // PlotWaiting: readings waiting to be stored, hollow markers after the trace.
    enum Plot { PlotValues = 0, PlotLimitHigh = 1, PlotLimitLow = 2, PlotRel = 3, PlotWaiting = 4 };

    frmGraphicRecord(AppContext& ctx, std::unique_ptr<ViewLinks> links, QWidget* parent = nullptr);
    ~frmGraphicRecord() override;

    // Input slots: read only by ShowGraph and ReDraw; writing them changes nothing by itself.
    TextSlot Value; // the next live sample, as text (initially "0")
    TextSlot LimHigh;
    TextSlot LimLow;
    TextSlot txtRel;

    QCustomPlot* CWGraph1 = nullptr;

    QGroupBox* SSFrame1 = nullptr;
    CaptionPanel* pnlTotCount = nullptr;
    CaptionPanel* pnlStdCount = nullptr;
    CaptionPanel* pnlIncrementTime = nullptr; // others write the interval text into it
    CaptionPanel* pnlTotTimes = nullptr;
    CaptionPanel* pnlMax = nullptr;
    CaptionPanel* pnlMin = nullptr;
    CaptionPanel* pnlAvg = nullptr; // mean of the trace
    CaptionPanel* pnlSd = nullptr;  // standard deviation of the trace
    QPushButton* ZoomOut = nullptr;

    QGroupBox* Frame1 = nullptr; // "Graph Operations"
    QSlider* GraphMode = nullptr;
    QGroupBox* Frame2 = nullptr; // "Cursor Information"
    QLineEdit* XPosition = nullptr;
    QLineEdit* YPosition = nullptr;
    QGroupBox* Frame3 = nullptr; // "Cursor Measurements"
    QLineEdit* AmplitudeVal = nullptr;
    QLineEdit* PeriodVal = nullptr;

    // Empties the trace, resets statistics, panels, readouts and axes, and the largest magnitude.
    // The waiting readings go too.
    void ClearGraph();
    // Adds one live sample from Value, LimHigh, LimLow and txtRel.
    void ShowGraph();
    // A reading that waits to be stored (its stored primary text): plotted apart after the trace
    // and counted in no statistic. waitingGone: the `count` oldest of them were stored (the
    // trace is then drawn again from the store), dropped or settled; all at count < 0.
    void ShowWaiting(const QString& primary);
    void waitingGone(qint64 count);
    // Rebuilds the trace from datatemp. False when the database could not be read (the trace is
    // then left cleared). A trace of backgroundRedrawSamples or more is read as a record job when
    // the links can start one: the graph then changes once it is read (true at once), and a
    // cancel leaves it as it was.
    bool ReDraw();
    static constexpr std::int64_t backgroundRedrawSamples = 200000;
    // Sets the value axis from the band table of the primary unit; d is left unchanged.
    void ChangeBase(double& d);
    // The status bar's unit text becomes the value axis caption.
    void setValueAxisCaption(const QString& caption);

    const GraphModel& model() const { return model_; }
    QCPGraph* plot(Plot p) const;

    // Cursors k = 1, 2 (x in seconds, y in the value unit).
    double cursorX(int k) const;
    double cursorY(int k) const;
    bool cursorVisible(int k) const;
    // Places cursor k as a drag would and runs the cursor-moved handling.
    void moveCursor(int k, double x, double y);

    // The window became the active one: the status bar may have moved the value axis meanwhile.
    void Form_Activate();

Q_SIGNALS:
    void cursorMoved(int k);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cursor;

    void buildControls();
    void setMode(int position);
    void onCursorMoved(int k);
    void onZoomOut();
    void jumpToExtreme(int index);
    void updateCaptions();
    void setTimeRange(double lower, double upper);
    void setCursor(int k, double x, double y);
    void hookActivation();
    int sampleUnder(int k) const;
    void refreshValuesPlot();
    void refreshWaitingPlot();
    void clearTrace();
    void followLive(double key);
    bool startBackgroundRedraw();
    void beginRebuild(std::int64_t samples);
    void endRebuild();

    AppContext& ctx_;
    std::unique_ptr<ViewLinks> links_;
    GraphModel model_;
    // Plot 1 as drawn: the graph is handed only the points of the visible range (decimated when
    // they outnumber the pixels), so a replot costs the same at 100 and at 1,000,000 samples.
    std::vector<TracePyramid::Point> visibleBuffer_;
    std::unique_ptr<Cursor> cursors_[2];
    int draggedCursor_ = 0;
    bool activationHooked_ = false;
    bool followLive_ = true; // the next live point is brought into view (after a clear, a rebuild)
};
