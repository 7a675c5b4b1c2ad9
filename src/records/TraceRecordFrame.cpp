#include "records/TraceRecordFrame.h"

#include "core/OutputGuard.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "coreui/Twips.h"
#include "records/RecordJobStart.h"
#include "records/RecordsLinks.h"
#include "records/data/CsvExport.h"
#include "records/data/Database.h"
#include "records/data/RecordStore.h"
#include "records/data/TraceRecovery.h"
#include "records/data/TraceStore.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

namespace {

// The records store [Records] chooses, as a record's number is tied to it and messages name it.
QString storePlace(const RecordsConfig& config)
{
    return config.store == RecordsConfig::Store::Local
               ? QStringLiteral("the local records file")
               : QStringLiteral("the records server ") + config.serverName();
}

QString padCut(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// The window that is moved and shown: the MDI sub-window around a view when it has one.
QWidget* frameOf(QWidget* view)
{
    if (view == nullptr)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget()))
        return sub;
    return view;
}

void place(QWidget* window, double left, double top, double width, double height)
{
    if (window != nullptr)
        window->setGeometry(Twips::rect(left, top, width, height));
}

// The chosen record store on a record job's own connections, telling the job its progress and
// asking it whether it was cancelled; null (why says why) when the local file cannot be opened.
std::unique_ptr<RecordStore> jobRecordStore(RecordJobContext& job, const RecordsConfig& config,
                                            const QString& file, QString* why)
{
    const QString local = job.localConnection(file, why);
    if (local.isEmpty())
        return nullptr;
    std::unique_ptr<RecordStore> records = makeRecordStore(config, local, job.serverConnection());
    records->setProgress([&job](qint64 done, qint64 total) { job.progress(done, total); });
    records->setStop([&job] { return job.cancelled(); });
    return records;
}

} // namespace

TraceRecordFrame::TraceRecordFrame(AppContext& ctx, std::unique_ptr<RecordsLinks> links, QWidget* parent)
    : QGroupBox(QStringLiteral("Trace Record"), parent)
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("Frame1"));
    setAccessibleName(QStringLiteral("Trace Record"));

    auto key = [this](const char* name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(caption);
        return button;
    };
    cmdSaveRecord = key("cmdSaveRecord", QStringLiteral("Save"));
    cmdLoadRecord = key("cmdLoadRecord", QStringLiteral("Load"));
    cmdClear = key("cmdClear", QStringLiteral("Clear"));
    cmdExport = key("cmdExport", QStringLiteral("Export"));
    cmdExport->setToolTip(QStringLiteral("Write the trace to a CSV file"));

    const QString views[2] = {QStringLiteral("Graph"), QStringLiteral("Data")};
    const QString styles[2] = {QStringLiteral("Continuous"), QStringLiteral("Trigger")};
    for (int i = 0; i < 2; ++i) {
        chkShowStyle[std::size_t(i)] = new QCheckBox(views[i], this);
        chkShowStyle[std::size_t(i)]->setObjectName(QStringLiteral("chkShowStyle(%1)").arg(i));
        chkShowStyle[std::size_t(i)]->setAccessibleName(views[i]);
        chkShowStyle[std::size_t(i)]->setChecked(true);
        connect(chkShowStyle[std::size_t(i)], &QCheckBox::clicked, this,
                [this, i] { chkShowStyle_Click(i); });
        optSampleStyle[std::size_t(i)] = new QRadioButton(styles[i], this);
        optSampleStyle[std::size_t(i)]->setObjectName(QStringLiteral("optSampleStyle(%1)").arg(i));
        optSampleStyle[std::size_t(i)]->setAccessibleName(styles[i]);
        connect(optSampleStyle[std::size_t(i)], &QRadioButton::clicked, this,
                [this, i] { optSampleStyle_Click(i); });
    }
    optSampleStyle[0]->setChecked(true);

    // Eight controls share a small frame of the front panel: a compact font (never larger than the
    // panel's own) and tight spacing.
    QFont compact = font();
    compact.setPointSizeF(std::min(compact.pointSizeF() > 0 ? compact.pointSizeF() : 8.0, 8.0));
    setFont(compact);
    // The frame's height is the panel's to give: the three rows share it and may shrink to their
    // text's height rather than push the last row out of the frame.
    const int textHeight = QFontMetrics(compact).height();
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmdSaveRecord, cmdLoadRecord, cmdClear, cmdExport, chkShowStyle[0],
                                         chkShowStyle[1], optSampleStyle[0], optSampleStyle[1]}) {
        control->setSizePolicy(control->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        control->setMinimumHeight(textHeight);
    }
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 2, 1);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(1);
    grid->addWidget(cmdSaveRecord, 0, 0);
    grid->addWidget(cmdLoadRecord, 0, 1);
    grid->addWidget(cmdClear, 0, 2);
    grid->addWidget(chkShowStyle[0], 1, 0);
    grid->addWidget(chkShowStyle[1], 1, 1);
    grid->addWidget(cmdExport, 1, 2);
    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(6);
    styleRow->addWidget(optSampleStyle[0]);
    styleRow->addWidget(optSampleStyle[1]);
    styleRow->addStretch();
    grid->addLayout(styleRow, 2, 0, 1, 3);

    connect(cmdSaveRecord, &QPushButton::clicked, this, [this] { cmdSaveRecord_Click(); });
    connect(cmdLoadRecord, &QPushButton::clicked, this, [this] { cmdLoadRecord_Click(); });
    connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { cmdExport_Click(); });

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Records"));
    QFont listFont(QStringLiteral("細明體"));
    listFont.setPointSizeF(9.75);
    listFont.setStyleHint(QFont::TypeWriter);
    List1->setFont(listFont);
    QPalette pal = List1->palette();
    FixedColours::setBackground(pal, QPalette::Base, QColor(192, 192, 255));
    List1->setPalette(pal);
    List1->hide();
    List1->installEventFilter(this);
    connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { List1_Click(item); });

    RecordJobs& jobs = recordJobs(ctx_, this);
    connect(&jobs, &RecordJobs::busyChanged, this, &TraceRecordFrame::showJobRunning);
    showJobRunning(jobs.busy());
}

void TraceRecordFrame::showJobRunning(bool running)
{
    for (QPushButton* key : {cmdSaveRecord, cmdLoadRecord, cmdClear, cmdExport})
        key->setEnabled(!running);
}

TraceRecordFrame::~TraceRecordFrame()
{
    qApp->removeEventFilter(this);
    if (ctx_.traceRecords == this)
        ctx_.traceRecords = nullptr;
}

void TraceRecordFrame::setListHost(QWidget* host, const QRect& rect)
{
    listHost_ = host;
    listRect_ = rect;
    if (host != nullptr) {
        List1->setParent(host);
        List1->setGeometry(rect);
        List1->hide();
    }
}

TraceStore& TraceRecordFrame::store()
{
    if (ctx_.dataTable != nullptr)
        return ctx_.dataTable->store;
    if (!ownStore_)
        ownStore_ = std::make_unique<TraceStore>(Database::connectionName(ctx_));
    return *ownStore_;
}

QString TraceRecordFrame::recStyle() const
{
    return optSampleStyle[0]->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
}

QString TraceRecordFrame::listItemText(const QString& recNo, const QString& startTime, const QString& memo)
{
    return padCut(recNo, 6) + padCut(startTime, 14) + QLatin1Char(' ') + padCut(memo, 25);
}

void TraceRecordFrame::cmdSaveRecord_Click()
{
    TraceStore& store = this->store();
    QSqlError error;
    auto systemError = [this](const QSqlError& e) {
        ctx_.messageBoxes.show(this, QMessageBox::Critical, QString(),
                               QStringLiteral("System Error caused by ") + Database::errorText(e));
    };
    // One end of the key tells an empty trace; a count would read every row on this thread.
    const std::optional<TraceEnd> first = store.first(&error);
    if (error.isValid()) {
        systemError(error);
        return;
    }
    if (!first) {
        ctx_.messageBoxes.show(this, QMessageBox::Information, QString(),
                               QStringLiteral("You have to measure first"));
        return;
    }

    frmDataTable* table = ctx_.dataTable;
    const QString recno = table ? table->txtRecno.text().trimmed() : QString();
    bool isNumber = false;
    const qint64 existing = recno.toLongLong(&isNumber);
    if (!recno.isEmpty() && !isNumber)
        return; // not a record number this program wrote: nothing to update

    // A record number belongs to the store it came from: after [Records] changed, an update by
    // that number would overwrite another record of the chosen store.
    const RecordsConfig config = RecordsConfig::load(ctx_.iniFile());
    const QString place = storePlace(config);
    const bool otherStore = !recno.isEmpty() && table->recnoStore != place;
    const bool update = !recno.isEmpty() && !otherStore;
    const QString question =
        otherStore
            ? QStringLiteral("Record %1 came from %2; records are now saved in %3.\n"
                             "Save the trace as a new record in %3?")
                  .arg(recno,
                       table->recnoStore.isEmpty() ? QStringLiteral("another store") : table->recnoStore,
                       place)
        : update ? QStringLiteral("Do you want to update?")
                 : QStringLiteral("Are you sure?");
    if (ctx_.messageBoxes.show(this, QMessageBox::Question, QString(), question,
                               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    TraceRecordHeader header;
    header.recNo = update ? existing : 0;
    if (table) {
        header.startTime = table->txtStartTime->text();
        header.endTime = table->txtEndTime->text();
        header.memo = table->txtDataDesc->text();
        header.primaryUnit = table->txtPUnit->text();
        header.secondUnit = table->txtSUnit->text();
    }
    header.recStyle = recStyle();
    // The meter's identity is asked in turn (it may have to be read from the meter); the job starts
    // when it has come, and a second Save meanwhile starts nothing.
    if (identityPending_)
        return;
    identityPending_ = true;
    ctx_.meterLink->ask([](clsQTV5710& meter) { return meter.identityForRecord(); }, this,
                        [this, header, config, place, update, existing](const QString& meter) mutable {
                            identityPending_ = false;
                            header.meter = meter;
                            startSave(header, config, place, update, existing);
                        });
}

void TraceRecordFrame::startSave(TraceRecordHeader header, const RecordsConfig& config, const QString& place,
                                 bool update, qint64 existing)
{
    const QString file = jobDatabaseFile(ctx_);
    QPointer<TraceRecordFrame> self(this);
    startRecordJob(
        ctx_, this,
        update ? QStringLiteral("Updating record %1").arg(existing) : QStringLiteral("Saving record"), true,
        [config, file, header](RecordJobContext& job) mutable {
            QString why;
            const std::unique_ptr<RecordStore> records = jobRecordStore(job, config, file, &why);
            if (!records)
                return RecordJobResult::failed(why);
            QSqlError e;
            if (!records->saveRecord(header, &e)) {
                if (isCopyStopped(e))
                    return RecordJobResult::cancelled();
                QString text = records->failureText(e);
                if (records->isServer())
                    text += QStringLiteral(
                        "\nThe trace stays in the working table; save it again when the server is back.");
                return RecordJobResult::failed(text);
            }
            RecordJobResult result;
            result.value = header;
            return result;
        },
        [this, self, place, update](const RecordJobResult& result) {
            if (!self)
                return;
            if (result.status == RecordJobResult::Status::Failed) {
                ctx_.messageBoxes.show(this, QMessageBox::Critical, QString(), result.error);
                return;
            }
            if (!result.ok())
                return; // cancelled: rolled back, the trace is as it was
            const auto saved = std::any_cast<TraceRecordHeader>(result.value);
            if (ctx_.dataTable) {
                ctx_.dataTable->txtRecno.setText(QString::number(saved.recNo));
                ctx_.dataTable->recnoStore = place;
            }
            ctx_.told(update ? QStringLiteral("Record %1 updated.").arg(saved.recNo)
                             : QStringLiteral("Saved as record %1.").arg(saved.recNo));
        });
}

void TraceRecordFrame::cmdLoadRecord_Click()
{
    // A server that takes long to list (a table held by another session) holds a job, not the
    // window; its statements are bounded by the store's time-out.
    const RecordsConfig config = RecordsConfig::load(ctx_.iniFile());
    const QString file = jobDatabaseFile(ctx_);
    QPointer<TraceRecordFrame> self(this);
    startRecordJob(
        ctx_, this, QStringLiteral("Listing the records"), false,
        [config, file](RecordJobContext& job) {
            QString why;
            const QString local = job.localConnection(file, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            const std::unique_ptr<RecordStore> store = makeRecordStore(config, local, job.serverConnection());
            std::vector<TraceRecordHeader> records;
            QSqlError e;
            if (!store->listRecords(records, &e))
                return RecordJobResult::failed(store->isServer() ? store->failureText(e)
                                                                 : Database::errorText(e));
            RecordJobResult result;
            result.value = std::move(records);
            return result;
        },
        [this, self](const RecordJobResult& result) {
            if (!self)
                return;
            if (!result.ok()) {
                if (result.status == RecordJobResult::Status::Failed)
                    ctx_.messageBoxes.show(this, QMessageBox::Critical, QString(), result.error);
                return;
            }
            showRecordList(std::any_cast<std::vector<TraceRecordHeader>>(result.value));
        });
}

void TraceRecordFrame::showRecordList(const std::vector<TraceRecordHeader>& records)
{
    List1->clear();
    for (const TraceRecordHeader& record : records) {
        QString line = listItemText(QString::number(record.recNo), record.startTime, record.memo);
        // Records of a shared server name the bench that saved them.
        if (!record.station.isEmpty())
            line += QLatin1Char(' ') + record.station;
        auto* item = new QListWidgetItem(line);
        // The line cuts the start time and the memo: the tip shows them whole.
        item->setToolTip(
            record.startTime + (record.memo.isEmpty() ? QString() : QStringLiteral("\n") + record.memo) +
            (record.station.isEmpty() ? QString() : QStringLiteral("\nStation: ") + record.station));
        List1->addItem(item);
    }

    if (listHost_ != nullptr) {
        placeListOver(listHost_);
    } else if (parentWidget() != nullptr) {
        QWidget* host = parentWidget();
        List1->setParent(host);
        List1->setGeometry(0, 0, host->width(), qMax(List1->sizeHint().height(), host->height() / 2));
    }
    List1->show();
    List1->raise();
    List1->setFocus();
    qApp->installEventFilter(this);
}

void TraceRecordFrame::placeListOver(QWidget* host)
{
    // Wide enough for its items (46 characters and a station), or the memos are cut by the list's
    // edge: the list leaves the front panel for the window around it and grows to the left (the
    // panel stands at the window's right), and only when even that is too narrow takes a smaller
    // face.
    QFont face = List1->font();
    face.setPointSizeF(9.75);
    const auto needed = [this](const QFont& f) {
        const QFontMetrics fm(f);
        int widest = 0;
        for (int i = 0; i < List1->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(List1->item(i)->text()));
        const int chrome =
            2 * List1->frameWidth() + List1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12;
        return widest + chrome;
    };
    QWidget* window = host->window();
    const QRect area(host->mapTo(window, listRect_.topLeft()), listRect_.size());
    const int width = std::max(area.width(), std::min(needed(face), window->width()));
    QRect place(area.right() + 1 - width, area.top(), width, area.height());
    if (place.left() < 0)
        place.moveLeft(0);
    while (face.pointSizeF() > 6.0 && needed(face) > place.width())
        face.setPointSizeF(face.pointSizeF() - 0.25);
    List1->setFont(face);
    if (List1->parentWidget() != window)
        List1->setParent(window);
    List1->setGeometry(place);
}

void TraceRecordFrame::hideList()
{
    qApp->removeEventFilter(this);
    List1->hide();
}

bool TraceRecordFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (List1->isVisible()) {
        if (watched == List1 && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                hideList();
                return true;
            }
            // From the keyboard, Return chooses the current record as a click does.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && List1->currentItem() != nullptr) {
                List1_Click(List1->currentItem());
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget != List1 && !List1->isAncestorOf(widget))
                hideList();
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void TraceRecordFrame::List1_Click(QListWidgetItem* item)
{
    if (item == nullptr)
        return;
    bool isNumber = false;
    const qint64 n = item->text().left(6).trimmed().toLongLong(&isNumber);
    if (!isNumber) {
        hideList();
        return;
    }
    // A load replaces the working trace: never with live samples going on into the loaded
    // record, never over unsaved samples unasked (as File > Load).
    if (ctx_.bRunning) {
        hideList();
        ctx_.messageBoxes.show(this, QMessageBox::Warning, QString(),
                               QStringLiteral("A record cannot be loaded during a run: stop the run first."));
        return;
    }
    hideList();
    // Whether the working trace holds samples no record has compares it with the records: on a
    // month-long trace that takes seconds, so it is a record job too.
    const bool waiting = ctx_.dataTable && ctx_.dataTable->waitingCount() > 0;
    const QString file = jobDatabaseFile(ctx_);
    QPointer<TraceRecordFrame> self(this);
    startRecordJob(
        ctx_, this, QStringLiteral("Checking the trace"), false,
        [file](RecordJobContext& job) {
            QString why;
            const QString local = job.localConnection(file, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            const TraceStore store(local);
            QSqlError e;
            RecordJobResult result;
            // A trace that cannot be read counts as unsaved: it is not dropped unasked.
            result.value = TraceRecovery::find(store, &e).has_value() || e.isValid();
            return result;
        },
        [this, self, n, waiting](const RecordJobResult& result) {
            if (!self)
                return;
            const bool unsaved = waiting || !result.ok() || std::any_cast<bool>(result.value);
            if (unsaved && ctx_.messageBoxes.show(this, QMessageBox::Question, QString(),
                                                  QStringLiteral("Abandon record?"),
                                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
                return;
            loadRecord(n);
        });
}

void TraceRecordFrame::loadRecord(qint64 n)
{
    // A clear asked before, still to be carried out where the samples are stored, would take
    // the loaded samples away with the old ones.
    if (frmDataTable* table = ctx_.dataTable) {
        QPointer<TraceRecordFrame> self(this);
        table->whenStoringDone([self, n] {
            if (self)
                self->startLoad(n);
        });
    } else {
        startLoad(n);
    }
}

void TraceRecordFrame::startLoad(qint64 n)
{
    const RecordsConfig config = RecordsConfig::load(ctx_.iniFile());
    const QString file = jobDatabaseFile(ctx_);
    QPointer<TraceRecordFrame> self(this);
    startRecordJob(
        ctx_, this, QStringLiteral("Loading record %1").arg(n), true,
        [config, file, n](RecordJobContext& job) {
            QString why;
            const std::unique_ptr<RecordStore> records = jobRecordStore(job, config, file, &why);
            if (!records)
                return RecordJobResult::failed(why);
            QSqlError e;
            const std::optional<TraceRecordHeader> record = records->loadRecord(n, &e);
            if (!record) {
                if (isCopyStopped(e))
                    return RecordJobResult::cancelled();
                // No such record (deleted by another bench meanwhile): nothing to tell.
                return e.isValid() ? RecordJobResult::failed(records->failureText(e)) : RecordJobResult{};
            }
            RecordJobResult result;
            result.value = *record;
            return result;
        },
        [this, self, place = storePlace(config)](const RecordJobResult& result) {
            if (self)
                showLoadedRecord(result, place);
        });
}

void TraceRecordFrame::showLoadedRecord(const RecordJobResult& result, const QString& place)
{
    if (result.status == RecordJobResult::Status::Failed) {
        ctx_.messageBoxes.show(this, QMessageBox::Critical, QString(), result.error);
        return;
    }
    if (!result.ok() || !result.value.has_value())
        return; // cancelled (the old trace stays) or no such record
    const auto record = std::any_cast<TraceRecordHeader>(result.value);
    // The old rows went with the load, made on the worker's connection.
    if (ctx_.dataTable)
        ctx_.dataTable->traceReplaced();
    else
        store().replacedElsewhere();
    if (frmDataTable* table = ctx_.dataTable) {
        table->txtRecno.setText(QString::number(record.recNo));
        table->recnoStore = place;
        table->txtStartTime->setText(record.startTime);
        table->txtEndTime->setText(record.endTime);
        table->txtDataDesc->setText(record.memo);
        table->txtPUnit->setText(record.primaryUnit);
        table->txtSUnit->setText(record.secondUnit);
    }
    if (record.recStyle == QLatin1String("0"))
        optSampleStyle[0]->setChecked(true);
    else if (record.recStyle == QLatin1String("1"))
        optSampleStyle[1]->setChecked(true);
    // New readings follow the record's last sample instead of starting its time over.
    if (ctx_.dataTable)
        ctx_.dataTable->ContinueTrace();
    links_->redrawGraph();
}

void TraceRecordFrame::cmdClear_Click()
{
    // One end of the key tells whether the trace holds samples; a count would read every row.
    QSqlError error;
    const bool hasRows = store().first(&error).has_value();
    if (error.isValid())
        return;
    if (hasRows &&
        ctx_.messageBoxes.show(this, QMessageBox::Question, QString(), QStringLiteral("Abandon record?"),
                               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (ctx_.dataTable)
        ctx_.dataTable->ClearData();
    links_->clearViews();
    if (hasRows)
        ctx_.LastReadTime = 0.0;
}

void TraceRecordFrame::chkShowStyle_Click(int index)
{
    Q_UNUSED(index);
    placeViews();
}

void TraceRecordFrame::placeViews()
{
    QWidget* graph = frameOf(links_->graphView());
    QWidget* table = frameOf(ctx_.dataTable);
    const bool showGraph = chkShowStyle[0]->isChecked();
    const bool showData = chkShowStyle[1]->isChecked();
    if (showGraph && showData) {
        place(graph, 0, 0, 7850, 3650);
        place(table, 0, 3650, 7850, 3650);
        if (table)
            table->show();
        if (graph)
            graph->show();
    } else if (showData) {
        if (graph)
            graph->hide();
        place(table, 0, 0, 7850, 7300);
        if (table)
            table->show();
    } else if (showGraph) {
        if (table)
            table->hide();
        place(graph, 0, 0, 7850, 7300);
        if (graph)
            graph->show();
    } else {
        // At least one view is always shown.
        chkShowStyle[0]->setChecked(true);
        placeViews();
    }
}

void TraceRecordFrame::optSampleStyle_Click(int index)
{
    if (index == 1) {
        ctx_.LastOneShotTime = ctx_.clock->monotonicSeconds();
    } else {
        links_->showOneSecondInterval();
    }
}

void TraceRecordFrame::cmdExport_Click()
{
    QString file = ctx_.fileDialogs.save(this, QStringLiteral("Export"), ctx_.appFolder,
                                         QStringLiteral("trace.csv"), QStringLiteral("CSV files (*.csv)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".csv");
    if (const QString refused = OutputGuard::refusal(ctx_, file); !refused.isEmpty()) {
        ctx_.messageBoxes.show(this, QMessageBox::Warning, QString(),
                               refused + QStringLiteral(" Nothing was exported."));
        return;
    }
    // The export reads the table itself: an old trace still in it goes first.
    QSqlError error;
    if (store().clearPending() && !store().clear(&error)) {
        ctx_.messageBoxes.show(this, QMessageBox::Warning, QString(),
                               QStringLiteral("The old trace is still in the database and could not be "
                                              "cleared (%1); nothing was exported.")
                                   .arg(Database::errorText(error)));
        return;
    }
    const QString dbFile = jobDatabaseFile(ctx_);
    QPointer<TraceRecordFrame> self(this);
    startRecordJob(
        ctx_, this, QStringLiteral("Exporting the trace"), true,
        [dbFile, file](RecordJobContext& job) {
            QString why;
            const QString local = job.localConnection(dbFile, &why);
            if (local.isEmpty())
                return RecordJobResult::failed(why);
            const CopySteps steps{[&job](qint64 done, qint64 total) { job.progress(done, total); },
                                  [&job] { return job.cancelled(); }};
            const QString reason = CsvExport::writeTrace(QSqlDatabase::database(local, false), file, &steps);
            if (job.cancelled())
                return RecordJobResult::cancelled(); // the old file, if any, is as it was
            return reason.isEmpty() ? RecordJobResult{} : RecordJobResult::failed(reason);
        },
        [this, self, file](const RecordJobResult& result) {
            if (self && result.status == RecordJobResult::Status::Failed)
                ctx_.messageBoxes.show(this, QMessageBox::Warning, QString(), result.error);
            else if (self && result.ok())
                ctx_.told(
                    QStringLiteral("The samples were written to %1.").arg(QDir::toNativeSeparators(file)));
        });
}
