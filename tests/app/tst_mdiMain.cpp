/*
 * Runs the complete main window inside the test process and checks what its user sees and what it
 * leaves on disk. For each test function and each data row, init() builds a new context and frame
 * on the virtual meter and puts recorders in place of message boxes, file dialogs and the end of
 * the process; cleanup() takes this down and deletes the files. The tests act through menu
 * actions, clicks, keys or direct handler calls, then read widgets, the context, the database and
 * the recorded boxes. Work done as a record job ends later, so it is waited for with the QTRY
 * macros.
 */
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "app/Dialog.h"
#include "app/frmAbout.h"
#include "app/frmSetting.h"
#include "app/mdiMain.h"
#include "app/wiring/WindowLinks.h"
#include "core/OperationFile.h"
#include "coreui/AppContext.h"
#include "coreui/ModQTV5170.h"
#include "coreui/Twips.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/TraceRecordFrame.h"
#include "records/data/Database.h"
#include "records/data/RecordJobs.h"
#include "records/frmDataTable.h"
#include "records/report/FormPreview.h"
#include "records/report/ReportLinks.h"
#include "support/CapturedBoxes.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

// The whole frame in-process, on the virtual meter, in a temporary application folder.
class tst_mdiMain : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared before frame_, which is built on a reference to it: members are destroyed in
    // reverse order, so the context outlives the frame even without cleanup().
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<mdiMain> frame_;
    CapturedBoxes boxes_;
    // Bound to a member of boxes_, so it has to be declared after it; the same holds for answer_
    // below.
    QList<CapturedBoxes::Box>& shown_ = boxes_.boxes;
    QList<QStringList> dialogs_; // title, folder, file name, filter of every file dialog
    // Returned by the replaced file dialog; empty means cancelled. init() does not reset it, so a
    // test that reaches a file dialog sets or clears it first.
    QString chosenFile_;
    QMessageBox::StandardButton& answer_ = boxes_.otherwise; // to every question
    // Calls of endProcess, which init() replaces by a counter. The frame therefore still exists
    // after a quit and can be asked to quit again.
    int quits_ = 0;

    // Place, size and maximized state belong to the MDI sub-window around a form and not to the
    // form itself, so the tests look them up through here.
    QMdiSubWindow* sub(const QWidget* w) const { return frame_->subWindowOf(w); }

    // All four values are twips and the comparison is made in pixels. A failed check returns from
    // this helper only: the test is marked as failed, but its remaining lines still run.
    void compareGeometry(const QWidget* w, double left, double top, double width, double height)
    {
        QMdiSubWindow* s = sub(w);
        QVERIFY(s != nullptr);
        QCOMPARE(s->geometry(), Twips::rect(left, top, width, height));
    }

private Q_SLOTS:
    // The order matters: folder and interface are set before the frame is built on the context,
    // and the recorders are in place before MDIForm_Load(), so that a box or dialog shown during
    // loading would be caught too.
    void init()
    {
        QVERIFY(dir_.isValid());
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_.path();
        ctx_->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        boxes_.clear();
        dialogs_.clear();
        quits_ = 0;
        answer_ = QMessageBox::Ok;
        // The context is new for each row, so the recorder has to be attached again each time.
        boxes_.attach(ctx_->messageBoxes);
        // Captures this and reads chosenFile_ when the dialog is asked for, so a test can set the
        // answer long after init() has run.
        ctx_->fileDialogs.choose = [this](QWidget*, FileDialogs::Mode, const QString& title,
                                          const QString& folder, const QString& fileName,
                                          const QString& filter) {
            dialogs_.append({title, folder, fileName, filter});
            return chosenFile_;
        };
        frame_ = std::make_unique<mdiMain>(*ctx_);
        // Replaced before loading; from here on a quit adds one to quits_ and the test process
        // goes on.
        frame_->endProcess = [this] { ++quits_; };
        // The load reports through its returned text, and an empty one is the expected result.
        QCOMPARE(frame_->MDIForm_Load(), QString());
        frame_->show();
        // Sizes, focus and key presses are tested later, and they need a window that is really on
        // the screen.
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
        // Start-up is over once the check of the trace left in the database has answered.
        QTRY_VERIFY(!ctx_->recordJobs->busy());
    }

    void cleanup()
    {
        // The frame goes first because its windows work on the context and the database. The
        // connection is closed next, while the context that holds its name still exists, and the
        // files are deleted last. ctx_ is tested because init() can return before creating it.
        frame_.reset();
        if (ctx_ && !ctx_->dbConnection.isEmpty())
            Database::close(ctx_->dbConnection);
        ctx_.reset();
        // dir_ lives as long as the test object, so a file left here would still be there for the
        // next test. The -wal and -shm files below are SQLite's companions of the database file
        // and have to go together with it.
        QFile::remove(dir_.filePath(QStringLiteral("QTV-5170.Log")));
        // Each test starts without a trace left by the one before (it would be offered at start-up).
        for (const char* file : {"QTV5170.db", "QTV5170.db-wal", "QTV5170.db-shm"})
            QFile::remove(dir_.filePath(QString::fromLatin1(file)));
    }

    void captionAndMenus()
    {
        // The plain caption is expected although init() selects the virtual GPIB interface: the
        // suffix belongs to the demo state, which a start without an accepted offer does not
        // switch on.
        QCOMPARE(frame_->windowTitle(), QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER"));
        QCOMPARE(mdiMain::caption(true), QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER (virtual meter)"));
        // Hidden menus stay in the menu bar's action list, so the two lists differ by &FUNCTION
        // and &Help, which exist but are not shown.
        QStringList captions;
        QStringList visible;
        for (QAction* action : frame_->menuBar()->actions()) {
            captions << action->text();
            if (action->isVisible())
                visible << action->text();
        }
        QCOMPARE(captions, (QStringList{"&File", "&FUNCTION", "&Setting", "&Window", "&Help", "&About"}));
        QCOMPARE(visible, (QStringList{"&File", "&Setting", "&Window", "&About"}));
        // A separator is an action with an empty text, which gives the "" entries in the expected
        // list.
        QStringList file;
        for (QAction* action : frame_->mnuFile->actions())
            file << action->text();
        QCOMPARE(file, (QStringList{"Save", "Load", "", "S&tart/Stop", "Save &Record", "&Print Preview...",
                                    "", "&Quit"}));
        // The order is more than looks: the position of an entry is the step number the tests pass
        // to mnuWindowItem_Click(), from 0 for the digital meter to 4 for the default position.
        QStringList window;
        for (QAction* action : frame_->mnuWindow->actions())
            window << action->text();
        QCOMPARE(window, (QStringList{"&Digital Meter", "&Analog meter", "&Graphic Record", "Data &Table",
                                      "Default Position"}));
        // Thirteen entries, so the last has index 12. Texts are compared letter by letter, so a
        // changed spelling in the menu has to be changed here as well.
        QCOMPARE(frame_->mnuFunction->actions().size(), 13);
        QCOMPARE(frame_->mnuFunction->actions().at(12)->text(), QStringLiteral("Coutinuity"));
    }

    // The layout in twips: the graph covers 0 to 3650 and the sample table 3650 to 7300 in the
    // left column; analog meter, digital meter and front panel are stacked in the right one; the
    // state window lies below at 7300.
    void startUpPlacesTheSixWindows()
    {
        QVERIFY(ctx_->dataTable && ctx_->graph && ctx_->analogMeter && ctx_->digitalMeter &&
                ctx_->frontPanel && ctx_->state);
        // Both view boxes are ticked: the graph above, the sample table below it, neither hidden.
        QVERIFY(ctx_->traceRecords->chkShowStyle[0]->isChecked());
        QVERIFY(ctx_->traceRecords->chkShowStyle[1]->isChecked());
        compareGeometry(ctx_->graph, 0, 0, 7850, 3650);
        compareGeometry(ctx_->dataTable, 0, 3650, 7850, 3650);
        // Touching edges are allowed: rectangles that share no pixel do not intersect.
        QVERIFY(!sub(ctx_->graph)->geometry().intersects(sub(ctx_->dataTable)->geometry()));
        // Read back from the placed window instead of using 7850, because the size was rounded to
        // whole pixels and the right column starts where the graph really ends. The same goes for
        // the analog meter's height, which is used once and twice as a top edge.
        const double graphWidth = Twips::fromPixels(sub(ctx_->graph)->width());
        const double analogHeight = Twips::fromPixels(sub(ctx_->analogMeter)->height());
        compareGeometry(ctx_->analogMeter, graphWidth, 0, 4100, 1860);
        compareGeometry(ctx_->digitalMeter, graphWidth, analogHeight, 4100, 1860);
        compareGeometry(ctx_->frontPanel, graphWidth, 2 * analogHeight, 4100, 3420);
        QCOMPARE(sub(ctx_->state)->pos(), QPoint(0, Twips::toPixels(7300)));
        // The element type is spelled out because the pointers are of different classes, and a
        // bare braced list could not deduce a common one.
        for (const QWidget* w :
             std::initializer_list<const QWidget*>{ctx_->dataTable, ctx_->graph, ctx_->analogMeter,
                                                   ctx_->digitalMeter, ctx_->frontPanel, ctx_->state})
            QVERIFY2(sub(w)->isVisible(), qPrintable(w->objectName()));
        // Without an operation file the status bar tells that no connection is up.
        QCOMPARE(ctx_->state->txtConn->text(), QStringLiteral("DEAD"));
    }

    // The everyday actions have keys, shown in the menus; each has the effect of its panel key.
    void everydayShortcuts_data()
    {
        // The action column holds object names looked up with findChild(), not menu texts, so
        // renaming an action in the frame breaks its row.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("panelKey"); // the front panel key pressed; "" for none
        QTest::newRow("Start") << "mnuStart" << QKeySequence(Qt::Key_F5) << "cmdStart";
        QTest::newRow("Save record") << "mnuSaveRecord" << QKeySequence(Qt::CTRL | Qt::Key_S)
                                     << "cmdSaveRecord";
        QTest::newRow("Print") << "mnuPrint" << QKeySequence(Qt::CTRL | Qt::Key_P) << "cmdPrint";
        QTest::newRow("Quit") << "mnuQuit" << QKeySequence(Qt::CTRL | Qt::Key_Q) << "";
        QTest::newRow("Setting") << "mnuSetting" << QKeySequence(Qt::CTRL | Qt::Key_Comma) << "";
    }
    void everydayShortcuts()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        QFETCH(QString, panelKey);
        auto* item = frame_->findChild<QAction*>(action);
        QVERIFY(item != nullptr);
        QCOMPARE(item->shortcut(), keys);
        QVERIFY(item->isVisible());
        // Stays null for the rows without a panel key. The spy has to exist before the keys are
        // sent, or the click would be missed.
        std::unique_ptr<QSignalSpy> pressed;
        if (!panelKey.isEmpty())
            pressed = std::make_unique<QSignalSpy>(ctx_->frontPanel->findChild<QAbstractButton*>(panelKey),
                                                   &QAbstractButton::clicked);
        // The print preview waits for an answer: it is closed as soon as it is up.
        QTimer::singleShot(0, [] {
            // A modal preview runs its own event loop inside the key press, so only a timer can
            // close it from here. Without a modal window the pointer is null and nothing happens.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        // Shortcuts work in the active window only, so activation is requested and waited for
        // before the keys are sent.
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
        QTest::keySequence(frame_.get(), keys);
        // One click signal on the panel button shows that the menu entry goes through the key's
        // own handler, and that it does so once.
        if (pressed)
            QCOMPARE(pressed->size(), 1);
        if (action == u"mnuQuit")
            QCOMPARE(quits_, 1);
        if (action == u"mnuSetting")
            QVERIFY(ctx_->setting != nullptr);
    }

    void isFormLoaded_data()
    {
        // The name is matched exactly after trimming. The frmSetting row gives false because
        // start-up does not create that window; settingOpensAtItsPlaceAnew() finds the same name
        // loaded once it has been opened.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("front panel") << "frmQTV5170" << true;
        QTest::newRow("blanks trimmed") << "  frmState " << true;
        QTest::newRow("case matters") << "frmstate" << false;
        QTest::newRow("settings not opened") << "frmSetting" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isFormLoaded()
    {
        QFETCH(QString, name);
        QFETCH(bool, loaded);
        QCOMPARE(ModQTV5170::IsFormLoaded(name), loaded);
    }

    // The frame starts at its design size, which is its smallest; it may grow and be maximized,
    // and the child windows stay where they were placed.
    void frameGrowsChildrenKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dragged larger") << "larger";
        QTest::newRow("dragged smaller") << "smaller";
        QTest::newRow("maximized") << "maximized";
    }
    void frameGrowsChildrenKeepTheirPlaces()
    {
        QFETCH(QString, how);
        // Design size in twips, converted the same way as the window's own size so that both round
        // alike.
        const QSize design(Twips::toPixels(12000), Twips::toPixels(8650));
        QCOMPARE(frame_->size(), design);
        QCOMPARE(frame_->minimumSize(), design);
        QVERIFY(frame_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Taken before the frame changes size, to be compared with the panel's place afterwards.
        const QRect panel = sub(ctx_->frontPanel)->geometry();
        // The request for 400 by 300 lies below the minimum size, so that row has to end at the
        // design size; 1400 by 1000 has to be taken as it is.
        if (how == u"maximized")
            frame_->showMaximized();
        else
            frame_->resize(how == u"larger" ? QSize(1400, 1000) : QSize(400, 300));
        // Gives the resize events time to reach the frame and its child windows before anything is
        // measured.
        QTest::qWait(20);
        QCOMPARE(frame_->isMaximized(), how == u"maximized");
        if (how == u"larger")
            QCOMPARE(frame_->size(), QSize(1400, 1000));
        if (how == u"smaller")
            QCOMPARE(frame_->size(), design);
        QMdiSubWindow* state = sub(ctx_->state);
        QCOMPARE(state->pos(), QPoint(0, Twips::toPixels(7300)));
        // The state window is the one whose width follows the frame, staying 230 twips narrower:
        // at the design width of 12000 it is 11770 twips wide. Its position does not change.
        QCOMPARE(state->width(), Twips::toPixels(Twips::fromPixels(frame_->width()) - 230));
        QCOMPARE(sub(ctx_->frontPanel)->geometry(), panel);
    }

    // Step 0 switches the sub-window and the size of the displays inside it together. Maximized,
    // the main display is three times its normal size: 3 x 3825 = 11475 wide and 3 x 825 = 2475
    // high.
    void digitalMeterStepTogglesTheDisplaySets()
    {
        QMdiSubWindow* s = sub(ctx_->digitalMeter);
        QVERIFY(frame_->mnuWindowItem_Click(0));
        QVERIFY(s->isMaximized());
        QCOMPARE(ctx_->digitalMeter->DigVM->size(), QSize(Twips::toPixels(11475), Twips::toPixels(2475)));
        // The second display starts 30 twips below the large main display, at 2505; at normal size
        // the gap is 5, which puts it at 830.
        QCOMPARE(ctx_->digitalMeter->DigSecondM->y(), Twips::toPixels(2475 + 30));
        QVERIFY(frame_->mnuWindowItem_Click(0));
        QVERIFY(!s->isMaximized());
        QCOMPARE(ctx_->digitalMeter->DigVM->size(), QSize(Twips::toPixels(3825), Twips::toPixels(825)));
        // The expected rectangle borrows the display's own x, so this compares top, width and
        // height and leaves the left edge open.
        QCOMPARE(ctx_->digitalMeter->DigSecondM->geometry(),
                 QRect(ctx_->digitalMeter->DigSecondM->x(), Twips::toPixels(825 + 5), Twips::toPixels(3825),
                       Twips::toPixels(615)));
        // A step that fails shows a message box, so an empty list means that both calls went
        // through quietly.
        QVERIFY(shown_.isEmpty());
    }

    void windowStepsToggleMaximized_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("window");
        QTest::newRow("analog meter") << 1 << "frmANALOGMETER";
        QTest::newRow("graphic record") << 2 << "frmGraphicRecord";
        QTest::newRow("data table") << 3 << "frmDataTable";
    }
    // Two calls of the same step: the first maximizes the window, the second brings it back. Both
    // have to report success.
    void windowStepsToggleMaximized()
    {
        QFETCH(int, step);
        QFETCH(QString, window);
        QMdiSubWindow* s = sub(frame_->findChild<QWidget*>(window));
        QVERIFY(s != nullptr);
        QVERIFY(frame_->mnuWindowItem_Click(step));
        QVERIFY(s->isMaximized());
        QVERIFY(frame_->mnuWindowItem_Click(step));
        QVERIFY(!s->isMaximized());
    }

    // A window that is gone is loaded again by its step, at the step's own place.
    void windowStepsLoadAMissingWindow_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QRectF>("place"); // twips; a left of -1 stands for the graph window's width
        // These places are the steps' own and differ from start-up: the digital meter is 1820 high
        // instead of 1860, the analog meter 2350 instead of 1860, and graph and table take the
        // full 7300 instead of sharing it.
        QTest::newRow("digital meter") << 0 << "frmDIGITALMETERMaster" << QRectF(-1, 1860, 4100, 1820);
        QTest::newRow("analog meter") << 1 << "frmANALOGMETER" << QRectF(-1, 0, 4100, 2350);
        QTest::newRow("graphic record") << 2 << "frmGraphicRecord" << QRectF(0, 0, 7850, 7300);
        QTest::newRow("data table") << 3 << "frmDataTable" << QRectF(0, 0, 7850, 7300);
    }
    void windowStepsLoadAMissingWindow()
    {
        QFETCH(int, step);
        QFETCH(QString, window);
        QFETCH(QRectF, place);
        // Has to be read before the deletion, because in one row the graph window itself is
        // deleted.
        const double graphWidth = Twips::fromPixels(sub(ctx_->graph)->width());
        // The sub-window owns the form inside it, so deleting it destroys the form too, and the
        // name is no longer found as loaded.
        delete sub(frame_->findChild<QWidget*>(window));
        QVERIFY(!ModQTV5170::IsFormLoaded(window));
        QVERIFY(frame_->mnuWindowItem_Click(step));
        QWidget* loaded = frame_->findChild<QWidget*>(window);
        QVERIFY(loaded != nullptr);
        // Listed in the order of the step numbers 0 to 3, so that pointers[step] is the context's
        // pointer to the window in question. It is read after the reload because the context has
        // to point to the new window.
        const QWidget* pointers[] = {ctx_->digitalMeter, ctx_->analogMeter, ctx_->graph, ctx_->dataTable};
        QCOMPARE(pointers[step], loaded);
        QVERIFY(sub(loaded)->isVisible());
        compareGeometry(loaded, place.left() < 0 ? graphWidth : place.left(), place.top(), place.width(),
                        place.height());
    }

    // Step 4 ends the maximized state of the windows but does not move them back to their start-up
    // places.
    void defaultPositionRestoresStatesNotPlaces()
    {
        QMdiSubWindow* analog = sub(ctx_->analogMeter);
        // Moved while still at normal size, because that is the place a maximized window returns
        // to.
        analog->move(40, 30);
        frame_->mnuWindowItem_Click(1);
        QVERIFY(analog->isMaximized());
        frame_->mnuWindowItem_Click(0);
        QVERIFY(sub(ctx_->digitalMeter)->isMaximized());
        QVERIFY(frame_->mnuWindowItem_Click(4));
        for (const QWidget* w : std::initializer_list<const QWidget*>{ctx_->analogMeter, ctx_->graph,
                                                                      ctx_->dataTable, ctx_->digitalMeter})
            QVERIFY2(!sub(w)->isMaximized(), qPrintable(w->objectName()));
        // The place the test gave it, not the one from start-up.
        QCOMPARE(analog->pos(), QPoint(40, 30));
        QCOMPARE(ctx_->digitalMeter->DigVM->size(), QSize(Twips::toPixels(3825), Twips::toPixels(825)));
        // Step 4 sets the second display at 825, directly below the main one, whereas toggling
        // back with step 0 leaves it at 825 + 5 = 830.
        QCOMPARE(ctx_->digitalMeter->DigSecondM->y(), Twips::toPixels(825));
    }

    void failedWindowStepShowsTheMenuError()
    {
        // The menu has steps 0 to 4, so 5 is the first number without an entry: the call returns
        // false and shows one box.
        QVERIFY(!frame_->mnuWindowItem_Click(5));
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_.at(0).text, QStringLiteral("System [Window] Menu Error"));
    }

    // File > Save writes the gathered record; File > Load brings it back and applies it.
    void fileSaveAndLoadRoundTrip()
    {
        // Not the default name, so the file written here is told apart from the operation file,
        // which must not appear.
        const QString path = dir_.filePath(QStringLiteral("bench.Log"));
        chosenFile_ = path;
        // These values differ from the ones set before loading, so a value found afterwards can
        // only have come from the file.
        ctx_->frontPanel->dRangeVolt = 0.5;
        ctx_->frontPanel->dRangeCurr = 2000;
        ctx_->frontPanel->dRangeCap = 50000;
        ctx_->state->txtFunction->setText(QStringLiteral("AC+DC Voltage"));
        ctx_->operationSettings.sInterval = QStringLiteral("5.0");
        frame_->mnuSave_Click();
        QCOMPARE(dialogs_.size(), 1);
        // The first entry, the title, is dropped; folder, suggested name and filter are compared.
        QCOMPARE(dialogs_.at(0).mid(1), (QStringList{dir_.path() + "/", QStringLiteral("QTV-5170.Log"),
                                                     QStringLiteral("QTV-5170(*.Log)")}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The record has a fixed size and layout. A field added, removed or resized changes this
        // number or the offset below, and files written earlier would no longer fit.
        QCOMPARE(bytes.size(), 1704);
        // The function name takes ten characters at offset 841, counted from zero. "AC+DC Voltage"
        // has 13, so "age" is cut off, and the shortened text is what loading brings back below.
        QCOMPARE(bytes.mid(841, 10), QByteArray("AC+DC Volt"));
        // Save applies nothing and leaves the operation file alone.
        QVERIFY(!QFile::exists(ctx_->operationFile()));

        // Overwrites panel, settings and interval box, so that the load has to restore each value
        // that is checked afterwards.
        ctx_->frontPanel->dRangeVolt = 50;
        ctx_->frontPanel->dRangeCurr = 0;
        ctx_->frontPanel->dRangeCap = 5;
        ctx_->operationSettings = OperationSettings{};
        ctx_->dataTable->txtTimerSample->setText(QStringLiteral("1"));
        frame_->mnuOpen_Click();
        QCOMPARE(dialogs_.at(1).mid(1, 1), QStringList{dir_.path() + "/"});
        // The record does not keep the fraction: the 0.5 saved above comes back as 0. Because 50
        // was set in between, the 0 also proves that the load wrote to the panel. The whole
        // numbers 2000 and 50000 return unchanged.
        QCOMPARE(ctx_->frontPanel->dRangeVolt, 0.0);
        QCOMPARE(ctx_->frontPanel->dRangeCurr, 2000.0);
        QCOMPARE(ctx_->frontPanel->dRangeCap, 50000.0);
        QCOMPARE(ctx_->operationSettings.sLastFunction.value(), QStringLiteral("AC+DC Volt"));
        // Loading also passes the interval on to the sample table's box, which held "1" until now.
        QCOMPARE(ctx_->dataTable->txtTimerSample->text(), QStringLiteral("5.0"));
        QVERIFY(shown_.isEmpty());
    }

    void fileLoadOfAMissingFileStillRestores()
    {
        // With no file to read, the settings in memory are applied. They hold 0 and the panel 500,
        // so the panel changing to 0 shows that this happened. The load must not create the
        // missing file.
        chosenFile_ = dir_.filePath(QStringLiteral("missing.Log"));
        ctx_->operationSettings.iRangeOhm = 0;
        ctx_->frontPanel->dRangeOhm = 500;
        frame_->mnuOpen_Click();
        QCOMPARE(ctx_->frontPanel->dRangeOhm, 0.0);
        QVERIFY(!QFile::exists(chosenFile_));
    }

    // Samples stored in this session and not saved as a record go only after "Abandon record?"
    // Yes; during a run the settings are loaded without touching the trace.
    void fileLoadAndTheUnsavedTrace_data()
    {
        // The two last columns are the expected outcome: whether a question appears and whether
        // the samples are gone afterwards. The row during a run is answered Yes on purpose, to
        // show that the answer is not used there.
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("answered No: nothing cleared") << false << int(QMessageBox::No) << true << false;
        QTest::newRow("answered Yes: cleared") << false << int(QMessageBox::Yes) << true << true;
        QTest::newRow("during a run: kept, no question") << true << int(QMessageBox::Yes) << false << false;
    }
    void fileLoadAndTheUnsavedTrace()
    {
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, cleared);
        frmDataTable* table = ctx_->dataTable;
        // Default conditions for the samples, so they do not depend on what the other windows
        // show.
        table->conditionSource = [] { return SampleConditions{}; };
        // With an interval of 1 and read times 0, 1 and 2, each of the three readings falls due
        // and is stored.
        table->txtTimerSample->setText(QStringLiteral("1"));
        for (int i = 0; i < 3; ++i) {
            table->ReadValue = i;
            ctx_->LastReadTime = i;
            QVERIFY(table->AppendData());
        }
        chosenFile_ = dir_.filePath(QStringLiteral("missing.Log"));
        // The flag is set by hand around the load and no run is really started.
        ctx_->bRunning = running;
        answer_ = QMessageBox::StandardButton(answer);
        // Settings and panel are set apart, 0 against 500, so that the check below can see the
        // settings being applied.
        ctx_->operationSettings.iRangeOhm = 0;
        ctx_->frontPanel->dRangeOhm = 500;
        frame_->mnuOpen_Click();
        ctx_->bRunning = false;
        // Whether the samples are saved is checked as a record job; the settings follow it.
        QTRY_VERIFY(!ctx_->recordJobs->busy());
        QCOMPARE(ctx_->frontPanel->dRangeOhm, 0.0); // the settings are applied in every case
        QCOMPARE(shown_.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(shown_.at(0).text, QStringLiteral("Abandon record?"));
        const int left = cleared ? 0 : 3;
        // The count is optional, so a query that gave no number fails the comparison instead of
        // passing as zero.
        QCOMPARE(table->store.count(), std::optional<qint64>(left));
        QCOMPARE(table->iCurrentRow, left);
        // A kept trace goes on where it was.
        QVERIFY(table->AppendData());
        // Sequence numbers start at 0, so the next one equals the number of samples left: after
        // three kept samples the new one gets 3, after clearing it gets 0.
        QCOMPARE(table->store.maxSeqNo(), std::optional<qint64>(left));
    }

    // The samples are classified against the limits last accepted (sent to the meter, drawn on
    // the graph), not against a text that was refused, never confirmed or is still being typed.
    void samplesClassifiedByAcceptedLimits_data()
    {
        QTest::addColumn<QStringList>("upper"); // texts entered with Return, "=x": typed only
        QTest::addColumn<QStringList>("lower");
        QTest::addColumn<double>("reading");
        QTest::addColumn<QString>("stored"); // reason code of the reading, "-" not stored
        // Expected codes in this table: "1" for a reading above the upper limit, "2" for one below
        // the lower limit, "-" when no limit applies and the reading is not stored.
        QTest::newRow("design texts never confirmed") << QStringList{} << QStringList{} << 12.0 << "-";
        QTest::newRow("accepted upper") << QStringList{"10"} << QStringList{} << 12.0 << "1";
        // 5000 lies outside the range of -20 to 20 and is refused. No limit had been accepted
        // before, so the reading of 12 is not classified.
        QTest::newRow("refused upper") << QStringList{"5000"} << QStringList{} << 12.0 << "-";
        QTest::newRow("not a number") << QStringList{"abc"} << QStringList{} << 12.0 << "-";
        QTest::newRow("typed after accepting") << QStringList{"10", "=50"} << QStringList{} << 12.0 << "1";
        QTest::newRow("typed without Return") << QStringList{"=5"} << QStringList{} << 12.0 << "-";
        // A refused upper text leaves the accepted 10 in force, so 12 is still above it.
        QTest::newRow("refused after accepting") << QStringList{"10", "5000"} << QStringList{} << 12.0 << "1";
        QTest::newRow("accepted lower") << QStringList{} << QStringList{"-5"} << -7.0 << "2";
        // The lower limit behaves differently from the upper one: refusing -5000 also drops the -5
        // accepted before, so -7 is no longer stored.
        QTest::newRow("refused lower removes it")
            << QStringList{} << QStringList{"-5", "-5000"} << -7.0 << "-";
    }
    void samplesClassifiedByAcceptedLimits()
    {
        QFETCH(QStringList, upper);
        QFETCH(QStringList, lower);
        QFETCH(double, reading);
        frmState* state = ctx_->state;
        state->txtRange2->setText(QStringLiteral("20")); // a fixed range: -20 to 20
        // Enters the texts one after the other. "10" is set and confirmed with Return, while "=50"
        // only leaves 50 in the box.
        auto enter = [](QLineEdit* box, const QStringList& texts) {
            for (const QString& text : texts) {
                box->setText(text.startsWith(QLatin1Char('=')) ? text.mid(1) : text);
                if (!text.startsWith(QLatin1Char('=')))
                    QTest::keyClick(box, Qt::Key_Return);
            }
        };
        // The range has to be set before this, since the limits are checked against it as Return
        // is pressed.
        enter(state->txtLimMax, upper);
        enter(state->txtLimMin, lower);
        frmDataTable* table = ctx_->dataTable;
        // The read time grows by 1 per reading, far less than the interval of 100. The 1.0 is
        // stored as sequence number 0, and the second reading gets a row, number 1, only if it
        // breaks a limit.
        table->txtTimerSample->setText(QStringLiteral("100")); // only the first is an interval sample
        for (double value : {1.0, reading}) {
            table->ReadValue = value;
            ctx_->LastReadTime += 1;
            QVERIFY(table->AppendData());
        }
        QSqlQuery q(Database::connection(*ctx_));
        QVERIFY(q.exec(QStringLiteral("select Reason from datatemp where SeqNo=1")));
        // QTEST compares with the "stored" column of the current row. No row with sequence number
        // 1 gives "-", the sign for a reading that was not stored.
        QTEST(q.next() ? q.value(0).toString() : QStringLiteral("-"), "stored");
    }

    // Nothing important happens without a word: the status bar names the record saved, the file
    // written and the pages printed.
    void keysSayWhatTheyDid_data()
    {
        // The texts are beginnings, since the check uses startsWith(): the shutter and print
        // messages go on with a file name that is not compared.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("said"); // %1: the temporary folder
        QTest::newRow("Save") << "cmdSaveRecord"
                              << "Saved as record 1.";
        QTest::newRow("Export") << "cmdExport"
                                << "The samples were written to %1/trace.csv.";
        QTest::newRow("Shutter") << "cmdShutter"
                                 << "The graph was saved as %1/Working/";
        QTest::newRow("Print") << "SSCommand1"
                               << "The report (1 page) was written to ";
    }
    void keysSayWhatTheyDid()
    {
        QFETCH(QString, key);
        QFETCH(QString, said);
        frmDataTable* table = ctx_->dataTable;
        // Two samples, so that there is something to save, export, draw and print.
        for (double value : {1.0, 2.0}) {
            table->ReadValue = value;
            ctx_->LastReadTime += 1;
            QVERIFY(table->AppendData());
        }
        // The export asks for a file and the save asks a question; both answers are prepared here
        // for whichever key the row presses.
        chosenFile_ = dir_.filePath(QStringLiteral("trace.csv"));
        answer_ = QMessageBox::Yes;
        if (key == u"SSCommand1") {
            FormPreview preview(*ctx_, *makeReportLinks(*ctx_));
            // Stands for a user who accepts the printer dialog. With PDF output to a file, the row
            // needs no printer.
            preview.choosePrinter = [](QPrinter&) { return true; };
            preview.printer().setOutputFormat(QPrinter::PdfFormat);
            preview.printer().setOutputFileName(dir_.filePath(QStringLiteral("report.pdf")));
            preview.SSCommand1->click();
        } else {
            auto* button = ctx_->frontPanel->findChild<QAbstractButton*>(key);
            QVERIFY(button != nullptr);
            button->click();
        }
        // Saving and exporting run as record jobs: the word comes when the job is done.
        const QString expected =
            said.contains(u"%1") ? said.arg(QDir::toNativeSeparators(dir_.path())) : said;
        // Waits because a job reports after the click has returned. On failure the text shows the
        // current message together with the captured boxes, where an error would have gone.
        QTRY_VERIFY2(frame_->statusBar()->currentMessage().startsWith(expected),
                     qPrintable(frame_->statusBar()->currentMessage() + QStringLiteral(" | boxes: ") +
                                boxes_.texts.join(u'|')));
    }

    void cancelledFileDialogsDoNothing()
    {
        // Panel and settings hold different values, 500 and 0, so a copy in either direction,
        // gathering for a save or applying after a load, would show.
        chosenFile_.clear();
        ctx_->frontPanel->dRangeOhm = 500;
        ctx_->operationSettings.iRangeOhm = 0;
        frame_->mnuSave_Click();
        frame_->mnuOpen_Click();
        QCOMPARE(ctx_->frontPanel->dRangeOhm, 500.0);
        QCOMPARE(ctx_->operationSettings.iRangeOhm, std::int16_t(0));
    }

    void failedSaveIsReported()
    {
        // The folder does not exist, so the file cannot be created. The one box shown has to name
        // the full path.
        chosenFile_ = dir_.filePath(QStringLiteral("no/such/folder/x.Log"));
        frame_->mnuSave_Click();
        QCOMPARE(shown_.size(), 1);
        QVERIFY(shown_.at(0).text.contains(chosenFile_));
    }

    // Menu, close box and a second request all end in one quit step.
    void quitStepRunsOnce()
    {
        // The first request saves the operation file and ends the process once; the close that
        // follows must do neither again.
        frame_->mnuQuit->trigger();
        QCOMPARE(quits_, 1);
        QVERIFY(QFile::exists(ctx_->operationFile()));
        frame_->close();
        QCOMPARE(quits_, 1);
    }

    // The front panel's Quit key goes the same way, so leaving the event loop afterwards does not
    // save and log a second time.
    void quitKeyRunsTheQuitStepOnce()
    {
        QVERIFY(ctx_->frontPanel != nullptr);
        ctx_->frontPanel->cmdQuit->click();
        QCOMPARE(quits_, 1);
        QVERIFY(QFile::exists(ctx_->operationFile()));
        // Stands for the quit step run when the event loop is left; it has to notice that the key
        // has already done the work.
        frame_->runQuitStep();
        QCOMPARE(quits_, 1);
    }

    // Closing the program while a record is saved is asked about, never raced: "No" keeps it open,
    // "Yes" quits once the save is done; a signal stops the save (rolled back, the trace kept).
    void quitDuringASave_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::newRow("close box, No: stays open") << "close" << int(QMessageBox::No) << true;
        QTest::newRow("close box, Yes: quits after the save") << "close" << int(QMessageBox::Yes) << true;
        QTest::newRow("menu, Yes: quits after the save") << "menu" << int(QMessageBox::Yes) << true;
        QTest::newRow("signal: the save stops") << "signal" << int(QMessageBox::Yes) << false;
    }
    void quitDuringASave()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QSqlQuery fill(Database::connection(*ctx_));
        // 400000 rows, numbered 0 to 399999, are written with one SQL statement. The number is
        // large so that the save is still running when the test asks to quit.
        QVERIFY(fill.exec(
            QStringLiteral("with recursive n(i) as (select 0 union all select i+1 from n where i < 399999) "
                           "insert into datatemp"
                           " select i, '2026/01/02 10:00:00', i||' V', '0 kHz', '0', '', i, 1 from n")));
        // The rows were inserted by SQL and not through AppendData(), so the table is asked to go
        // on with this trace before it is saved.
        QVERIFY(ctx_->dataTable->ContinueTrace());
        // Answers are used in order: Yes to the question of the save itself, then the row's answer
        // to the question about quitting.
        boxes_.answers = {QMessageBox::Yes, QMessageBox::StandardButton(answer)};
        ctx_->traceRecords->cmdSaveRecord_Click();
        QVERIFY(ctx_->recordJobs->busy());
        // No run starts on the trace being saved.
        QVERIFY(!ctx_->frontPanel->cmdStart->isEnabled());

        // The three ways to quit. Close box and menu ask first; runQuitStep(false), used for the
        // signal, goes ahead without a question.
        if (how == QLatin1String("close"))
            frame_->close();
        else if (how == QLatin1String("menu"))
            frame_->mnuQuit->trigger();
        else
            frame_->runQuitStep(false);
        const bool asked = how != QLatin1String("signal");
        // The save has asked one question already, so two in total means that quitting asked as
        // well, and one means that it did not.
        QCOMPARE(boxes_.questionTexts().size(), asked ? 2 : 1);
        if (asked) {
            QCOMPARE(boxes_.questionTexts().last(),
                     QStringLiteral("Saving record is not finished. Quit when it is "
                                    "done?"));
            // Even after Yes nothing has ended yet: the quit waits for the running save.
            QCOMPARE(quits_, 0);
        }
        // Copying 400000 rows can take longer than the default wait of the macro, hence the long
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(!ctx_->recordJobs->busy(), 60000);
        // A signal quits in any case, the other ways only on Yes. With No the save finishes and
        // the program stays open with a count of 0.
        const bool quits = !asked || answer == QMessageBox::Yes;
        QTRY_COMPARE(quits_, quits ? 1 : 0);
        // The start key is locked only while the job runs and comes back whether the save was
        // finished or stopped.
        QCOMPARE(ctx_->frontPanel->cmdStart->isEnabled(), true);
        QSqlQuery check(Database::connection(*ctx_));
        QVERIFY(
            check.exec(QStringLiteral(
                "select (select count(*) from datamain), (select count(*) from datadetail), (select count(*) "
                "from datatemp)")) &&
            check.next());
        // A finished save gives one main record with 400000 detail rows. A stopped one leaves
        // neither, so no half-written record remains. The working trace keeps its 400000 rows both
        // ways, because saving copies them.
        QCOMPARE(check.value(0).toInt(), saved ? 1 : 0);
        QCOMPARE(check.value(1).toInt(), saved ? 400000 : 0);
        QCOMPARE(check.value(2).toInt(), 400000);
    }

    void closingTheFrameRunsTheQuitStep()
    {
        // Here closing is the first request, so it has to run the whole quit step itself,
        // including the operation file.
        frame_->close();
        QCOMPARE(quits_, 1);
        QVERIFY(QFile::exists(ctx_->operationFile()));
    }

    void childWindowsHaveNoCloseBox()
    {
        QMdiSubWindow* s = sub(ctx_->frontPanel);
        // The request to close is ignored: the panel still exists and is still shown.
        s->close();
        QVERIFY(ctx_->frontPanel != nullptr);
        QVERIFY(s->isVisible());
    }

    void settingOpensAtItsPlaceAnew()
    {
        frame_->mnuSetting->trigger();
        QVERIFY(ctx_->setting != nullptr);
        QMdiSubWindow* s = sub(ctx_->setting);
        QCOMPARE(s->pos(), QPoint(Twips::toPixels(1000), Twips::toPixels(800)));
        QCOMPARE(frame_->mdiArea->activeSubWindow(), s);
        QVERIFY(ModQTV5170::IsFormLoaded(QStringLiteral("frmSetting")));
        // Opened again while still open: the same dialog, its edits kept, back at its place.
        frmSetting* first = ctx_->setting;
        first->txtHeader->setText(QStringLiteral("edited"));
        // Moved away and put behind another window, so that the second opening has to restore both
        // place and activation.
        s->move(0, 0);
        frame_->mdiArea->setActiveSubWindow(sub(ctx_->frontPanel));
        frame_->mnuSetting->trigger();
        QCOMPARE(ctx_->setting, first);
        QCOMPARE(ctx_->setting->txtHeader->text(), QStringLiteral("edited"));
        QCOMPARE(s->pos(), QPoint(Twips::toPixels(1000), Twips::toPixels(800)));
        QCOMPARE(frame_->mdiArea->activeSubWindow(), s);
        // "OK" closes and discards it; the next opening fills a new one from the record.
        ctx_->setting->OKButton->click();
        // The dialog is not deleted within the click, so the test waits until the context's
        // pointer has become null.
        QTRY_VERIFY(ctx_->setting == nullptr);
        // Changed after the old dialog is gone: "stored" can only show up if the new dialog reads
        // the settings, and "edited" would mean that old contents survived.
        ctx_->operationSettings.sReportHeader = QStringLiteral("stored");
        frame_->mnuSetting->trigger();
        QVERIFY(ctx_->setting != nullptr);
        QCOMPARE(ctx_->setting->txtHeader->text(), QStringLiteral("stored"));
    }

    // In its place in the frame, the dialog closes from the keyboard too.
    void settingClosesFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+F4") << int(Qt::Key_F4) << int(Qt::ControlModifier);
    }
    void settingClosesFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        frame_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame_.get()));
        frame_->mnuSetting->trigger();
        QVERIFY(ctx_->setting != nullptr);
        // The key is sent to a line edit inside the dialog, not to the dialog itself, so it has to
        // find its way up from the field that has the focus.
        ctx_->setting->txtHeader->setFocus();
        QTRY_VERIFY(ctx_->setting->txtHeader->hasFocus());
        QTest::keyClick(ctx_->setting->txtHeader, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(ctx_->setting == nullptr);
    }

    // A first start with no connection chosen offers the settings dialog or the virtual meter.
    void firstStartOffersSettingOrVirtualMeter_data()
    {
        QTest::addColumn<int>("answer");
        // The standard buttons stand for the choices named in the rows: Yes opens the settings, No
        // starts the virtual meter, Cancel leaves things as they are.
        QTest::newRow("Setting...") << int(QMessageBox::Yes);
        QTest::newRow("Virtual meter") << int(QMessageBox::No);
        QTest::newRow("Later") << int(QMessageBox::Cancel);
    }
    void firstStartOffersSettingOrVirtualMeter()
    {
        QFETCH(int, answer);
        boxes_.answers = {QMessageBox::StandardButton(answer)};
        QCOMPARE(ctx_->state->txtConn->text(), QStringLiteral("DEAD"));
        frame_->offerFirstConnection();
        QCOMPARE(shown_.size(), 1);
        QVERIFY(shown_.at(0).text.contains(QLatin1String("Setting > Setting...")));
        QCOMPARE(ctx_->setting != nullptr, answer == QMessageBox::Yes);
        // Demo flag, connection text and caption have to change together on No, and none of them
        // may change on the other two answers.
        const bool virtualMeter = answer == QMessageBox::No;
        QCOMPARE(ctx_->demo, virtualMeter);
        QCOMPARE(ctx_->state->txtConn->text(),
                 virtualMeter ? QStringLiteral("LIVE") : QStringLiteral("DEAD"));
        QCOMPARE(frame_->windowTitle(), mdiMain::caption(virtualMeter));
    }

    void aboutBox()
    {
        frame_->mnuAbout->trigger();
        auto* about = frame_->findChild<frmAbout*>(QStringLiteral("frmAbout"));
        QVERIFY(about != nullptr);
        QVERIFY(about->isVisible());
        QCOMPARE(about->lblVersion->text(), QStringLiteral("Version : 1.0.1"));
        // The program's icon (its yellow body in the middle of the left edge), not Qt's.
        const QImage icon = about->windowIcon().pixmap(64, 64).toImage();
        // Checked first because without an icon the image is null and has no pixels to compare.
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixelColor(9, 32), QColor(0xf2, 0xc2, 0x30));
        QVERIFY(about->lblFolder->text().contains(QDir::toNativeSeparators(ctx_->appFolder)));
        about->cmdSysInfo->click();
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_.at(0).text, QStringLiteral("No system information"));
    }
    // What a user would find wrong in the placed windows: a control outside the visible inside of
    // its window, or a caption or value cut by its control.
    void placedWindowsShowTheirControlsWhole()
    {
        frmQTV5170* panel = ctx_->frontPanel;
        QVERIFY(panel != nullptr);
        // Maps the control's corner into the window's coordinates, so controls nested in frames
        // are measured against the window as well. The control has to be a descendant of the
        // window.
        auto inside = [](const QWidget* window, const QWidget* control) {
            const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
            return window->rect().contains(r);
        };
        // The groups are brought to the front one after the other, so each of them is measured
        // while it is the one on show.
        for (QFrame* group : {panel->Frame2, panel->Frame3, panel->Frame4, panel->Frame5}) {
            panel->bringToFront(group);
            for (QWidget* control : panel->findChildren<QWidget*>()) {
                // isVisibleTo() leaves out controls hidden within the panel, and isWindow() leaves
                // out separate windows, which have no place inside it.
                if (control->isVisibleTo(panel) && !control->isWindow())
                    QVERIFY2(inside(panel, control), qPrintable(control->objectName()));
            }
            for (auto* option : group->findChildren<QRadioButton*>())
                QVERIFY2(option->width() >= option->sizeHint().width(), qPrintable(option->text()));
        }
        QVERIFY(panel->Frame1->height() >= panel->Frame1->minimumSizeHint().height());
        // Four pixels of the width do not count as room for the caption: a key 60 wide passes with
        // a text of up to 56.
        for (auto* key : panel->findChildren<QPushButton*>()) {
            const int needed = key->fontMetrics().horizontalAdvance(key->text());
            QVERIFY2(key->width() - 4 >= needed, qPrintable(key->objectName()));
        }

        frmState* state = ctx_->state;
        // The long texts each field has to hold. Extend this table when a field can show a longer
        // one.
        const struct {
            QLineEdit* field;
            const char* text;
        } widest[] = {
            {state->txtFunction, "ACA + Frequence"},
            {state->txtRange1, "-20000"},
            {state->txtRange2, "20000"},
            {state->txtMath, "AutoHold"},
            {state->txtLimMax, "-20000"},
            {state->txtLimMin, "-20000"},
            {state->txtRefOhm, "8000"},
        };
        for (const auto& w : widest) {
            // Measured in the field's own font, with 8 pixels not counted as room: a field 60 wide
            // may hold a text of up to 52.
            const int needed = w.field->fontMetrics().horizontalAdvance(QLatin1String(w.text));
            QVERIFY2(w.field->width() - 8 >= needed, qPrintable(w.field->objectName()));
            QVERIFY2(inside(state, w.field), qPrintable(w.field->objectName()));
        }
    }

    // Every control of the shell's and the panel's windows can be told apart by a screen reader.
    void everyControlHasAnAccessibleName()
    {
        // These windows exist only once they have been opened, and their controls are to be
        // checked too.
        frame_->mnuSetting->trigger();
        frame_->mnuAbout->trigger();
        auto* about = frame_->findChild<frmAbout*>(QStringLiteral("frmAbout"));
        QVERIFY(ctx_->setting != nullptr && about != nullptr);
        // Preview and chooser have the frame as parent but live on the stack. They are destroyed
        // at the end of this test, before cleanup() deletes the frame, so they are not deleted
        // twice.
        FormPreview preview(*ctx_, *makeReportLinks(*ctx_), frame_.get());
        Dialog chooser(*ctx_, dir_.path(), frame_.get());
        const QWidget* windows[] = {
            ctx_->frontPanel, ctx_->state,       ctx_->digitalMeter, ctx_->setting, about,       ctx_->graph,
            ctx_->dataTable,  ctx_->analogMeter, &preview,           &chooser,      frame_.get()};
        // The code's object names are no names to speak: a kind prefix and a capital ("cmdStart"),
        // or a designer's default with a number ("Option1", "Label1_5").
        const QRegularExpression objectName(QStringLiteral(
            "^(?:(?:frm|cmd|txt|opt|Opt|chk|cbo|pnl|lbl|grd|mnu|fra|img|spn|tab|page|mdi)[A-Z_]\\w*|"
            "(?:Option|UpDown|Frame|Check|Command|Label|Image|List|Timer|Text|Combo|Drive|Dir|"
            "CWGraph|CWKnob|SSFrame|SSCommand|SSPanel)\\w*\\d\\w*|DigVM|DigSecondM|mdiMain)$"));
        // The frame is in the list as well, so controls of the MDI child windows are met twice,
        // once through their form and once through the frame; the separate top-level windows among
        // its children are skipped there.
        for (const QWidget* window : windows) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                     qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                     qobject_cast<QGroupBox*>(w) || qobject_cast<NumericDisplay*>(w) ||
                                     qobject_cast<QAbstractItemView*>(w);
                // Pop-up lists of combo boxes, the headers of tables and the parts of spin boxes belong
                // to their box.
                if (!control || w->window() != window->window() || w->objectName().startsWith(u"qt_") ||
                    qobject_cast<QComboBox*>(w->parentWidget()) ||
                    qobject_cast<QAbstractItemView*>(w->parentWidget()))
                    continue;
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
                QVERIFY(face != nullptr);
                const QString name = face->text(QAccessible::Name);
                // An empty name fails, and so does one that looks like an object name: "cmdStart"
                // and "Option1" are rejected, "Start" and "Options" pass. A new naming prefix in
                // the forms has to be added to the pattern to be noticed.
                QVERIFY2(!name.isEmpty() && !objectName.match(name).hasMatch(),
                         qPrintable(window->objectName() + u'/' + w->objectName() + u'/' +
                                    w->metaObject()->className() + u'/' + name));
            }
        }
        // The displays tell what they show.
        NumericDisplay* primary = ctx_->digitalMeter->DigVM;
        QCOMPARE(QAccessible::queryAccessibleInterface(primary)->text(QAccessible::Value), primary->text());
    }

    // A screen reader's Toggle (and Press) on a check box or option button has the effect of a
    // click: the handler runs, not only the tick.
    void accessibleToggleClicks_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        QTest::newRow("range option") << "OptVolSetting_0" << QAccessibleActionInterface::toggleAction();
        QTest::newRow("range option, Press")
            << "OptVolSetting_0" << QAccessibleActionInterface::pressAction();
        QTest::newRow("view box") << "chkShowStyle(0)" << QAccessibleActionInterface::toggleAction();
        QTest::newRow("commands log box") << "chkTransmit" << QAccessibleActionInterface::toggleAction();
    }
    void accessibleToggleClicks()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        // Opened for the row with chkTransmit, which is a control of the settings dialog and would
        // not be found otherwise.
        frame_->mnuSetting->trigger();
        QAbstractButton* button = frame_->findChild<QAbstractButton*>(control);
        QVERIFY(button != nullptr);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face != nullptr && face->actionInterface() != nullptr);
        QVERIFY(face->actionInterface()->actionNames().contains(action));
        QVERIFY(face->state().checkable);
        // Noted before the action, because a check box has to flip while an option button has to
        // end up chosen.
        const bool before = button->isChecked();
        face->actionInterface()->doAction(action);
        QCOMPARE(face->state().checked, button->isChecked());
        if (control == u"OptVolSetting_0") {
            // The handler took the range (the one with a meter then sends it; tst_ScreenReader).
            QVERIFY(button->isChecked());
            // 0.5 is the range behind this option, so the handler ran and not just the mark
            // changed.
            QCOMPARE(ctx_->frontPanel->dRangeVolt, 0.5);
        } else if (control == u"chkShowStyle(0)") {
            QCOMPARE(button->isChecked(), !before);
            // The box is ticked after start-up, so this toggle clears it, and its handler hides
            // the graph window.
            QVERIFY(!sub(ctx_->graph)->isVisible());
        } else {
            QVERIFY(button->isChecked());
            QVERIFY(ctx_->bTransmitLog);
        }
    }

    // Tab goes through the controls in the order they are laid out, also across the dialog's pages.
    void tabOrderFollowsTheLayout_data()
    {
        QTest::addColumn<QString>("window");
        // Only the relative order is tested, so a control added between two listed ones does not
        // break a row.
        QTest::addColumn<QStringList>("stops"); // in this order, others may come between
        QTest::newRow("settings, Connection page")
            << "frmSetting"
            << QStringList{"Option1",    "cboComPort",     "cboBuadRate",    "Option2",        "txtGPIBAddr",
                           "UpDown1",    "cmdTestConnect", "cboPortDevice1", "cboPortDevice4", "chkTransmit",
                           "cmdDefault", "OKButton",       "cmdCancel"};
        QTest::newRow("front panel run keys")
            << "frmQTV5170"
            << QStringList{"cmdDCA", "cmdComp", "cmdStart", "cmdPrint", "cmdShutter", "Check1", "cmdQuit"};
    }
    void tabOrderFollowsTheLayout()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, stops);
        frame_->mnuSetting->trigger();
        // The cast gives both branches the same type, since the two windows are of different
        // classes.
        QWidget* top = window == u"frmSetting" ? static_cast<QWidget*>(ctx_->setting) : ctx_->frontPanel;
        QVERIFY(top != nullptr);
        // The window's tab stops, as Tab reaches them.
        QStringList chain;
        QWidget* w = top;
        // The focus chain is a ring, so the walk ends when it comes back to the window itself. The
        // limit of 500 stops ends it should that not happen.
        do {
            w = w->nextInFocusChain();
            // Counts only what Tab can reach: a visible and enabled control inside the window that
            // accepts focus by Tab and does not hand it on to another widget.
            const bool stop = w != top && top->isAncestorOf(w) && w->isVisibleTo(top) && w->isEnabled() &&
                              (w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr;
            // An editable combo box's line edit stands for its box.
            if (stop)
                chain << (qobject_cast<QComboBox*>(w->parentWidget()) ? w->parentWidget()->objectName()
                                                                      : w->objectName());
        } while (w != top && chain.size() < 500);
        // Tab goes round: the list starts at the first stop expected.
        const qsizetype first = chain.indexOf(stops.first());
        QVERIFY2(first >= 0, qPrintable(chain.join(u' ')));
        // Turns the ring so that it begins with the first expected stop: with c d a b and a
        // expected first, the position is 2 and the result is a b c d.
        chain = chain.mid(first) + chain.mid(0, first);
        qsizetype at = -1;
        for (const QString& name : stops) {
            // Searches behind the stop found last. A name that is missing or comes too early gives
            // -1, which is not greater than the last position and fails the check.
            const qsizetype next = chain.indexOf(name, at + 1);
            QVERIFY2(next > at, qPrintable(name + QStringLiteral(" out of order in: ") + chain.join(u' ')));
            at = next;
        }
    }

    // Closing the settings dialog goes back to the window used before it; the graph stays in front
    // of the sample table.
    void closingTheSettingKeepsTheGraphInFront()
    {
        // Makes the front panel the window used last, so there is a known one to return to.
        frame_->mdiArea->setActiveSubWindow(sub(ctx_->frontPanel));
        frame_->mnuSetting->trigger();
        QVERIFY(ctx_->setting != nullptr);
        sub(ctx_->setting)->close();
        QTRY_VERIFY(ctx_->setting == nullptr);
        QCOMPARE(frame_->mdiArea->activeSubWindow(), sub(ctx_->frontPanel));
        // In stacking order the list runs from the bottom to the top, so the window with the
        // higher index lies in front.
        const QList<QMdiSubWindow*> order = frame_->mdiArea->subWindowList(QMdiArea::StackingOrder);
        QVERIFY(order.indexOf(sub(ctx_->graph)) > order.indexOf(sub(ctx_->dataTable)));
    }
};

// Supplies main() with an application object and runs the test slots. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_mdiMain)
#include "tst_mdiMain.moc"
