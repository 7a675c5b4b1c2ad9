#include "views/frmGraphicRecord.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TimeText.h"
#include "common/TraceTimeText.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "coreui/Twips.h"
#include "records/data/Database.h"
#include "records/data/RecordJobs.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"
#include "views/Bands.h"
#include "views/CachedGroupBox.h"
#include "views/CaptionPanel.h"
#include "views/ViewLinks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Time axis labels in h:mm:ss of elapsed seconds, on the time-friendly steps of the time ticker.
class ElapsedTicker final : public QCPAxisTickerTime {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        return TraceTime::axisLabel(tick);
    }
};

// A read-only readout that shows a text too long for it cut with "…" (the whole text is in its
// tooltip), never scrolled to a part that reads as another number.
class ReadoutBox final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect area =
            style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(2, 0, -2, 0);
        if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter),
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

const QString captionMax = QStringLiteral("MAX:");
const QString captionMin = QStringLiteral("MIN:");
const QString captionMatch = QStringLiteral("Match Condition:");
const QString captionTotal = QStringLiteral("Total Sampling:");
const QString captionTime = QStringLiteral("Total Time:");
const QString captionAvg = QStringLiteral("AVG:");
const QString captionSd = QStringLiteral("SD:");

// The decimals a reading text carries ("1.0025 V": 4, "1.5E-03": 4), at most 15.
int decimalsOf(const QString& reading)
{
    QString number = reading.trimmed().section(QLatin1Char(' '), 0, 0);
    int exponent = 0;
    const qsizetype e = number.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = number.mid(e + 1).toInt();
        number.truncate(e);
    }
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const int decimals = (point < 0 ? 0 : int(number.size() - point - 1)) - exponent;
    return std::clamp(decimals, 0, 15);
}

// The amplitude between two readings at their own resolution: a difference in binary floating
// point ("0.00750000000000006") shows no digits the readings never had.
QString amplitudeText(const QString& first, const QString& second)
{
    const double difference = std::fabs(TextRules::numericValue(second) - TextRules::numericValue(first));
    return QString::number(difference, 'f', std::max(decimalsOf(first), decimalsOf(second)));
}

std::optional<double> numberOf(const TextSlot& box)
{
    if (TextRules::isNumber(box.text()))
        return TextRules::numericValue(box.text());
    return std::nullopt;
}

// A stored primary reading as the graph plots it.
double plottedValue(std::string_view primary)
{
    // An "OL" text is no number: the overload rule reads it (rare, so the slow way).
    const bool text = primary.find('O') != std::string_view::npos;
    return text ? Overload::readingValue(QString::fromUtf8(primary.data(), qsizetype(primary.size())))
                : TextRules::numericValue(primary);
}

QString statText(std::optional<double> v)
{
    return v ? QString::number(*v, 'g', 6) : QString();
}

// Appends one point of a reference line. A run of equal values keeps only its two ends (the
// line looks the same and a flat limit costs two points, not one per sample); a stretch without
// a setting breaks the line (a NaN point) instead of joining across it.
void appendLinePoint(QCPGraph* graph, double key, double value)
{
    QCPGraphDataContainer* data = graph->data().data();
    if (!data->isEmpty()) {
        auto last = data->end() - 1;
        if (data->size() >= 2 && key - last->key <= 1.0 + 1e-9) {
            auto prev = last - 1;
            if (last->value == value && prev->value == value) {
                last->key = key;
                return;
            }
        }
        if (key - last->key > 1.0 + 1e-9 && !std::isnan(last->value))
            data->add(QCPGraphData(last->key + 0.5, std::numeric_limits<double>::quiet_NaN()));
    }
    data->add(QCPGraphData(key, value));
}

// A whole array as a line, runs of equal values reduced to their ends.
// A limit line's points: the first and last sample of each run of one value (the line between
// them is straight).
QSharedPointer<QCPGraphDataContainer> lineData(const StepLine& line)
{
    QVector<QCPGraphData> points;
    const std::vector<StepLine::Run>& runs = line.runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1].start : line.size();
        points.append(QCPGraphData(double(runs[r].start), runs[r].value));
        if (end - 1 > runs[r].start)
            points.append(QCPGraphData(double(end - 1), runs[r].value));
    }
    auto container = QSharedPointer<QCPGraphDataContainer>::create();
    container->set(points, true);
    return container;
}

} // namespace

struct frmGraphicRecord::Cursor {
    QCPItemStraightLine* vertical = nullptr;
    QCPItemStraightLine* horizontal = nullptr;
    double x = 0.0;
    double y = 0.0;
};

frmGraphicRecord::frmGraphicRecord(AppContext& ctx, std::unique_ptr<ViewLinks> links, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("frmGraphicRecord"));
    setWindowTitle(QStringLiteral("Graphic Record"));
    setAccessibleName(windowTitle());
    Value.setText(QStringLiteral("0"));
    buildControls();
    resize(Twips::toPixels(8805), Twips::toPixels(7200));
    ClearGraph();
}

frmGraphicRecord::~frmGraphicRecord() = default;

void frmGraphicRecord::buildControls()
{
    CWGraph1 = new QCustomPlot(this);
    CWGraph1->setObjectName(QStringLiteral("CWGraph1"));
    CWGraph1->setAccessibleName(QStringLiteral("Trend graph"));
    CWGraph1->setGeometry(0, 0, Twips::toPixels(7275), Twips::toPixels(5475));
    CWGraph1->setNoAntialiasingOnDrag(true);
    // No legend is shown, yet its items would be measured at every replot.
    CWGraph1->setAutoAddPlottableToLegend(false);
    // The plot paints every pixel of itself: the window beneath it need not be painted first.
    CWGraph1->setAttribute(Qt::WA_OpaquePaintEvent);

    // One-pixel pens: a wider pen costs the raster engine several times more per replot.
    const struct {
        const char* name;
        QPen pen;
    } plots[] = {
        {"Plot-1", QPen(QColor(0, 70, 200), 1)},
        {"Limit-High", QPen(QColor(210, 30, 30), 1)},
        {"Limit-Low", QPen(QColor(230, 130, 0), 1)},
        {"Plot-Rel", QPen(QColor(20, 150, 60), 1, Qt::DashLine)},
    };
    for (const auto& p : plots) {
        QCPGraph* g = CWGraph1->addGraph(CWGraph1->xAxis, CWGraph1->yAxis);
        g->setName(QString::fromLatin1(p.name));
        g->setPen(p.pen);
        g->setLineStyle(QCPGraph::lsLine);
        g->setAdaptiveSampling(true);
    }
    // Not stored yet: hollow grey markers, no line, told apart from the trace at a glance.
    QCPGraph* waiting = CWGraph1->addGraph(CWGraph1->xAxis, CWGraph1->yAxis);
    waiting->setName(QStringLiteral("Waiting"));
    waiting->setPen(QPen(QColor(128, 128, 128), 1));
    waiting->setLineStyle(QCPGraph::lsNone);
    waiting->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
    waiting->setAdaptiveSampling(true);
    CWGraph1->xAxis->setTicker(QSharedPointer<ElapsedTicker>::create());
    // A light solid sub-grid reads as the dotted default does; dotted lines cost every live
    // update about a tenth more.
    CWGraph1->xAxis->grid()->setSubGridPen(QPen(QColor(232, 232, 232), 0));
    connect(CWGraph1->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange&) { refreshValuesPlot(); });

    const QColor cursorColours[] = {QColor(160, 0, 160), QColor(0, 140, 160)};
    for (int k = 0; k < 2; ++k) {
        cursors_[k] = std::make_unique<Cursor>();
        auto* c = cursors_[k].get();
        c->vertical = new QCPItemStraightLine(CWGraph1);
        c->horizontal = new QCPItemStraightLine(CWGraph1);
        for (auto* line : {c->vertical, c->horizontal}) {
            line->setPen(QPen(cursorColours[k], 1, Qt::DashDotLine));
            line->setSelectable(false);
            line->setVisible(false);
        }
        setCursor(k + 1, 0.0, 0.0);
    }

    connect(CWGraph1, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        const int mode = GraphMode->value();
        if (mode != ModeCursorCoordinates && mode != ModeCursorMeasurements)
            return;
        // Grab the shown cursor whose crosshair is nearest to the press.
        double best = std::numeric_limits<double>::max();
        draggedCursor_ = 0;
        for (int k = 1; k <= 2; ++k) {
            if (!cursorVisible(k))
                continue;
            const double px = CWGraph1->xAxis->coordToPixel(cursorX(k));
            const double py = CWGraph1->yAxis->coordToPixel(cursorY(k));
            const double d = std::min(std::fabs(px - e->position().x()), std::fabs(py - e->position().y()));
            if (d < best) {
                best = d;
                draggedCursor_ = k;
            }
        }
        if (draggedCursor_ != 0)
            moveCursor(draggedCursor_, CWGraph1->xAxis->pixelToCoord(e->position().x()),
                       CWGraph1->yAxis->pixelToCoord(e->position().y()));
    });
    connect(CWGraph1, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        if (draggedCursor_ != 0 && (e->buttons() & Qt::LeftButton))
            moveCursor(draggedCursor_, CWGraph1->xAxis->pixelToCoord(e->position().x()),
                       CWGraph1->yAxis->pixelToCoord(e->position().y()));
    });
    connect(CWGraph1, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) { draggedCursor_ = 0; });

    // Statistics, readouts and Zoom Out, in the narrow strip under the graph: a small condensed
    // font (the strip is 1450 twips high and, as the main window places it, about 7700 wide), the
    // panels in two columns of four, the two readout frames side by side.
    QFont small = font();
    small.setPointSizeF(std::min(small.pointSizeF() > 0 ? small.pointSizeF() : 9.0, 8.0));
    small.setStretch(QFont::Condensed);
    SSFrame1 = new CachedGroupBox(this);
    SSFrame1->setObjectName(QStringLiteral("SSFrame1"));
    SSFrame1->setAccessibleName(QStringLiteral("Statistics"));
    SSFrame1->setFont(small);
    auto* stats = new QGridLayout(SSFrame1);
    stats->setContentsMargins(1, 2, 1, 2);
    stats->setHorizontalSpacing(2);
    stats->setVerticalSpacing(1);
    pnlTotCount = new CaptionPanel(QStringLiteral("pnlTotCount"), captionTotal, SSFrame1);
    pnlStdCount = new CaptionPanel(QStringLiteral("pnlStdCount"), captionMatch, SSFrame1);
    pnlIncrementTime =
        new CaptionPanel(QStringLiteral("pnlIncrementTime"), QStringLiteral("interval:"), SSFrame1);
    pnlTotTimes = new CaptionPanel(QStringLiteral("pnlTotTimes"), captionTime, SSFrame1);
    pnlMax = new CaptionPanel(QStringLiteral("pnlMax"), captionMax, SSFrame1);
    pnlMin = new CaptionPanel(QStringLiteral("pnlMin"), captionMin, SSFrame1);
    pnlAvg = new CaptionPanel(QStringLiteral("pnlAvg"), captionAvg, SSFrame1);
    pnlSd = new CaptionPanel(QStringLiteral("pnlSd"), captionSd, SSFrame1);
    for (CaptionPanel* jump : {pnlMax, pnlMin}) {
        jump->setCursor(Qt::PointingHandCursor);
        jump->setFocusPolicy(Qt::StrongFocus);
    }
    pnlMax->setToolTip(QStringLiteral("Cursor 1 to the largest sample (cursor modes)"));
    pnlMin->setToolTip(QStringLiteral("Cursor 1 to the smallest sample (cursor modes)"));
    CaptionPanel* const column0[] = {pnlTotCount, pnlStdCount, pnlTotTimes, pnlIncrementTime};
    CaptionPanel* const column1[] = {pnlMax, pnlMin, pnlAvg, pnlSd};
    for (int row = 0; row < 4; ++row) {
        stats->addWidget(column0[row], row, 0);
        stats->addWidget(column1[row], row, 1);
    }
    // Room for each panel's longest text (eight-digit counts, three years of elapsed time, a
    // reading in exponent form), so that no number is cut into another one.
    const QString count = QStringLiteral("99999999");
    pnlTotCount->reserveWidthFor(captionTotal + count);
    pnlStdCount->reserveWidthFor(captionMatch + count);
    pnlTotTimes->reserveWidthFor(captionTime + TraceTime::ElapsedTimeText(99999999));
    pnlIncrementTime->reserveWidthFor(QStringLiteral("間隔Time: 86399.99sec"));
    for (CaptionPanel* value : {pnlMax, pnlMin, pnlAvg, pnlSd})
        value->reserveWidthFor(value->caption() + QStringLiteral("-1.234567E-05"));

    auto readout = [](const char* name, const char* label, QWidget* parent, QGridLayout* grid, int row,
                      const QString& widest) {
        auto* l = new QLabel(QString::fromLatin1(label), parent);
        auto* e = new ReadoutBox(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(QString::fromLatin1(label));
        e->setAlignment(Qt::AlignRight);
        e->setReadOnly(true);
        // Four readouts and two frame titles share the strip's height: no frame of their own.
        e->setFrame(false);
        e->setFixedHeight(e->fontMetrics().height() + 2);
        l->setFixedHeight(e->fontMetrics().height() + 2);
        // Room for the longest usual text; a longer one is shown cut with "…" and whole in the
        // tooltip.
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(widest) + 10);
        QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& text) { e->setToolTip(text); });
        l->setAccessibleName(l->text());
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    auto frame = [this](const char* name, const char* title) {
        auto* box = new QGroupBox(QString::fromLatin1(title), SSFrame1);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(box->title());
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(2, 0, 2, 0);
        grid->setVerticalSpacing(0);
        grid->setHorizontalSpacing(2);
        return std::pair{box, grid};
    };
    const QString longDuration = TraceTime::durationText(-99999999);
    auto [f2box, f2] = frame("Frame2", "Cursor Information");
    Frame2 = f2box;
    XPosition = readout("XPosition", "X Position:", Frame2, f2, 0, QStringLiteral("0000/00/00 00:00:00"));
    YPosition = readout("YPosition", "Y Position:", Frame2, f2, 1, QStringLiteral("-1.234567E-05"));
    auto [f3box, f3] = frame("Frame3", "Cursor Measurements");
    Frame3 = f3box;
    AmplitudeVal = readout("AmplitudeVal", "Amplitude:", Frame3, f3, 0, QStringLiteral("-1.234567E-05"));
    PeriodVal = readout("PeriodVal", "Period:", Frame3, f3, 1, longDuration);
    // The two readout frames one above the other beside the panels: side by side they would
    // leave the panels too little width for their numbers.
    stats->addWidget(Frame2, 0, 2, 2, 1);
    stats->addWidget(Frame3, 2, 2, 2, 1);
    stats->setColumnStretch(2, 1);

    // The mode slide: 0 at the bottom, 3 at the top, each position labelled.
    Frame1 = new QGroupBox(QStringLiteral("Graph Operations"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFont(small);
    Frame1->setAccessibleName(Frame1->title());
    auto* f1column = new QVBoxLayout(Frame1);
    f1column->setContentsMargins(3, 0, 3, 2);
    f1column->setSpacing(1);
    auto* f1 = new QHBoxLayout;
    f1->setSpacing(2);
    GraphMode = new QSlider(Qt::Vertical, Frame1);
    GraphMode->setObjectName(QStringLiteral("GraphMode"));
    GraphMode->setAccessibleName(QStringLiteral("Graph Operations"));
    GraphMode->setRange(0, 3);
    GraphMode->setPageStep(1);
    GraphMode->setTickPosition(QSlider::TicksRight);
    GraphMode->setTickInterval(1);
    GraphMode->setValue(ModePan);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    for (const char* text : {"Cursor Measurements", "Cursor Coordinates", "Pan", "Zoom"}) {
        auto* l = new QLabel(QString::fromLatin1(text), Frame1);
        l->setAccessibleName(l->text());
        labels->addWidget(l);
    }
    f1->addWidget(GraphMode);
    f1->addLayout(labels);
    f1column->addLayout(f1);
    // Under the slide it takes no width from the statistics.
    ZoomOut = new QPushButton(QStringLiteral("Zoom Out"), Frame1);
    ZoomOut->setObjectName(QStringLiteral("ZoomOut"));
    ZoomOut->setAccessibleName(ZoomOut->text());
    f1column->addWidget(ZoomOut);
    connect(GraphMode, &QSlider::valueChanged, this, [this](int p) { setMode(p); });
    connect(ZoomOut, &QPushButton::clicked, this, [this] { onZoomOut(); });
    connect(pnlMax, &CaptionPanel::pressed, this, [this] { jumpToExtreme(model_.MaxIndex()); });
    connect(pnlMin, &CaptionPanel::pressed, this, [this] { jumpToExtreme(model_.MinIndex()); });

    // The slide starts at "Pan"; the graph starts panning without any cursor handling.
    CWGraph1->setInteractions(QCP::iRangeDrag);
    CWGraph1->setSelectionRectMode(QCP::srmNone);
}

QCPGraph* frmGraphicRecord::plot(Plot p) const
{
    return CWGraph1->graph(int(p));
}

void frmGraphicRecord::setValueAxisCaption(const QString& caption)
{
    CWGraph1->yAxis->setLabel(caption);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::setTimeRange(double lower, double upper)
{
    QCPAxis* x = CWGraph1->xAxis;
    x->ticker()->setTickCount(5);
    x->setSubTicks(true);
    x->grid()->setVisible(true);
    x->grid()->setSubGridVisible(true);
    x->setRange(lower, upper);
}

void frmGraphicRecord::ClearGraph()
{
    model_.dropWaiting(-1);
    clearTrace();
}

void frmGraphicRecord::clearTrace()
{
    model_.clear();

    pnlMax->setText(captionMax);
    pnlMin->setText(captionMin);
    pnlStdCount->setText(captionMatch);
    pnlTotCount->setText(captionTotal);
    pnlIncrementTime->setText(links_->continuousSampling() ? QStringLiteral("interval: 1sec")
                                                           : QStringLiteral("interval:"));
    pnlTotTimes->setText(QStringLiteral("Total Time:0:0:0"));
    pnlAvg->setText(captionAvg);
    pnlSd->setText(captionSd);

    XPosition->clear();
    YPosition->clear();
    AmplitudeVal->clear();
    PeriodVal->clear();

    for (int i = 0; i < CWGraph1->graphCount(); ++i)
        CWGraph1->graph(i)->data()->clear();

    CWGraph1->yAxis->setLabel(links_->statusUnit());
    CWGraph1->xAxis->setLabel(QStringLiteral("Elapsed Time [Sec]"));
    setTimeRange(0, 100);

    const QString range = links_->statusRange();
    const double halfSpan =
        range != QLatin1String("0") && !range.isEmpty() ? TextRules::numericValue(range) : 0.5;
    CWGraph1->yAxis->setRange(-halfSpan, halfSpan);
    model_.setValueHalfSpan(halfSpan);
    followLive_ = true;
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::ShowGraph()
{
    GraphModel::Sample s;
    s.value = Overload::readingValue(Value.text());
    s.high = numberOf(LimHigh);
    s.low = numberOf(LimLow);
    s.rel = numberOf(txtRel);
    s.matchLow = TextRules::numericValue(LimLow.text());
    s.matchHigh = TextRules::numericValue(LimHigh.text());

    const double key = double(model_.trace().size());
    const GraphModel::Added added = model_.add(s);

    // Each reference point stands at the time of its own sample.
    if (s.high)
        appendLinePoint(plot(PlotLimitHigh), key, *s.high);
    if (s.low)
        appendLinePoint(plot(PlotLimitLow), key, *s.low);
    if (s.rel)
        appendLinePoint(plot(PlotRel), key, *s.rel);

    if (added.newMax)
        pnlMax->setText(captionMax + Value.text());
    if (added.newMin)
        pnlMin->setText(captionMin + Value.text());
    if (added.newMagnitude) {
        double magnitude = model_.MaxMagnitude();
        ChangeBase(magnitude);
    }
    updateCaptions();

    // The waiting readings stay after the trace.
    if (!model_.Waiting().empty())
        refreshWaitingPlot();
    followLive(key);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::followLive(double key)
{
    // A strip chart: while the newest point was in view, the time axis follows it (which hands
    // the plot its new points); otherwise only a point in view needs handing over. The first live
    // point after a clearing or a rebuild is brought into view: a continued record's new samples
    // lie far past the first 100 seconds.
    QCPAxis* x = CWGraph1->xAxis;
    if (std::exchange(followLive_, false) && (key > x->range().upper || key < x->range().lower))
        x->setRange(std::max(0.0, key - x->range().size()), std::max(key, x->range().size()));
    else if (key > x->range().upper && key - 1.0 <= x->range().upper)
        x->setRange(x->range().lower + (key - x->range().upper), key);
    else if (key - 1.0 <= x->range().upper && key + 1.0 >= x->range().lower)
        refreshValuesPlot();
}

void frmGraphicRecord::ShowWaiting(const QString& primary)
{
    const QByteArray text = primary.toUtf8();
    model_.addWaiting(plottedValue(std::string_view(text.constData(), std::size_t(text.size()))));
    const double key = double(model_.trace().size()) + double(model_.Waiting().size()) - 1.0;
    plot(PlotWaiting)->addData(key, model_.Waiting().back());
    updateCaptions();
    followLive(key);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::waitingGone(qint64 count)
{
    if (model_.Waiting().empty())
        return;
    model_.dropWaiting(count);
    refreshWaitingPlot();
    updateCaptions();
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::refreshWaitingPlot()
{
    // Keyed on from the trace's end: the trace may have grown or been drawn again.
    const auto& waiting = model_.Waiting();
    QVector<QCPGraphData> points(qsizetype(waiting.size()));
    const double first = double(model_.trace().size());
    for (std::size_t i = 0; i < waiting.size(); ++i)
        points[qsizetype(i)] = QCPGraphData(first + double(i), waiting[i]);
    plot(PlotWaiting)->data()->set(points, true);
}

namespace {

// The values of a long trace read and parsed on the record-job worker, as of one moment.
struct RebuiltValues {
    std::vector<double> values;
    qint64 lastSeqNo = -1;
};

} // namespace

bool frmGraphicRecord::ReDraw()
{
    const TraceStore store(Database::connectionName(ctx_));
    QSqlError error;
    const std::optional<qint64> max = store.maxSeqNo(&error);
    // The stored trace is drawn again; readings still waiting stay after it.
    if (error.isValid()) {
        clearTrace();
        refreshWaitingPlot();
        return false;
    }
    const std::int64_t m = max.value_or(0);
    // A long trace is read on the worker, the window going on; the graph changes once it is read.
    if (m + 1 >= backgroundRedrawSamples && startBackgroundRedraw())
        return true;

    clearTrace();
    beginRebuild(m + 1);
    const bool read = TraceReader::visitPrimaries(
        store.database(), [this](std::string_view primary) { model_.addRebuilt(plottedValue(primary)); },
        &error);
    if (!read) {
        clearTrace();
        refreshWaitingPlot();
        return false;
    }
    endRebuild();
    return true;
}

bool frmGraphicRecord::startBackgroundRedraw()
{
    const QString file = Database::connection(ctx_).databaseName();
    if (file.isEmpty())
        return false;
    QPointer<frmGraphicRecord> self(this);
    return links_->startJob(
        QStringLiteral("Drawing the trace"),
        [file](RecordJobContext& job) {
            QString why;
            const QString local = job.localConnection(file, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            const QSqlDatabase db = QSqlDatabase::database(local, false);
            // One read transaction: the last SeqNo and the readings are of the same moment.
            Database::Transaction snapshot(db);
            QSqlError error;
            RebuiltValues rebuilt;
            const QVariant last = Database::scalar(db, Statements::MaxSeqNoTemp, {}, &error);
            if (error.isValid())
                return RecordJobResult::failed(Database::errorText(error));
            rebuilt.lastSeqNo = last.isNull() ? -1 : last.toLongLong();
            rebuilt.values.reserve(std::size_t(std::max<qint64>(0, rebuilt.lastSeqNo + 1)));
            const qint64 total = rebuilt.lastSeqNo + 1;
            bool stopped = false;
            const bool read = TraceReader::visitPrimaries(
                db,
                [&](std::string_view primary) {
                    if (stopped)
                        return;
                    rebuilt.values.push_back(plottedValue(primary));
                    if (rebuilt.values.size() % std::size_t(CopySteps::chunk) == 0) {
                        job.progress(qint64(rebuilt.values.size()), total);
                        stopped = job.cancelled();
                    }
                },
                &error);
            if (stopped)
                return RecordJobResult::cancelled();
            if (!read)
                return RecordJobResult::failed(Database::errorText(error));
            RecordJobResult result;
            result.value = std::move(rebuilt);
            return result;
        },
        [this, self](const RecordJobResult& result) {
            // Cancelled or failed: the graph stays as it was.
            if (!self || !result.ok())
                return;
            const auto& rebuilt = std::any_cast<const RebuiltValues&>(result.value);
            clearTrace();
            beginRebuild(rebuilt.lastSeqNo + 1);
            for (const double value : rebuilt.values)
                model_.addRebuilt(value);
            // Samples stored while the worker read go on the end, read here (a few at most).
            QSqlQuery rest(Database::connection(ctx_));
            rest.setForwardOnly(true);
            if (Database::run(rest, Statements::SelectTempPrimariesAfter, {rebuilt.lastSeqNo})) {
                while (rest.next()) {
                    const QByteArray text = rest.value(0).toString().toUtf8();
                    model_.addRebuilt(
                        plottedValue(std::string_view(text.constData(), std::size_t(text.size()))));
                }
            }
            rest.finish();
            endRebuild();
        });
}

void frmGraphicRecord::beginRebuild(std::int64_t samples)
{
    model_.beginRebuild(samples, numberOf(LimHigh), numberOf(LimLow), numberOf(txtRel),
                        TextRules::numericValue(LimLow.text()), TextRules::numericValue(LimHigh.text()));
}

void frmGraphicRecord::endRebuild()
{
    // The captions show the extremes' general text form.
    if (model_.MaxIndex() >= 0)
        pnlMax->setText(captionMax + TextRules::generalNumber(model_.MaxValue()));
    if (model_.MinIndex() >= 0)
        pnlMin->setText(captionMin + TextRules::generalNumber(model_.MinValue()));

    double magnitude = model_.MaxMagnitude();
    ChangeBase(magnitude);

    model_.endRebuild();
    refreshValuesPlot();
    refreshWaitingPlot();
    if (TextRules::isNumber(LimHigh.text()))
        plot(PlotLimitHigh)->setData(lineData(model_.highLine()));
    if (TextRules::isNumber(LimLow.text()))
        plot(PlotLimitLow)->setData(lineData(model_.lowLine()));
    if (TextRules::isNumber(txtRel.text()))
        plot(PlotRel)->setData(lineData(model_.relLine()));

    updateCaptions();
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::ChangeBase(double& d)
{
    // Never narrower than the trace drawn: an auto range (0) would hide every sample above 0.5.
    const Bands::AxisChange change =
        Bands::graphAxis(ctx_.meterLink->shown().unitPrimary, std::max(d, model_.MaxMagnitude()));
    if (change.kind == Bands::AxisChange::SetRange) {
        CWGraph1->yAxis->setRange(-change.halfSpan, change.halfSpan);
        model_.setValueHalfSpan(change.halfSpan);
        CWGraph1->replot(QCustomPlot::rpQueuedReplot);
    } else if (change.kind == Bands::AxisChange::HalfSpanOnly) {
        model_.setValueHalfSpan(change.halfSpan);
    }
}

void frmGraphicRecord::updateCaptions()
{
    pnlStdCount->setText(captionMatch + QString::number(model_.MatchCount()));
    // Waiting readings are no samples yet: named apart, in no other figure.
    const std::size_t waiting = model_.Waiting().size();
    pnlTotCount->setText(captionTotal + QString::number(model_.SampleCount()) +
                         (waiting == 0 ? QString() : QStringLiteral(" (%1 waiting)").arg(waiting)));
    pnlIncrementTime->setText(QStringLiteral("interval:1sec"));
    pnlTotTimes->setText(captionTime + TraceTime::ElapsedTimeText(model_.SampleCount()));
    pnlAvg->setText(captionAvg + statText(model_.mean()));
    pnlSd->setText(captionSd + statText(model_.standardDeviation()));
    // What the graph shows, for screen readers.
    CWGraph1->setAccessibleDescription(pnlTotCount->text() + QStringLiteral(", ") + pnlMax->text() +
                                       QStringLiteral(", ") + pnlMin->text());
}

void frmGraphicRecord::refreshValuesPlot()
{
    const QCPRange range = CWGraph1->xAxis->range();
    const auto maxPoints = std::size_t(2 * std::max(CWGraph1->width(), 100));
    model_.trace().visible(range.lower, range.upper, maxPoints, visibleBuffer_);
    QVector<QCPGraphData> points(qsizetype(visibleBuffer_.size()));
    for (std::size_t i = 0; i < visibleBuffer_.size(); ++i)
        points[qsizetype(i)] = QCPGraphData(visibleBuffer_[i].key, visibleBuffer_[i].value);
    plot(PlotValues)->data()->set(points, true);
}

// ---- cursors, zoom and extremes ----

void frmGraphicRecord::setMode(int position)
{
    switch (position) {
    case ModeZoom:
        CWGraph1->setInteractions(QCP::Interactions());
        CWGraph1->setSelectionRectMode(QCP::srmZoom);
        break;
    case ModePan:
        CWGraph1->setInteractions(QCP::iRangeDrag);
        CWGraph1->setSelectionRectMode(QCP::srmNone);
        break;
    case ModeCursorCoordinates:
    case ModeCursorMeasurements:
        CWGraph1->setInteractions(QCP::Interactions());
        CWGraph1->setSelectionRectMode(QCP::srmNone);
        break;
    default:
        return;
    }
    const bool show1 = position >= ModeCursorCoordinates;
    const bool show2 = position == ModeCursorMeasurements;
    for (auto* line : {cursors_[0]->vertical, cursors_[0]->horizontal})
        line->setVisible(show1);
    for (auto* line : {cursors_[1]->vertical, cursors_[1]->horizontal})
        line->setVisible(show2);
    if (position == ModeCursorCoordinates)
        setCursor(1, CWGraph1->xAxis->range().center(), CWGraph1->yAxis->range().center());
    draggedCursor_ = 0;
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::setCursor(int k, double x, double y)
{
    Cursor* c = cursors_[k - 1].get();
    c->x = x;
    c->y = y;
    c->vertical->point1->setCoords(x, 0);
    c->vertical->point2->setCoords(x, 1);
    c->horizontal->point1->setCoords(0, y);
    c->horizontal->point2->setCoords(1, y);
}

double frmGraphicRecord::cursorX(int k) const
{
    return cursors_[k - 1]->x;
}

double frmGraphicRecord::cursorY(int k) const
{
    return cursors_[k - 1]->y;
}

bool frmGraphicRecord::cursorVisible(int k) const
{
    return cursors_[k - 1]->vertical->visible();
}

void frmGraphicRecord::moveCursor(int k, double x, double y)
{
    if (k < 1 || k > 2)
        return;
    setCursor(k, x, y);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
    onCursorMoved(k);
    Q_EMIT cursorMoved(k);
}

int frmGraphicRecord::sampleUnder(int k) const
{
    const double n = std::round(cursorX(k));
    // Far outside the trace: no row.
    if (!std::isfinite(n) || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return -1;
    return int(n);
}

void frmGraphicRecord::onCursorMoved(int k)
{
    if (k == 1) {
        XPosition->setText(TraceTime::durationText(cursorX(1)));
        YPosition->setText(TextRules::generalNumber(cursorY(1)));
        PeriodVal->clear();
        AmplitudeVal->clear();
        links_->echoValue(YPosition->text());
        links_->selectRow(sampleUnder(1));
    }
    if (GraphMode->value() == ModeCursorMeasurements) {
        PeriodVal->setText(TraceTime::durationText(std::fabs(cursorX(2) - cursorX(1))));
        AmplitudeVal->setText(
            amplitudeText(links_->rowValuePrimary(sampleUnder(1)), links_->rowValuePrimary(sampleUnder(2))));
    }
}

void frmGraphicRecord::onZoomOut()
{
    if (model_.SampleCount() <= 0)
        return;
    // The first 100 seconds and the whole run in turn; a click whose turn would show what is
    // shown already (the first click after a rebuild) takes the other.
    const QCPRange shown = CWGraph1->xAxis->range();
    // The whole run takes in the readings that wait after it.
    const double whole = double(model_.SampleCount()) + double(model_.Waiting().size());
    const bool firstShown = shown.lower == 0.0 && shown.upper == 100.0;
    const bool wholeShown = shown.lower == 0.0 && shown.upper == whole;
    const bool first = model_.ZoomWholeRun() == 0 ? !firstShown : wholeShown;
    if (first) {
        setTimeRange(0, 100);
        model_.setZoomWholeRun(1);
    } else {
        // The whole run, also past a day: the axis takes seconds, not a time of day.
        setTimeRange(0, whole);
        model_.setZoomWholeRun(0);
    }
    CWGraph1->yAxis->setRange(-model_.ValueHalfSpan(), model_.ValueHalfSpan());
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
}

void frmGraphicRecord::jumpToExtreme(int index)
{
    if (index == -1)
        return;
    const int mode = GraphMode->value();
    if (mode != ModeCursorCoordinates && mode != ModeCursorMeasurements)
        return;

    const auto& values = model_.Values();
    const double y =
        index >= 0 && std::size_t(index) < values.size() ? values[std::size_t(index)] : cursorY(1);
    setCursor(1, index, y);
    CWGraph1->replot(QCustomPlot::rpQueuedReplot);
    const int s1 = sampleUnder(1);
    links_->selectRow(s1);
    const QString t1 = links_->rowDate(s1);
    XPosition->setText(t1);
    YPosition->setText(links_->rowValuePrimary(s1));

    if (mode != ModeCursorMeasurements)
        return;
    const int s2 = sampleUnder(2);
    const QString t2 = links_->rowDate(s2);
    const QDateTime d1 = TimeText::parseDateTime(t1);
    const QDateTime d2 = TimeText::parseDateTime(t2);
    if (t1.isEmpty() || t2.isEmpty() || !d1.isValid() || !d2.isValid()) {
        PeriodVal->clear();
        AmplitudeVal->clear();
        return;
    }
    // A real difference of date-times, whole days included, whatever months the samples lie in.
    PeriodVal->setText(TraceTime::durationText(std::fabs(double(d1.secsTo(d2)))));
    AmplitudeVal->setText(amplitudeText(YPosition->text(), links_->rowValuePrimary(s2)));
}

// ---- lifecycle ----

void frmGraphicRecord::Form_Activate()
{
    if (model_.SampleCount() > 0) {
        double magnitude = model_.MaxMagnitude();
        ChangeBase(magnitude);
    }
}

void frmGraphicRecord::hookActivation()
{
    if (activationHooked_)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] { Form_Activate(); });
        activationHooked_ = true;
    }
}

void frmGraphicRecord::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    hookActivation();
}

void frmGraphicRecord::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A top-level window (no MDI frame) is activated through the window system.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
        Form_Activate();
}

void frmGraphicRecord::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    links_->graphClosed();
}

void frmGraphicRecord::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    const int graphWidth = std::max(w - Twips::toPixels(150), 1);
    // The strip under the graph is 1450 twips high, or what its panels and readouts need to
    // show their texts whole.
    const int strip = std::max(
        {Twips::toPixels(1450), SSFrame1->minimumSizeHint().height(), Frame1->minimumSizeHint().height()});
    const int graphHeight = std::max(h - strip, 1);
    CWGraph1->setGeometry(0, 0, graphWidth, graphHeight);
    const int frameHeight = std::max(h - graphHeight, 1);
    const int slideWidth = std::min(Frame1->minimumSizeHint().width(), w / 3);
    Frame1->setGeometry(0, graphHeight, slideWidth, frameHeight);
    SSFrame1->setGeometry(slideWidth, graphHeight, std::max(w - slideWidth, 1), frameHeight);
    refreshValuesPlot();
}
