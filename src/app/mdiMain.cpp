#include "app/mdiMain.h"

#include "acquisition/frmDIGITALMETERMaster.h"
#include "app/AppIcon.h"
#include "app/OperationRoutines.h"
#include "app/QuitStep.h"
#include "app/frmAbout.h"
#include "app/frmCommandConsole.h"
#include "app/frmSetting.h"
#include "app/wiring/WindowLinks.h"
#include "core/OperationFile.h"
#include "coreui/AppContext.h"
#include "coreui/ClickingToggles.h"
#include "coreui/ModQTV5170.h"
#include "coreui/Twips.h"
#include "panel/PanelLinks.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/RecordJobStart.h"
#include "records/RecordsLinks.h"
#include "records/TraceRecordFrame.h"
#include "records/data/Database.h"
#include "records/data/RecordsConfig.h"
#include "records/frmDataTable.h"
#include "telemetry/BenchTelemetry.h"
#include "views/ViewLinks.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {

// Child windows have no close box: the process ends only through the quit step.
class NoCloseFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Sets the ctx pointer when the window is made and clears it when the window goes, whoever
// deletes it.
template <typename Window> void track(Window*& slot, Window* window)
{
    slot = window;
    QObject::connect(window, &QObject::destroyed, [&slot, window] {
        if (slot == window)
            slot = nullptr;
    });
}

} // namespace

mdiMain::mdiMain(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("mdiMain"));
    setWindowTitle(caption(ctx.demo));
    setAccessibleName(windowTitle());
    ctx_.main = this;
    ClickingToggles::install();
    // Dialogs and message boxes take the program's icon, not Qt's.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(appIcon());
    // Before any window: the start-up check of the trace is the first record job.
    RecordJobs& jobs = recordJobs(ctx_, this);
    // A run is not started on a trace being saved or loaded; a running one (its key says "Stop":
    // the run's own flag is the meter thread's) can still be stopped.
    connect(&jobs, &RecordJobs::busyChanged, this, [this](bool busy) {
        if (ctx_.frontPanel != nullptr && ctx_.frontPanel->cmdStart != nullptr)
            ctx_.frontPanel->cmdStart->setEnabled(!busy ||
                                                  ctx_.frontPanel->cmdStart->text() == QLatin1String("Stop"));
    });

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    mdiArea->setAccessibleName(QStringLiteral("Windows"));
    // The child windows keep their places; a frame smaller than them (a small screen) scrolls.
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Closing the settings dialog gives the focus back to the window used before it, not to the
    // first window made (the sample table, which would cover the graph).
    mdiArea->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(mdiArea);
    buildMenus();
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setAccessibleName(QStringLiteral("Last action"));
    ctx_.tell = [this](const QString& text) {
        statusBar()->showMessage(text);
        // A screen reader hears it as the status bar's description.
        statusBar()->setAccessibleDescription(text);
    };
    // The front panel's first activation re-selects the stored function; it guards itself, so
    // every later activation does nothing.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub != nullptr && ctx_.frontPanel != nullptr && sub->widget() == ctx_.frontPanel)
            ctx_.frontPanel->Form_Activate();
    });

    // The frame starts at its design size, which is also the smallest it can be dragged to,
    // unless the screen is smaller; it may grow and be maximized.
    const QSize design(Twips::toPixels(fixedWidth), Twips::toPixels(fixedHeight));
    QSize smallest = design;
    if (const QScreen* screen = this->screen()) {
        // The window manager's frame comes on top of the window's own size.
        const QSize room = screen->availableSize() - QSize(0, 40);
        smallest = smallest.boundedTo(room);
    }
    setMinimumSize(smallest);
    resize(smallest);
}

mdiMain::~mdiMain()
{
    ctx_.tell = nullptr;
    ctx_.telemetry = nullptr;
    telemetry_.reset();
    if (ctx_.main == this)
        ctx_.main = nullptr;
}

QString mdiMain::caption(bool demo)
{
    const QString title = QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER");
    return demo ? title + QStringLiteral(" (virtual meter)") : title;
}

void mdiMain::buildMenus()
{
    auto named = [](QAction* action, const char* name) {
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuSave = named(mnuFile->addAction(QStringLiteral("Save")), "mnuSave");
    mnuOpen = named(mnuFile->addAction(QStringLiteral("Load")), "mnuOpen");
    mnuSave->setStatusTip(QStringLiteral("Save the settings to a file"));
    mnuOpen->setStatusTip(QStringLiteral("Load the settings from a file"));
    // The everyday keys of the front panel, with their shortcuts shown here.
    mnuFile->addSeparator();
    struct PanelItem {
        QAction** action;
        const char* name;
        const char* caption;
        QKeySequence keys;
        const char* key;
    };
    const PanelItem panelItems[] = {
        {&mnuStart, "mnuStart", "S&tart/Stop", QKeySequence(Qt::Key_F5), "cmdStart"},
        {&mnuSaveRecord, "mnuSaveRecord", "Save &Record", QKeySequence(Qt::CTRL | Qt::Key_S),
         "cmdSaveRecord"},
        {&mnuPrint, "mnuPrint", "&Print Preview...", QKeySequence(Qt::CTRL | Qt::Key_P), "cmdPrint"},
    };
    for (const PanelItem& item : panelItems) {
        *item.action = named(mnuFile->addAction(QString::fromLatin1(item.caption)), item.name);
        (*item.action)->setShortcut(item.keys);
        const char* key = item.key;
        connect(*item.action, &QAction::triggered, this, [this, key] { pressFunctionKey(key); });
    }
    mnuFile->addSeparator();
    mnuQuit = named(mnuFile->addAction(QStringLiteral("&Quit")), "mnuQuit");
    mnuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(mnuSave, &QAction::triggered, this, &mdiMain::mnuSave_Click);
    connect(mnuOpen, &QAction::triggered, this, &mdiMain::mnuOpen_Click);
    connect(mnuQuit, &QAction::triggered, this, [this] { runQuitStep(); });

    mnuFunction = menuBar()->addMenu(QStringLiteral("&FUNCTION"));
    mnuFunction->setObjectName(QStringLiteral("mnuFunction"));
    struct FunctionItem {
        const char* caption;
        const char* key;
    };
    // "AC+DC Current" presses its own key, the one every other item's pattern points to.
    static constexpr FunctionItem items[] = {
        {"DC Voltage", "cmdDCV"},       {"AC Voltage", "cmdACV"},          {"AC+DC Voltage", "cmdACDC_Vol"},
        {"ACV+Frequency", "cmdACVFeq"}, {"Ripple", "cmdRipple"},           {"DC Current", "cmdDCA"},
        {"AC Current", "cmdACA"},       {"AC+DC Current", "cmdACDC_Cur"},  {"ACA+Frequency", "cmdACA_Frq"},
        {"Resistance", "cmdOhm"},       {"Capacitance", "cmdCapacitance"}, {"Diode", "cmdDIODE"},
        {"Coutinuity", "cmdContinue"},
    };
    for (const FunctionItem& item : items) {
        QAction* action = mnuFunction->addAction(QString::fromLatin1(item.caption));
        const char* key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { pressFunctionKey(key); });
    }
    mnuFunction->menuAction()->setVisible(false);

    mnuSettingMenu = menuBar()->addMenu(QStringLiteral("&Setting"));
    mnuSettingMenu->setObjectName(QStringLiteral("mnuSettingMenu"));
    mnuSetting = named(mnuSettingMenu->addAction(QStringLiteral("&Setting...")), "mnuSetting");
    mnuSetting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    mnuConsole = named(mnuSettingMenu->addAction(QStringLiteral("&Command Console")), "mnuConsole");
    connect(mnuSetting, &QAction::triggered, this, &mdiMain::mnuSetting_Click);
    connect(mnuConsole, &QAction::triggered, this, &mdiMain::mnuConsole_Click);

    mnuWindow = menuBar()->addMenu(QStringLiteral("&Window"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    const char* windowItems[] = {"&Digital Meter", "&Analog meter", "&Graphic Record", "Data &Table",
                                 "Default Position"};
    for (int i = 0; i < 5; ++i) {
        mnuWindowItem[std::size_t(i)] = mnuWindow->addAction(QString::fromLatin1(windowItems[i]));
        mnuWindowItem[std::size_t(i)]->setObjectName(QStringLiteral("mnuWindowItem%1").arg(i));
        connect(mnuWindowItem[std::size_t(i)], &QAction::triggered, this,
                [this, i] { mnuWindowItem_Click(i); });
    }

    mnuHelp = named(menuBar()->addAction(QStringLiteral("&Help")), "mnuHelp");
    mnuHelp->setVisible(false);
    connect(mnuHelp, &QAction::triggered, this, &mdiMain::mnuHelp_Click);

    mnuAbout = named(menuBar()->addAction(QStringLiteral("&About")), "mnuAbout");
    connect(mnuAbout, &QAction::triggered, this, &mdiMain::mnuAbout_Click);
}

QMdiSubWindow* mdiMain::addChild(QWidget* window, bool framed)
{
    Qt::WindowFlags flags = Qt::SubWindow;
    if (framed)
        flags |= Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
    else
        flags |= Qt::FramelessWindowHint;
    QMdiSubWindow* sub = mdiArea->addSubWindow(window, flags);
    sub->setObjectName(window->objectName() + QStringLiteral("Frame"));
    sub->setAccessibleName(window->accessibleName());
    sub->setWindowTitle(window->windowTitle());
    sub->installEventFilter(new NoCloseFilter(sub));
    // Until it is placed, the child shows the window at its design size (when it set one).
    if (window->testAttribute(Qt::WA_Resized)) {
        const QSize design = window->size();
        const QMargins m = sub->contentsMargins();
        sub->resize(design.width() + m.left() + m.right(), design.height() + m.top() + m.bottom());
    } else {
        sub->adjustSize();
    }
    return sub;
}

QMdiSubWindow* mdiMain::subWindowOf(const QWidget* window) const
{
    if (window == nullptr)
        return nullptr;
    for (QWidget* p = window->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p))
            return sub;
    }
    return nullptr;
}

void mdiMain::place(QWidget* window, double left, double top, double width, double height)
{
    if (QMdiSubWindow* sub = subWindowOf(window))
        sub->setGeometry(Twips::rect(left, top, width, height));
}

void mdiMain::place(QWidget* window, double left, double top)
{
    if (QMdiSubWindow* sub = subWindowOf(window))
        sub->move(Twips::toPixels(left), Twips::toPixels(top));
}

double mdiMain::graphWidth() const
{
    if (const QMdiSubWindow* sub = subWindowOf(ctx_.graph))
        return Twips::fromPixels(sub->width());
    return 7850;
}

double mdiMain::analogHeight() const
{
    if (const QMdiSubWindow* sub = subWindowOf(ctx_.analogMeter))
        return Twips::fromPixels(sub->height());
    return 1860;
}

void mdiMain::loadDataTable()
{
    auto* w = new frmDataTable(ctx_, makeRecordsLinks(ctx_));
    track(ctx_.dataTable, w);
    addChild(w, true);
}

void mdiMain::loadGraph()
{
    auto* w = new frmGraphicRecord(ctx_, makeViewLinks(ctx_));
    track(ctx_.graph, w);
    addChild(w, true);
}

void mdiMain::loadAnalogMeter()
{
    auto* w = new frmANALOGMETER(ctx_, makeViewLinks(ctx_));
    track(ctx_.analogMeter, w);
    addChild(w, true);
}

void mdiMain::loadDigitalMeter()
{
    auto* w = new frmDIGITALMETERMaster(ctx_);
    track(ctx_.digitalMeter, w);
    addChild(w, true);
}

void mdiMain::loadFrontPanel()
{
    auto* w = new frmQTV5170(ctx_, makePanelLinks(ctx_));
    track(ctx_.frontPanel, w);
    addChild(w, true);
}

void mdiMain::loadState()
{
    auto* w = new frmState(ctx_, makePanelLinks(ctx_));
    track(ctx_.state, w);
    addChild(w, false);
}

QString mdiMain::MDIForm_Load()
{
    if (ctx_.dbConnection.isEmpty()) {
        const QString why = Database::open(ctx_);
        if (!why.isEmpty())
            return why;
    }
    auto show = [this](QWidget* w) {
        if (QMdiSubWindow* sub = subWindowOf(w))
            sub->show();
    };

    startTelemetry();
    loadDataTable();
    place(ctx_.dataTable, 0, 0, 7850, 7300);
    show(ctx_.dataTable);

    loadGraph();
    show(ctx_.graph);
    place(ctx_.graph, 0, 0, 7850, 7300);

    loadAnalogMeter();
    place(ctx_.analogMeter, graphWidth(), 0, 4100, 1860);
    show(ctx_.analogMeter);

    loadDigitalMeter();
    place(ctx_.digitalMeter, graphWidth(), analogHeight(), 4100, 1860);
    show(ctx_.digitalMeter);

    // The front panel's load step writes the connection state into the status bar, so the status
    // bar exists before it; it is placed and shown after it.
    loadState();
    loadFrontPanel();
    place(ctx_.frontPanel, graphWidth(), 2 * analogHeight(), 4100, 3420);
    show(ctx_.frontPanel);

    place(ctx_.state, 0, 7300);
    show(ctx_.state);
    if (ctx_.state && telemetry_ && telemetry_->mqttOn() && !telemetry_->mqttConnected())
        ctx_.state->showMqtt(true, QStringLiteral("connecting"));
    // The retained meter follows the status bar: each change of function, range or math. The
    // sample table classifies by the math mode.
    if (ctx_.state) {
        if (ctx_.dataTable) {
            connect(ctx_.state->txtMath, &QLineEdit::textChanged, ctx_.dataTable,
                    &frmDataTable::conditionsChanged);
            ctx_.dataTable->conditionsChanged();
        }
        for (QLineEdit* field :
             {ctx_.state->txtFunction, ctx_.state->txtRange2, ctx_.state->txtUnit, ctx_.state->txtMath})
            connect(field, &QLineEdit::textChanged, this, &mdiMain::publishPanel);
        publishPanel();
    }
    // The trend graph and the sample table as the view boxes say: with both ticked the table
    // would otherwise lie hidden under the graph.
    if (ctx_.traceRecords != nullptr)
        ctx_.traceRecords->placeViews();
    MDIForm_Resize();
    // The first child window to become active is the front panel: its first activation re-selects
    // the stored function.
    if (QMdiSubWindow* sub = subWindowOf(ctx_.frontPanel))
        mdiArea->setActiveSubWindow(sub);
    if (ctx_.recordJobs != nullptr && ctx_.recordJobs->busy()) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(ctx_.recordJobs, &RecordJobs::busyChanged, this, [this, once](bool busy) {
            if (busy)
                return;
            disconnect(*once);
            Q_EMIT startUpChecked();
        });
    } else {
        QTimer::singleShot(0, this, &mdiMain::startUpChecked);
    }
    return {};
}

void mdiMain::startTelemetry()
{
    if (telemetry_)
        return;
    const AlarmConfig alarms = AlarmConfig::load(ctx_.iniFile());
    telemetry_ = std::make_unique<BenchTelemetry>(MqttConfig::load(ctx_.iniFile()), alarms,
                                                  RecordsConfig::load(ctx_.iniFile()).stationName());
    // Alarms and their clearing are commands' neighbours in the execution log.
    telemetry_->setLog([this](const QString& line) {
        ctx_.meterLink->ask([line](clsQTV5710& meter) { meter.ExecLog += line + QStringLiteral("\r\n"); },
                            this, [] {});
    });
    if (alarms.desktop && QDBusConnection::sessionBus().isConnected())
        telemetry_->setDesktop(std::make_unique<DesktopNotifier>());
    connect(telemetry_.get(), &BenchTelemetry::mqttChanged, this, [this](bool up, const QString& why) {
        if (ctx_.state)
            ctx_.state->showMqtt(!up, why);
    });
    connect(telemetry_.get(), &BenchTelemetry::problem, this,
            [](const QString& why) { qWarning("%s", qPrintable(why)); });
    ctx_.telemetry = telemetry_.get();
}

void mdiMain::publishPanel()
{
    if (!telemetry_ || !ctx_.state)
        return;
    TelemetryMessages::MeterFacts panel;
    panel.identity = ctx_.meterLink->shown().identity;
    panel.function = ctx_.state->txtFunction->text();
    panel.range = (ctx_.state->txtRange2->text() + QLatin1Char(' ') + ctx_.state->txtUnit->text()).trimmed();
    panel.math = (ctx_.state->txtMath->text() + QLatin1Char(' ') + ctx_.state->modes()).trimmed();
    telemetry_->meter(panel);
}

void mdiMain::MDIForm_Resize()
{
    if (inResize_)
        return;
    inResize_ = true;
    // The status bar keeps its place under the sample table, whatever size the frame takes.
    if (QMdiSubWindow* sub = subWindowOf(ctx_.state))
        sub->setGeometry(Twips::toPixels(0) - mdiArea->horizontalScrollBar()->value(),
                         Twips::toPixels(7300) - mdiArea->verticalScrollBar()->value(),
                         Twips::toPixels(Twips::fromPixels(width()) - 230), sub->height());
    inResize_ = false;
}

void mdiMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    MDIForm_Resize();
}

void mdiMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        QTimer::singleShot(0, this, &mdiMain::MDIForm_Resize);
}

void mdiMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        Q_EMIT firstShown();
    }
}

void mdiMain::closeEvent(QCloseEvent* event)
{
    // A save, load or export in progress is asked about, never cut off unseen.
    if (!quitDone_ && ctx_.recordJobs != nullptr && ctx_.recordJobs->busy()) {
        event->ignore();
        if (quitWhenJobDone_)
            return;
        if (ctx_.messageBoxes.show(
                this, QMessageBox::Question, windowTitle(),
                QStringLiteral("%1 is not finished. Quit when it is done?").arg(ctx_.recordJobs->label()),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        quitWhenJobDone_ = true;
        connect(ctx_.recordJobs, &RecordJobs::busyChanged, this, [this](bool busy) {
            if (!busy && quitWhenJobDone_)
                QTimer::singleShot(0, this, &QWidget::close);
        });
        return;
    }
    runQuitStep();
    event->accept();
}

void mdiMain::runQuitStep(bool userPresent)
{
    if (quitDone_) {
        if (!userPresent) {
            if (endProcess)
                endProcess();
            else
                QCoreApplication::exit(0);
        }
        return;
    }
    // The menu's Quit asks as the close box does while a record job runs.
    if (userPresent && ctx_.recordJobs != nullptr && ctx_.recordJobs->busy()) {
        close();
        return;
    }
    // Without a user (a signal, the session's end) a job in progress is stopped: a save or load
    // rolls back, so the trace stays as it was and is offered again at the next start.
    if (ctx_.recordJobs != nullptr && ctx_.recordJobs->busy()) {
        ctx_.recordJobs->cancel();
        ctx_.recordJobs->waitIdle(jobStopWaitMs);
    }
    quitDone_ = true;
    // What the meter thread still hands over while it ends (a "Communication Error!", an answer
    // that would ask a question) must not hold a process that nobody is at in a message box.
    if (!userPresent)
        ctx_.messageBoxes.unattended = true;
    // Errors of the quit step never stop the end of the process.
    try {
        cmdQuit_Click(ctx_, endProcess, userPresent);
        return;
    } catch (...) {
    }
    if (endProcess)
        endProcess();
    else
        QCoreApplication::exit(0);
}

void mdiMain::pressFunctionKey(const char* keyName)
{
    if (ctx_.frontPanel == nullptr)
        return;
    if (auto* key = ctx_.frontPanel->findChild<QPushButton*>(QString::fromLatin1(keyName)))
        if (key->isEnabled())
            key->click();
}

bool mdiMain::mnuWindowItem_Click(int index)
{
    try {
        runWindowStep(index);
        return true;
    } catch (const std::exception&) {
    } catch (...) {
    }
    ctx_.messageBoxes.show(this, QMessageBox::Critical, windowTitle(),
                           QStringLiteral("System [Window] Menu Error"));
    return false;
}

void mdiMain::runWindowStep(int index)
{
    auto toggle = [](QMdiSubWindow* sub) {
        if (sub->isMaximized())
            sub->showNormal();
        else
            sub->showMaximized();
    };
    auto require = [](QMdiSubWindow* sub) {
        if (sub == nullptr)
            throw std::runtime_error("window not loaded");
        return sub;
    };
    switch (index) {
    case 0:
        if (!ModQTV5170::IsFormLoaded(QStringLiteral("frmDIGITALMETERMaster")) ||
            ctx_.digitalMeter == nullptr) {
            loadDigitalMeter();
            place(ctx_.digitalMeter, graphWidth(), analogHeight(), 4100, 1820);
            require(subWindowOf(ctx_.digitalMeter))->show();
        } else {
            QMdiSubWindow* sub = require(subWindowOf(ctx_.digitalMeter));
            if (sub->isMaximized()) {
                sub->showNormal();
                ctx_.digitalMeter->sizeDisplays(3825, 825, 825 + 5, 3825, 615);
            } else {
                sub->showMaximized();
                ctx_.digitalMeter->sizeDisplays(11475, 2475, 2475 + 30, 11475, 1537.5);
            }
        }
        break;
    case 1:
        if (ModQTV5170::IsFormLoaded(QStringLiteral("frmANALOGMETER")) && ctx_.analogMeter != nullptr) {
            toggle(require(subWindowOf(ctx_.analogMeter)));
        } else {
            loadAnalogMeter();
            place(ctx_.analogMeter, graphWidth(), 0, 4100, 2350);
            require(subWindowOf(ctx_.analogMeter))->show();
        }
        break;
    case 2:
        if (ModQTV5170::IsFormLoaded(QStringLiteral("frmGraphicRecord")) && ctx_.graph != nullptr) {
            toggle(require(subWindowOf(ctx_.graph)));
        } else {
            loadGraph();
            place(ctx_.graph, 0, 0, 7850, 7300);
            QMdiSubWindow* sub = require(subWindowOf(ctx_.graph));
            sub->show();
            sub->raise();
            mdiArea->setActiveSubWindow(sub);
        }
        break;
    case 3:
        if (ModQTV5170::IsFormLoaded(QStringLiteral("frmDataTable")) && ctx_.dataTable != nullptr) {
            toggle(require(subWindowOf(ctx_.dataTable)));
        } else {
            loadDataTable();
            place(ctx_.dataTable, 0, 0, 7850, 7300);
            QMdiSubWindow* sub = require(subWindowOf(ctx_.dataTable));
            sub->show();
            sub->raise();
            mdiArea->setActiveSubWindow(sub);
        }
        break;
    case 4: {
        const QWidget* windows[] = {
            ctx_.analogMeter, ctx_.graph, ctx_.dataTable, ctx_.digitalMeter, nullptr,
        };
        for (const QWidget* w : windows) {
            if (QMdiSubWindow* sub = subWindowOf(w))
                sub->showNormal();
        }
        if (ctx_.digitalMeter != nullptr)
            ctx_.digitalMeter->sizeDisplays(3825, 825, 825, 3825, 615);
        if (!ModQTV5170::IsFormLoaded(QStringLiteral("frmQTV5170")) || ctx_.frontPanel == nullptr) {
            loadFrontPanel();
            place(ctx_.frontPanel, graphWidth(), analogHeight(), 4100, 4900);
            require(subWindowOf(ctx_.frontPanel))->show();
        }
        break;
    }
    default:
        throw std::out_of_range("no such layout step");
    }
}

void mdiMain::mnuSave_Click()
{
    const QString file =
        ctx_.fileDialogs.save(this, QStringLiteral("Save"), ctx_.appFolder + QLatin1Char('/'),
                              QStringLiteral("QTV-5170.Log"), QStringLiteral("QTV-5170(*.Log)"));
    if (file.isEmpty())
        return;
    GatherOperation(ctx_);
    QString error;
    if (!OperationFile::write(file, ctx_.operationSettings, &error))
        ctx_.messageBoxes.warning(this, windowTitle(),
                                  QStringLiteral("Cannot save the settings to %1: %2").arg(file, error));
}

void mdiMain::mnuOpen_Click()
{
    const QString file = ctx_.fileDialogs.open(
        this, QStringLiteral("Load"), ctx_.appFolder + QLatin1Char('/'), QStringLiteral("QTV-5170(*.Log)"));
    if (file.isEmpty())
        return;
    if (QFileInfo::exists(file)) {
        QString error;
        if (!OperationFile::read(file, ctx_.operationSettings, &error))
            ctx_.messageBoxes.warning(
                this, windowTitle(), QStringLiteral("Cannot read the settings from %1: %2").arg(file, error));
    }
    // The settings are applied once the trace is settled (after its check, when it holds samples).
    QPointer<mdiMain> self(this);
    ClearTraceForLoad(ctx_, [this, self](bool) {
        if (self)
            RestoreSetting(ctx_);
    });
}

void mdiMain::mnuSetting_Click()
{
    // A dialog still open is only placed and brought to the front, its edits kept; once "OK" or
    // the close box has discarded it, the next opening makes it anew from the record.
    if (ctx_.setting != nullptr) {
        QMdiSubWindow* open = subWindowOf(ctx_.setting);
        if (open != nullptr && open->isVisible()) {
            open->move(Twips::toPixels(1000), Twips::toPixels(800));
            open->raise();
            mdiArea->setActiveSubWindow(open);
            return;
        }
        if (open != nullptr)
            open->close();
    }
    auto* dialog = new frmSetting(ctx_);
    track(ctx_.setting, dialog);
    Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint;
    QMdiSubWindow* sub = mdiArea->addSubWindow(dialog, flags);
    sub->setObjectName(QStringLiteral("frmSettingFrame"));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(dialog->windowTitle());
    connect(dialog, &frmSetting::closeRequested, sub, &QMdiSubWindow::close);
    sub->adjustSize();
    sub->setFixedSize(sub->size());
    sub->move(Twips::toPixels(1000), Twips::toPixels(800));
    // A work area too small for the dialog at its place (a small screen) gets it as high up and
    // as far left as needed for its keys to show.
    const QSize room = mdiArea->viewport()->size();
    if (sub->height() > room.height()) {
        // Its pages scroll; the keys stay in sight.
        sub->setFixedSize(sub->width(), std::max(sub->minimumSizeHint().height(), room.height()));
    }
    sub->move(std::max(0, std::min(sub->x(), room.width() - sub->width())),
              std::max(0, std::min(sub->y(), room.height() - sub->height())));
    sub->show();
    sub->raise();
    mdiArea->setActiveSubWindow(sub);
}

void mdiMain::offerFirstConnection()
{
    const QMessageBox::StandardButton answer = ctx_.messageBoxes.choose(
        this, QMessageBox::Question, windowTitle(),
        QStringLiteral("No connection to the meter is chosen yet.\n\nChoose the meter's port in Setting > "
                       "Setting... (\"Setting...\"), or try the program with the virtual meter for this "
                       "session (\"Virtual meter\")."),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        {{QMessageBox::Yes, QStringLiteral("Setting...")},
         {QMessageBox::No, QStringLiteral("Virtual meter")},
         {QMessageBox::Cancel, QStringLiteral("Later")}});
    if (answer == QMessageBox::Yes)
        mnuSetting_Click();
    else if (answer == QMessageBox::No)
        useVirtualMeter();
}

void mdiMain::useVirtualMeter()
{
    ctx_.demo = true;
    // Written where the I/O objects read it.
    ctx_.meterLink->call(
        [&io = ctx_.io](clsQTV5710&) { io.gpibInterface = IoConfig::GpibInterface::Virtual; });
    // As a first --demo session: runs until stopped, one reading a second.
    ctx_.operationSettings.sRunTime = QStringLiteral("Continuous");
    ctx_.operationSettings.sInterval = QStringLiteral("1.0");
    setWindowTitle(caption(true));
    setAccessibleName(windowTitle());
    RestoreSetting(ctx_);
}

void mdiMain::mnuConsole_Click()
{
    // One console: a second opening brings the open one to the front with its history.
    if (QMdiSubWindow* open = subWindowOf(console_)) {
        open->show();
        open->raise();
        mdiArea->setActiveSubWindow(open);
        console_->txtCommand->setFocus();
        return;
    }
    console_ = new frmCommandConsole(ctx_);
    QMdiSubWindow* sub = mdiArea->addSubWindow(console_);
    sub->setObjectName(QStringLiteral("frmCommandConsoleFrame"));
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(console_->windowTitle());
    sub->show();
    sub->raise();
    mdiArea->setActiveSubWindow(sub);
    console_->txtCommand->setFocus();
}

void mdiMain::mnuHelp_Click()
{
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QDir(ctx_.appFolder).filePath(QStringLiteral("QTV-5170.hlp"))));
}

void mdiMain::mnuAbout_Click()
{
    auto* about = findChild<frmAbout*>(QStringLiteral("frmAbout"));
    if (about == nullptr) {
        about = new frmAbout(ctx_, this);
        about->setAttribute(Qt::WA_DeleteOnClose);
    }
    about->show();
    about->raise();
    about->activateWindow();
}
