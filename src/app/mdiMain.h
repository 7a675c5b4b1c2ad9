#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>

struct AppContext;
class BenchTelemetry;
class QAction;
class frmCommandConsole;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// The frame window "DUAL DISPLAY DIGITAL MULTIMETER": menus, the MDI area that holds the six
// working windows, the fixed size, and the one entry to the quit step.
class mdiMain : public QMainWindow {
    Q_OBJECT

public:
    explicit mdiMain(AppContext& ctx, QWidget* parent = nullptr);
    ~mdiMain() override;

    static QString caption(bool demo);

    // Fixed size of the frame, in twips.
    static constexpr double fixedWidth = 12000;
    static constexpr double fixedHeight = 8650;

    QMdiArea* mdiArea = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuQuit = nullptr;
    QMenu* mnuFunction = nullptr; // hidden; its items press the front panel's function keys
    QMenu* mnuSettingMenu = nullptr;
    QAction* mnuSetting = nullptr; // the settings dialog
    QAction* mnuConsole = nullptr; // "Command Console"
    QMenu* mnuWindow = nullptr;
    std::array<QAction*, 5> mnuWindowItem{};
    QAction* mnuHelp = nullptr; // hidden
    QAction* mnuAbout = nullptr;

    // The start-up sequence: opens the database, then loads and places the six windows. Returns
    // an empty text, or why start-up cannot go on (the database could not be opened).
    QString MDIForm_Load();

    // Keeps the frame at its fixed size and the status bar along its bottom.
    void MDIForm_Resize();

    // The Window menu's layout steps 0 to 4. Returns false when the step failed (the message box
    // "System [Window] Menu Error" was shown).
    bool mnuWindowItem_Click(int index);

    void mnuSave_Click();
    void mnuOpen_Click();
    void mnuSetting_Click();
    void mnuConsole_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();

    // Runs the quit step once, whichever way the end comes (menu, close box, signal, session end).
    // userPresent: a user asked for it, so a file that could not be written is told in a box.
    // A later call does nothing, except that one without a user ends the process at once (a
    // signal while that box waits for an answer).
    void runQuitStep(bool userPresent = true);
    bool quitStepDone() const { return quitDone_; }
    // What the quit step does to end the process; tests replace it.
    std::function<void()> endProcess;

    // The MDI child that holds the window, or nullptr.
    QMdiSubWindow* subWindowOf(const QWidget* window) const;

Q_SIGNALS:
    // Emitted once, when the frame is first shown.
    void firstShown();
    // Emitted once, when the check of the trace left in the database (a record job started by the
    // start-up) has answered.
    void startUpChecked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startTelemetry();
    void publishPanel();
    std::unique_ptr<BenchTelemetry> telemetry_;
    void buildMenus();
    QMdiSubWindow* addChild(QWidget* window, bool framed);
    void place(QWidget* window, double left, double top, double width, double height);
    void place(QWidget* window, double left, double top);
    double graphWidth() const;
    double analogHeight() const;
    void loadDataTable();
    void loadGraph();
    void loadAnalogMeter();
    void loadDigitalMeter();
    void loadFrontPanel();
    void loadState();
    void pressFunctionKey(const char* keyName);
    void runWindowStep(int index);

    AppContext& ctx_;
    QPointer<frmCommandConsole> console_; // null until opened and after it closed
    bool quitDone_ = false;
    bool quitWhenJobDone_ = false; // asked while a record job ran: close when it ends
    // How long a quit without a user waits for a stopped record job (it stops at its next chunk,
    // a server statement at its time-out).
    static constexpr int jobStopWaitMs = 15000;
    bool shownOnce_ = false;
    bool inResize_ = false;
};
