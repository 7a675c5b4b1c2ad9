#include "records/frmDataTable.h"

#include "common/TextRules.h"
#include "common/TimeText.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "coreui/Twips.h"
#include "records/RecordJobStart.h"
#include "records/RecordsLinks.h"
#include "records/SampleGridView.h"
#include "records/SampleTableModel.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, const QRect& where)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setAccessibleName(caption);
    label->setGeometry(where);
    return label;
}

QLineEdit* makeBox(QWidget* parent, const QString& name, const QString& accessible, const QRect& where)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setGeometry(where);
    return box;
}

// The reason code a filter entry selects and the condition text its rows show; no code = all.
struct Filter {
    QString reason;
    QString condition;
};

Filter filterOf(int entry)
{
    switch (entry) {
    case 1:
        return {QStringLiteral("0"), QStringLiteral("Time")};
    case 2:
        return {QStringLiteral("1"), QStringLiteral("Over MAX")};
    case 3:
        return {QStringLiteral("2"), QStringLiteral("Below MIN")};
    case 4:
        return {QStringLiteral("3"), QStringLiteral("Match condition")};
    case 5:
        return {QStringLiteral("4"), QStringLiteral("Match condition")};
    default:
        return {};
    }
}

} // namespace

const std::array<QString, 6>& frmDataTable::filterEntries()
{
    static const std::array<QString, 6> entries{QStringLiteral("Total"),
                                                QStringLiteral("Time"),
                                                QStringLiteral("Over MAX"),
                                                QStringLiteral("Below MIN"),
                                                QStringLiteral("Match condition: Level"),
                                                QStringLiteral("Match condition: Percent")};
    return entries;
}

frmDataTable::frmDataTable(AppContext& ctx, std::unique_ptr<RecordsLinks> links, QWidget* parent)
    : QWidget(parent)
    , store(Database::connectionName(ctx))
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("frmDataTable"));
    setWindowTitle(QStringLiteral("Data Table"));
    setAccessibleName(QStringLiteral("Data Table"));
    QPalette pal = palette();
    FixedColours::setBackground(pal, QPalette::Window, QColor(0, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    // The compact face of the other views: dates and captions then fit the design column widths.
    QFont compact = font();
    compact.setPointSizeF(std::min(compact.pointSizeF() > 0 ? compact.pointSizeF() : 9.0, 8.0));
    setFont(compact);
    buildControls();
    resize(Twips::toPixels(designWidth), Twips::toPixels(designHeight));
    storing_ = links_->storingLink();
    if (!storing_)
        storing_ = std::make_unique<DirectSampleStoringLink>(Database::connectionName(ctx));
    if (!ctx_.appFolder.isEmpty())
        storing_->post([limit = SampleRecorder::waitingLimitFrom(ctx_.iniFile())](SampleStoring& s) {
            s.recorder.setWaitingLimit(limit);
        });
    // What the storing side classifies by follows the sampling interval box.
    connect(txtTimerSample, &QLineEdit::textChanged, this, [this](const QString& interval) {
        storing_->post([interval](SampleStoring& s) { s.intervalText = interval; });
    });
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] { retryWaiting(); });
}

frmDataTable::~frmDataTable() = default;

void frmDataTable::buildControls()
{
    // The window is designed 10080 twips wide but mostly shown 7850 wide (the view boxes of the
    // front panel place it so): every control stays inside that width.
    labelData[1] = makeLabel(this, QStringLiteral("labelData(1)"), QStringLiteral("MEMO"),
                             Twips::rect(120, 90, 560, 285));
    txtDataDesc =
        makeBox(this, QStringLiteral("txtDataDesc"), QStringLiteral("MEMO"), Twips::rect(700, 60, 3500, 315));
    // No limit on the memo (a line edit cuts at 32,767 characters unless told otherwise).
    txtDataDesc->setMaxLength(std::numeric_limits<int>::max());
    labelData[3] = makeLabel(this, QStringLiteral("labelData(3)"), QStringLiteral("Match:"),
                             Twips::rect(4320, 90, 640, 285));
    CmbSample = new QComboBox(this);
    CmbSample->setObjectName(QStringLiteral("CmbSample"));
    CmbSample->setAccessibleName(QStringLiteral("Match:"));
    CmbSample->setGeometry(Twips::rect(4980, 60, 2600, 315));
    for (const QString& entry : filterEntries())
        CmbSample->addItem(entry);
    CmbSample->setCurrentIndex(0);

    labelData[0] = makeLabel(this, QStringLiteral("labelData(0)"), QStringLiteral("Start Time:"),
                             Twips::rect(120, 510, 980, 285));
    txtStartTime = makeBox(this, QStringLiteral("txtStartTime"), QStringLiteral("Start Time:"),
                           Twips::rect(1120, 480, 1900, 315));
    txtStartTime->setReadOnly(true);
    txtStartTime->setText(QStringLiteral("2003/06/30 11:11:11"));
    labelData[2] = makeLabel(this, QStringLiteral("labelData(2)"), QStringLiteral("End Time:"),
                             Twips::rect(3140, 510, 900, 285));
    txtEndTime = makeBox(this, QStringLiteral("txtEndTime"), QStringLiteral("End Time:"),
                         Twips::rect(4060, 480, 1900, 315));
    txtEndTime->setReadOnly(true);
    // Three unlabelled boxes: a tool tip says what each holds.
    txtTimerSample = makeBox(this, QStringLiteral("txtTimerSample"),
                             QStringLiteral("Sampling interval (samples)"), Twips::rect(6040, 480, 380, 315));
    txtTimerSample->setText(QStringLiteral("1"));
    txtTimerSample->setToolTip(QStringLiteral("Sampling interval (samples)"));
    txtPUnit = makeBox(this, QStringLiteral("txtPUnit"), QStringLiteral("Primary unit"),
                       Twips::rect(6460, 480, 560, 315));
    txtPUnit->setToolTip(QStringLiteral("Unit of the primary display"));
    txtSUnit = makeBox(this, QStringLiteral("txtSUnit"), QStringLiteral("Secondary unit"),
                       Twips::rect(7040, 480, 560, 315));
    txtSUnit->setToolTip(QStringLiteral("Unit of the secondary display"));
    for (QLineEdit* box : {txtTimerSample, txtPUnit, txtSUnit})
        box->setAccessibleDescription(box->toolTip());

    connect(txtStartTime, &QLineEdit::textChanged, this, [this] { txtStartTime_Change(); });
    connect(CmbSample, &QComboBox::activated, this, [this] { CmbSample_Click(); });

    model = new SampleTableModel(Database::connectionName(ctx_), this);
    grdHelQuest = new SampleGridView(this);
    grdHelQuest->setObjectName(QStringLiteral("grdHelQuest"));
    grdHelQuest->setAccessibleName(QStringLiteral("Samples"));
    grdHelQuest->setModel(model);
    grdHelQuest->setSelectionMode(QAbstractItemView::NoSelection);
    grdHelQuest->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHelQuest->setWordWrap(false);
    // One fixed row height keeps a million rows cheap to list, append and scroll.
    grdHelQuest->verticalHeader()->setDefaultSectionSize(Twips::toPixels(255));
    grdHelQuest->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdHelQuest->horizontalHeader()->setHighlightSections(false);
    grdHelQuest->move(Twips::toPixels(130), Twips::toPixels(900));
    connect(grdHelQuest, &QTableView::clicked, this,
            [this](const QModelIndex& index) { grdHelQuest_Click(index.row(), index.column()); });

    pnlDataComment = new QFrame(this);
    pnlDataComment->setObjectName(QStringLiteral("pnlDataComment"));
    pnlDataComment->setAccessibleName(QStringLiteral("Data Comment"));
    pnlDataComment->setFrameShape(QFrame::Panel);
    pnlDataComment->setFrameShadow(QFrame::Raised);
    // A raised grey panel over the cyan window, placed where it can be seen (placeCommentPanel).
    QPalette panelColours = pnlDataComment->palette();
    panelColours.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    pnlDataComment->setPalette(panelColours);
    pnlDataComment->setAutoFillBackground(true);
    pnlDataComment->resize(Twips::toPixels(5400), Twips::toPixels(1500));
    lblDataComment = makeLabel(pnlDataComment, QStringLiteral("lblDataComment"),
                               QStringLiteral("Data Comment"), Twips::rect(120, 90, 3000, 285));
    txtDataComment = makeBox(pnlDataComment, QStringLiteral("txtDataComment"), QStringLiteral("Data Comment"),
                             Twips::rect(120, 450, 5160, 315));
    txtDataComment->setMaxLength(50);
    cmdProcOK = new QPushButton(QStringLiteral("Accept"), pnlDataComment);
    cmdProcOK->setObjectName(QStringLiteral("cmdProcOK"));
    cmdProcOK->setAccessibleName(QStringLiteral("Accept"));
    cmdProcOK->setGeometry(Twips::rect(2400, 960, 1300, 375));
    cmdProcCancel = new QPushButton(QStringLiteral("Close"), pnlDataComment);
    cmdProcCancel->setObjectName(QStringLiteral("cmdProcCancel"));
    cmdProcCancel->setAccessibleName(QStringLiteral("Close"));
    cmdProcCancel->setGeometry(Twips::rect(3900, 960, 1300, 375));
    pnlDataComment->hide();
    connect(cmdProcOK, &QPushButton::clicked, this, [this] { cmdProcOK_Click(); });
    connect(txtDataComment, &QLineEdit::returnPressed, this, [this] { cmdProcOK_Click(); });
    connect(cmdProcCancel, &QPushButton::clicked, this, [this] { cmdProcCancel_Click(); });

    SetGridHeader();
}

void frmDataTable::SetGridHeader()
{
    const MeterShown meter = ctx_.meterLink->shown();
    model->setUnits(meter.unitPrimary, meter.unitSecond);
    // The design widths, widened where a caption or a sampling time would be cut in this face.
    const QFontMetrics header = grdHelQuest->horizontalHeader()->fontMetrics();
    const QFontMetrics cells = grdHelQuest->fontMetrics();
    constexpr int padding = 12;
    for (int c = 0; c < int(columnWidthTwips.size()); ++c) {
        int width = Twips::toPixels(columnWidthTwips[std::size_t(c)]);
        width = std::max(width,
                         header.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + padding);
        if (c == SampleTableModel::ColRecTime)
            width = std::max(width, cells.horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + padding);
        grdHelQuest->setColumnWidth(c, width);
    }
}

void frmDataTable::placeCommentPanel()
{
    // Centred over the grid and kept inside the window, however small the window is placed.
    const QSize size = pnlDataComment->size();
    const int x = std::max(0, (width() - size.width()) / 2);
    const int top = grdHelQuest->y() + (grdHelQuest->height() - size.height()) / 2;
    const int y = std::max(0, std::min(top, height() - size.height()));
    pnlDataComment->move(x, y);
}

SampleConditions frmDataTable::conditions() const
{
    if (conditionSource)
        return conditionSource();
    return links_->conditions();
}

void frmDataTable::txtStartTime_Change()
{
    const QDateTime when = TimeText::parseDateTime(txtStartTime->text());
    if (when.isValid())
        storing_->post([when](SampleStoring& s) { s.recorder.startTime = when; });
}

void frmDataTable::conditionsChanged()
{
    storing_->post([c = conditions()](SampleStoring& s) { s.conditions = c; });
}

void frmDataTable::follow(const SampleRecorder::Outcome& state)
{
    queue_.waiting = state.waiting;
    queue_.waitingLimit = state.waitingLimit;
    queue_.failing = state.failing;
    queue_.unstored = state.unstored;
    queue_.droppedLately = state.droppedLately;
    queue_.clearPending = state.clearPending;
    // The old trace's clearing went through on the storing side's connection: this one's
    // listing is the trace again.
    if (!state.clearPending && store.clearPending())
        store.replacedElsewhere();
}

bool frmDataTable::AppendData()
{
    Reading reading;
    if (const std::optional<ReadingFacts> facts = std::exchange(ReadFacts, std::nullopt)) {
        reading = Reading{ReadValue,         ReadValueSecond, facts->unitPrimary,
                          facts->unitSecond, facts->readTime, facts->when};
    } else {
        const MeterShown meter = ctx_.meterLink->shown();
        reading = Reading{ReadValue,        ReadValueSecond,   meter.unitPrimary,
                          meter.unitSecond, ctx_.LastReadTime, ctx_.clock->now()};
    }
    const SampleStoring::Recorded recorded =
        storing_->call([reading, c = conditions(), interval = txtTimerSample->text()](SampleStoring& s) {
            s.conditions = c;
            s.intervalText = interval;
            return s.record(reading);
        });
    return takeRecorded(reading, recorded);
}

bool frmDataTable::takeRecorded(const Reading& reading, const SampleStoring::Recorded& recorded)
{
    const SampleRecorder::Outcome& outcome = recorded.outcome;
    graphRedrawn = false;
    follow(outcome);
    if (recorded.traceUnread)
        return false;
    // Stored into the trace that is going (a clear or a load asked and not answered yet): its
    // rows go with it.
    if (tracesEnding_ > 0)
        return false;
    if (recorded.traceTakenUp)
        relistNow();
    // The bench's watchers (MQTT, alarms) learn what became of the reading, waiting included.
    links_->readingOutcome(outcome);
    // The trace's units (boxes and captions) are those of its first sample: the units at the last
    // clearing may be another function's, or none when the table was cleared before the meter
    // answered.
    if (outcome.first) {
        txtPUnit->setText(reading.primaryUnit);
        txtSUnit->setText(reading.secondUnit);
        SetGridHeader();
        // Triggered samples after a Clear: the box shows the start the samples were timed from.
        if (txtStartTime->text().isEmpty())
            txtStartTime->setText(outcome.sample.recTime);
    }
    // Stored first, listed after: a row that is shown is on disk.
    writtenBack(outcome.writtenBack);
    if (outcome.status == SampleRecorder::Outcome::Status::Stored)
        listStored(outcome.sample);
    else if (outcome.status == SampleRecorder::Outcome::Status::Waiting)
        listWaiting(outcome.sample);
    if (outcome.droppedNow > 0) {
        model->dropWaiting(outcome.droppedNow);
        links_->waitingGone(outcome.droppedNow);
    }
    reportStoring(outcome);
    if (!outcome.writtenBack.empty()) {
        links_->redrawGraph();
        graphRedrawn = true;
    }
    return outcome.status != SampleRecorder::Outcome::Status::Waiting;
}

void frmDataTable::listStored(const StoredSample& sample)
{
    const int r = iCurrentRow;
    model->appended(sample.seqNo);
    if (model->rows() == r) // listed already: stored while the table was relisted
        return;
    followNewest();
    iCurrentRow = r + 1;
}

void frmDataTable::listWaiting(const StoredSample& sample)
{
    model->appendWaiting(sample);
    links_->waitingPlotted(sample.primary);
    followNewest();
}

void frmDataTable::followNewest()
{
    // The newest row, waiting ones included, so that a written one does not move the view.
    const int r = model->rowCount() - 1;
    if (r > iVisibleRows && r > 0)
        grdHelQuest->scrollTo(model->index(r - 1, 0), QAbstractItemView::PositionAtTop);
}

void frmDataTable::writtenBack(const std::vector<StoredSample>& samples)
{
    for (const StoredSample& sample : samples)
        listStored(sample);
    if (!samples.empty())
        links_->waitingGone(qsizetype(samples.size()));
}

void frmDataTable::logLine(const QString& text)
{
    // The log is the driver's: the line is added where the driver lives.
    ctx_.meterLink->ask([line = QStringLiteral("Storing: ") + text +
                                QStringLiteral("\r\n")](clsQTV5710& meter) { meter.ExecLog += line; },
                        this, [] {});
}

void frmDataTable::retryWaiting()
{
    if (queue_.waiting == 0 || retrying_)
        return;
    retrying_ = true;
    storing_->ask([](SampleStoring& s) { return s.recorder.retry(); }, this,
                  [this](const SampleRecorder::Retry& retry) {
                      retrying_ = false;
                      retried(retry);
                  });
}

void frmDataTable::retried(const SampleRecorder::Retry& retry)
{
    queue_.waiting = retry.waiting;
    queue_.unstored = retry.unstored;
    queue_.droppedLately = retry.droppedLately;
    if (retry.storingChanged)
        queue_.failing = false;
    if (tracesEnding_ == 0) {
        writtenBack(retry.written);
        if (!retry.written.empty()) {
            links_->redrawGraph();
            // The bench's watchers learn of them as of those the next reading writes back.
            SampleRecorder::Outcome written;
            written.writtenBack = retry.written;
            links_->readingOutcome(written);
        }
    }
    if (retry.storingChanged) {
        storedAgain();
        return;
    }
    if (queue_.waiting == 0)
        return;
    if (retry.error.isValid())
        storeProblem_ = Database::reasonText(retry.error);
    links_->showStoring(storeProblem_, QString(), queue_.waiting);
    // Between the readings too, a little less often each time while the cause lasts.
    backOffMs_ = std::min(backOffMs_ * 2, 30000);
    retryTimer_->start(backOffMs_);
}

void frmDataTable::reportStoring(const SampleRecorder::Outcome& outcome)
{
    using Status = SampleRecorder::Outcome::Status;
    if (outcome.droppedNow > 0 && outcome.droppedNow == outcome.droppedLately.count) {
        // Told once an episode, when the queue first overflows; the status bar keeps the count.
        const QString text =
            QStringLiteral("The queue of samples waiting to be stored is full (%1 samples): the oldest ones "
                           "are being dropped, from %2 on. The status bar tells how many.")
                .arg(outcome.waitingLimit)
                .arg(TimeText::dateTime(outcome.droppedLately.first));
        logLine(text);
        QTimer::singleShot(
            0, this, [this, text] { ctx_.messageBoxes.warning(this, QStringLiteral("Warning"), text); });
    }
    if (outcome.storingChanged && !outcome.failing) {
        storedAgain();
        return;
    }
    if (!outcome.failing)
        return;
    if (outcome.error.isValid())
        storeProblem_ = Database::reasonText(outcome.error);
    QString note;
    const SampleRecorder::Span& dropped = outcome.droppedLately;
    if (dropped.count > 0)
        note = QStringLiteral("%1 sample(s) from %2 to %3 were dropped (the queue was full).")
                   .arg(dropped.count)
                   .arg(TimeText::dateTime(dropped.first), TimeText::dateTime(dropped.last));
    links_->showStoring(storeProblem_, note, outcome.waiting);
    if (!retryTimer_->isActive()) {
        backOffMs_ = std::max(backOffMs_, 500);
        retryTimer_->start(backOffMs_);
    }
    if (!outcome.storingChanged || outcome.status != Status::Waiting)
        return;
    // Told once, when storing stops; the status bar shows it for as long as it lasts. The box
    // waits for the next turn of the event loop, so the reading's tick ends first.
    logLine(QStringLiteral("samples wait: %1").arg(storeProblem_));
    const QString text =
        QStringLiteral(
            "The samples cannot be stored in %1 for now: %2.\n\nThey wait in order (up to %3) and "
            "are stored, with their own times, once the cause is gone; until then the Data Table and "
            "the trend graph show them apart, as waiting.")
            .arg(QDir::toNativeSeparators(ctx_.databaseFile()), storeProblem_)
            .arg(outcome.waitingLimit);
    QTimer::singleShot(0, this,
                       [this, text] { ctx_.messageBoxes.warning(this, QStringLiteral("Warning"), text); });
}

void frmDataTable::storedAgain()
{
    retryTimer_->stop();
    backOffMs_ = 0;
    storeProblem_.clear();
    const SampleRecorder::Span& waited = queue_.unstored;
    QString note = QStringLiteral("Stored again at %1: %2 sample(s) from %3 to %4 waited and are stored.")
                       .arg(TimeText::dateTime(ctx_.clock->now()))
                       .arg(waited.count)
                       .arg(TimeText::dateTime(waited.first), TimeText::dateTime(waited.last));
    const SampleRecorder::Span& dropped = queue_.droppedLately;
    if (dropped.count > 0)
        note += QStringLiteral(" %1 of them, from %2 to %3, were dropped (the queue was full).")
                    .arg(dropped.count)
                    .arg(TimeText::dateTime(dropped.first), TimeText::dateTime(dropped.last));
    logLine(note);
    links_->showStoring(QString(), note, 0);
}

QString frmDataTable::settleWaiting(int lastTryMs)
{
    if (queue_.waiting == 0)
        return QString();
    const SampleStoring::Ended tried =
        storing_->call([lastTryMs, folder = ctx_.appFolder, clock = ctx_.clock](SampleStoring& s) {
            return s.settle(lastTryMs, folder, [clock] { return clock->now(); });
        });
    return tellSettled(tried, lastTryMs);
}

QString frmDataTable::tellSettled(const SampleStoring::Ended& tried, int lastTryMs)
{
    const SampleRecorder::Settled& settled = tried.settled;
    if (tracesEnding_ == 0)
        writtenBack(settled.written);
    follow(tried.state);
    // Saved beside, given up or stored: none is waiting to be stored any more.
    if (queue_.waiting == 0) {
        model->dropWaiting(-1);
        links_->waitingGone(-1);
    }
    if (settled.waiting == 0)
        return QString();
    if (settled.left == 0) {
        queue_.unstored = settled.waited;
        queue_.droppedLately = settled.droppedLately;
        storedAgain();
        return QString();
    }
    retryTimer_->stop();
    const QString db = QDir::toNativeSeparators(ctx_.databaseFile());
    QString text;
    if (!settled.file.isEmpty() && lastTryMs <= 0)
        text = QStringLiteral(
                   "%1 sample(s) of the trace before were still waiting to be stored in %2; they were "
                   "saved in %3.")
                   .arg(settled.left)
                   .arg(db, QDir::toNativeSeparators(settled.file));
    else if (!settled.file.isEmpty())
        text = QStringLiteral("%1 of %2 waiting sample(s) could not be stored in %3; they were saved in %4.")
                   .arg(settled.left)
                   .arg(settled.waiting)
                   .arg(db, QDir::toNativeSeparators(settled.file));
    else
        text = QStringLiteral("%1 waiting sample(s) could not be stored in %2, nor saved beside it: %3.")
                   .arg(settled.left)
                   .arg(db, settled.why);
    logLine(text);
    if (queue_.failing)
        links_->showStoring(storeProblem_, text, queue_.waiting);
    return text;
}

void frmDataTable::ended(const SampleStoring::Ended& end)
{
    if (const QString told = tellSettled(end, 0); !told.isEmpty())
        ctx_.messageBoxes.warning(this, QStringLiteral("Warning"), told);
}

void frmDataTable::whenStoringDone(std::function<void()> then)
{
    storing_->ask([](SampleStoring&) { return true; }, this, [then = std::move(then)](bool) { then(); });
}

void frmDataTable::traceReplaced()
{
    store.replacedElsewhere();
    storing_->post([](SampleStoring& s) { s.store.replacedElsewhere(); });
}

bool frmDataTable::ClearData()
{
    SetGridHeader();
    model->clear();
    iCurrentRow = 0;
    txtStartTime->clear();
    txtEndTime->clear();
    iSelectedRow = -1;
    iCommentRow_ = -1;
    pnlDataComment->hide();

    txtRecno.setText(QString());
    recnoStore.clear();
    const MeterShown meter = ctx_.meterLink->shown();
    txtPUnit->setText(meter.unitPrimary);
    txtSUnit->setText(meter.unitSecond);
    txtDataDesc->clear();
    CmbSample->setCurrentIndex(0);

    // The samples still waiting belong to the trace that goes: never into the new one, and not
    // lost unseen either (saved beside the database). The storing side clears the rows; until it
    // answers, what it stored before belongs to the old trace.
    ++tracesEnding_;
    auto result = std::make_shared<std::optional<bool>>();
    storing_->ask(
        [folder = ctx_.appFolder, clock = ctx_.clock](SampleStoring& s) {
            return s.clear(folder, [clock] { return clock->now(); });
        },
        this,
        [this, result](const SampleStoring::Cleared& cleared) {
            --tracesEnding_;
            *result = cleared.ok;
            // The old rows are no longer the trace: this window's listing keeps them out too
            // until the storing side has cleared them. Listed before anything is told, since a
            // message box lets the next readings in.
            if (!cleared.ok && !store.clearPending())
                store.markClearPending();
            // A later clear asked meanwhile takes away what this one left: that one relists.
            if (tracesEnding_ == 0)
                relistNow();
            ended(cleared);
            if (!cleared.ok)
                ctx_.messageBoxes.warning(
                    this, QString(),
                    QStringLiteral(
                        "The old trace could not be cleared from the database (%1). It is no longer "
                        "shown; it is cleared before the next sample is stored.")
                        .arg(Database::errorText(cleared.error)));
        });
    // Answered at once where the storing side is this thread.
    return result->value_or(true);
}

bool frmDataTable::ContinueTrace()
{
    relistNow();
    // Samples still waiting belong to the trace this one replaced (a load): kept beside. The
    // storing side goes on after the trace's last sample.
    ++tracesEnding_;
    auto result = std::make_shared<std::optional<bool>>();
    storing_->ask(
        [folder = ctx_.appFolder, clock = ctx_.clock](SampleStoring& s) {
            SampleStoring::Ended end = s.takeUp(folder, [clock] { return clock->now(); });
            return std::pair{end, !s.traceUnread};
        },
        this,
        [this, result](const std::pair<SampleStoring::Ended, bool>& taken) {
            --tracesEnding_;
            // A filter chosen while the trace was taken up is listed now.
            if (tracesEnding_ == 0 && listedFilter_ != CmbSample->currentIndex())
                relistNow();
            ended(taken.first);
            *result = taken.second;
        });
    return result->value_or(true);
}

void frmDataTable::CmbSample_Click()
{
    // The trace is being replaced: the answer lists the new one under the filter chosen now.
    if (tracesEnding_ > 0)
        return;
    if (!relistInBackground())
        relistNow();
}

void frmDataTable::relistNow()
{
    ++relistSerial_;
    listedFilter_ = CmbSample->currentIndex();
    SetGridHeader();
    const Filter filter = filterOf(CmbSample->currentIndex());
    iSelectedRow = -1;
    iCommentRow_ = -1;
    pnlDataComment->hide();
    // The rows are read a page at a time as they are shown; a sample stored while relisting is
    // listed once (the listing knows the highest SeqNo it holds).
    const bool listed = model->relist(filter.reason, filter.condition);
    relisted(listed);
}

void frmDataTable::relisted(bool listed)
{
    iCurrentRow = model->rows();
    storing_->post([listed](SampleStoring& s) { s.followListing(listed); });
}

bool frmDataTable::relistInBackground()
{
    if (ctx_.recordJobs == nullptr || store.clearPending())
        return false;
    // A span of SeqNos is read from the index at once; a long one is listed on the worker.
    const std::optional<TraceEnd> first = store.first();
    const std::optional<qint64> last = store.maxSeqNo();
    if (!first || !last || *last - first->seqNo + 1 < backgroundRelistSamples)
        return false;

    const Filter filter = filterOf(CmbSample->currentIndex());
    const int chosen = CmbSample->currentIndex();
    const quint64 serial = ++relistSerial_;
    QPointer<frmDataTable> self(this);
    // While it runs the table lists as before and goes on listing new samples; the filter waits.
    CmbSample->setEnabled(false);
    const bool started = startRecordJob(
        ctx_, this, QStringLiteral("Listing the samples"), true,
        [file = jobDatabaseFile(ctx_), reason = filter.reason](RecordJobContext& job) {
            QString why;
            const QString local = job.localConnection(file, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            QSqlError error;
            std::optional<ListingScan> found = TraceListing::scan(
                QSqlDatabase::database(local, false), reason, &error, [&job](qint64 done, qint64 total) {
                    job.progress(done, total);
                    return !job.cancelled();
                });
            if (!found)
                return error.isValid() ? RecordJobResult::failed(Database::errorText(error))
                                       : RecordJobResult::cancelled();
            RecordJobResult result;
            result.value = std::move(*found);
            return result;
        },
        [self, serial, chosen, filter](const RecordJobResult& result) {
            if (!self)
                return;
            frmDataTable& table = *self;
            table.CmbSample->setEnabled(true);
            // Listed again here meanwhile (cleared, a trace loaded): that listing stands.
            if (table.relistSerial_ != serial)
                return;
            if (result.status == RecordJobResult::Status::Cancelled) {
                // The table stays as it was, under the filter it shows.
                table.CmbSample->setCurrentIndex(table.listedFilter_);
                return;
            }
            table.listedFilter_ = chosen;
            table.SetGridHeader();
            table.iSelectedRow = -1;
            table.iCommentRow_ = -1;
            table.pnlDataComment->hide();
            bool listed = false;
            if (result.ok())
                listed =
                    table.model->adopt(std::any_cast<const ListingScan&>(result.value), filter.condition);
            else
                table.model->clear();
            table.relisted(listed);
        });
    if (!started) {
        // Refused (another record job runs) and told: the filter shown is the one listed.
        CmbSample->setEnabled(true);
        CmbSample->setCurrentIndex(listedFilter_);
    }
    return true;
}

void frmDataTable::RowSelected(int idx)
{
    if (idx < 0 || idx >= iCurrentRow)
        return;
    model->setHighlightedRow(idx);
    iSelectedRow = idx + 1;
    const int top = idx + 1 > 3 ? idx - 3 : 0; // the selected row becomes the fourth visible one
    grdHelQuest->scrollTo(model->index(top, 0), QAbstractItemView::PositionAtTop);
}

QString frmDataTable::GetDate(int idx) const
{
    return idx < 0 || idx >= iCurrentRow ? QString() : model->text(idx, SampleTableModel::ColRecTime);
}

QString frmDataTable::GetValuePrimary(int idx) const
{
    return idx < 0 || idx >= iCurrentRow ? QString() : model->text(idx, SampleTableModel::ColPrimary);
}

QString frmDataTable::GetValueSecond(int idx) const
{
    return idx < 0 || idx >= iCurrentRow ? QString() : model->text(idx, SampleTableModel::ColSecond);
}

void frmDataTable::grdHelQuest_Click(int row, int column)
{
    if (column != SampleTableModel::ColComment || row < 0 || row >= iCurrentRow)
        return;
    iSelectedRow = row + 1;
    iCommentRow_ = row;
    txtDataComment->setText(model->text(row, SampleTableModel::ColComment));
    placeCommentPanel();
    pnlDataComment->show();
    pnlDataComment->raise();
    txtDataComment->setFocus();
}

void frmDataTable::cmdProcOK_Click()
{
    pnlDataComment->hide();
    const int row = iCommentRow_;
    iCommentRow_ = -1;
    // The table may have been cleared or relisted while the editor was open.
    if (row < 0 || row >= iCurrentRow)
        return;
    // Written where the samples are, so that another program's lock holds up no window; listed
    // once it is on disk, unless the table was cleared or relisted meanwhile.
    const qint64 seqNo = model->seqNo(row);
    const quint64 listing = relistSerial_;
    storing_->ask(
        [seqNo, comment = txtDataComment->text()](SampleStoring& s) {
            QSqlError error;
            s.store.setComment(seqNo, comment, &error);
            return error;
        },
        this,
        [this, row, listing](const QSqlError& error) {
            if (error.isValid()) {
                ctx_.messageBoxes.warning(
                    this, QString(), QStringLiteral("System Error caused by ") + Database::errorText(error));
                return;
            }
            if (listing == relistSerial_ && row < iCurrentRow)
                model->commentChanged(row);
        });
}

void frmDataTable::cmdProcCancel_Click()
{
    pnlDataComment->hide();
    iCommentRow_ = -1;
}

void frmDataTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width() - Twips::toPixels(260);
    const int height = event->size().height() - Twips::toPixels(1200);
    grdHelQuest->resize(qMax(0, width), qMax(0, height));
    const int rowHeight = grdHelQuest->verticalHeader()->defaultSectionSize();
    iVisibleRows = rowHeight > 0 ? int(std::lround(double(qMax(0, height)) / rowHeight)) : 0;
    if (!pnlDataComment->isHidden())
        placeCommentPanel();
}
