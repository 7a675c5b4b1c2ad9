#pragma once

#include "core/TextSlot.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

struct AppContext;
class GpibIo;
class SerialIo;
class QCheckBox;
class QFrame;
class QPushButton;
class QRadioButton;
class QTimer;
class PanelLinks;
class SamplingRun;
class RunReceivers;
class QAbstractButton;
class clsQTV5710;

// The front panel "DUAL DISPLAY DIGITAL MULTIMETER": function keys, the four range groups, the
// math keys, Start/Quit/Print/Shutter, "Simulate" and the embedded "Trace Record" frame. It owns
// the driver's two I/O objects and hands them over when it loads.
//
// Construction runs the load step: the I/O objects go to ctx.Meter, then the operation file is
// read and applied. The first activation (Form_Activate, also run by the window's first
// WindowActivate event) presses the key of the stored function.
class frmQTV5170 : public QWidget {
    Q_OBJECT

public:
    frmQTV5170(AppContext& ctx, std::unique_ptr<PanelLinks> links, QWidget* parent = nullptr);
    ~frmQTV5170() override;

    // ---- function keys (rows 1 to 3) ----
    QPushButton* cmdDCA = nullptr;
    QPushButton* cmdACA = nullptr;
    QPushButton* cmdACDC_Cur = nullptr;
    QPushButton* cmdACA_Frq = nullptr;
    QPushButton* cmdOhm = nullptr;
    QPushButton* cmdCapacitance = nullptr;
    QPushButton* cmdDCV = nullptr;
    QPushButton* cmdACV = nullptr;
    QPushButton* cmdACDC_Vol = nullptr;
    QPushButton* cmdACVFeq = nullptr;
    QPushButton* cmdDIODE = nullptr;
    QPushButton* cmdRipple = nullptr;
    QPushButton* cmdContinue = nullptr;

    // ---- math keys ----
    QPushButton* cmdDBM = nullptr;
    QPushButton* cmdHold = nullptr;
    QPushButton* cmdREL = nullptr;
    QPushButton* cmdMaxMin = nullptr;
    QPushButton* cmdComp = nullptr;

    // ---- range groups: stacked at one place; only the one in front is shown ----
    QFrame* Frame2 = nullptr; // voltage, diode, ripple
    QFrame* Frame3 = nullptr; // current
    QFrame* Frame4 = nullptr; // resistance
    QFrame* Frame5 = nullptr; // capacitance
    std::array<QRadioButton*, 6> OptVolSetting{};
    std::array<QRadioButton*, 7> OptCurSetting{};
    std::array<QRadioButton*, 7> optkOhm{};
    std::array<QRadioButton*, 6> optCapacity{};
    // The key codes the frames' tags hold: which key last used the voltage / current group. A key
    // takes its group when pressed, not when the meter answers: a range chosen meanwhile is its.
    QString Frame2Tag;
    QString Frame3Tag;

    // ---- run, quit, report, snapshot ----
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdQuit = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdShutter = nullptr;
    QCheckBox* Check1 = nullptr; // "Simulate"
    QTimer* Timer2 = nullptr;    // disabled, 500 ms at start; the sampling run arms it

    // The hidden time display: its text is the time and date ("HH:MM:SS MM d, yyyy"); a change puts
    // "ZR Tolvar " and the text into the window title. setTimeDisplayValue formats and writes it.
    TextSlot TimeDisplay;
    void setTimeDisplayValue(const QDateTime& now);
    static QString timeDisplayText(const QDateTime& now);

    // Writing a number's text here shows it on the primary digital display. Initially "0".
    TextSlot Value;

    // The embedded "Trace Record" frame (Save, Load, Graph/Data, Clear, Continuous/Trigger,
    // List1, whose list covers the upper part of this window when shown).
    QWidget* Frame1 = nullptr;

    // The I/O objects handed to ctx.Meter at load (owned here).
    GpibIo* CWGPIB1 = nullptr;
    SerialIo* CWSerial1 = nullptr;

    // ---- state ----
    double dRangeVolt = 0.0;
    double dRangeCurr = 0.0;
    double dRangeOhm = 0.0;
    double dRangeCap = 0.0;
    bool bFirstActivate = true;
    double dPeakMagnitude = 0.0;

    // Shows the given range group and hides the other three (the status bar calls it too).
    void bringToFront(QFrame* frame);
    // The range group now shown.
    QFrame* frontFrame() const { return front_; }

    // Selects in each group the option of its range field (none when the field holds no option's
    // value), so that a restored range is shown as the one the meter measures in.
    void showRangeOptions();

    // Hands a run on the meter thread what it reads of this window and of the settings (Simulate,
    // the sampling style, the run time and the interval): before each press, and after the settings
    // change, so that a run in progress ends at the new run time.
    void postRunChoices();

    // The primary display's decimals and unit from a magnitude (new peak of the readings).
    void ChangeBase(double dMagnitude);

public Q_SLOTS:
    // Key presses; the hidden function menu and the first activation call these too (or click()).
    void cmdDCV_Click();
    void cmdACV_Click();
    void cmdACDC_Vol_Click();
    void cmdACVFeq_Click();
    void cmdRipple_Click();
    void cmdDIODE_Click();
    void cmdDCA_Click();
    void cmdACA_Click();
    void cmdACDC_Cur_Click();
    void cmdACA_Frq_Click();
    void cmdOhm_Click();
    void cmdCapacitance_Click();
    void cmdContinue_Click();

    void OptVolSetting_Click(int index);
    void OptCurSetting_Click(int index);
    void optkOhm_Click(int index);
    void optCapacity_Click(int index);

    void cmdHold_Click();
    void cmdMaxMin_Click();
    void cmdREL_Click();
    void cmdComp_Click();
    void cmdDBM_Click();

    void cmdStart_Click();
    void Timer2_Timer();
    void cmdQuit_Click();
    void cmdPrint_Click();
    void cmdShutter_Click();

    // The first activation: presses the key of the stored function (once).
    void Form_Activate();

protected:
    bool event(QEvent* e) override;

private:
    void buildKeys();
    void buildRangeGroups();
    void buildRunKeys();
    void loadStep();
    void pressByVoltageCode();
    void pressByCurrentCode();
    void setVoltageOptions(bool show1200, bool show500, bool show05);
    void showFunction(const QString& function);
    // One press of a key, or once more after its request in flight.
    void runPress(QPushButton* key);
    // Asks the meter for job; done(answer) comes on this window once it is answered. A request
    // made during a key's press counts for that key.
    template <typename Job, typename Done> void ask(Job job, Done done);
    // A function key's request: set, then the function read back and shown, then after.
    void askFunction(std::function<void(clsQTV5710&)> set, std::function<void()> after);
    // What the meter reported of itself (a restore, the console, a function key that ended dBm):
    // the status bar shows it, so the panel and the meter never disagree unseen.
    void showMeterFunction(const QString& name);
    void showMeterModes(const QString& capture, bool dbm, bool rel, bool comp);
    // The unit shown after dBm went on or off.
    void refreshUnit(const QString& before);
    void setRangeText(double range);

    AppContext& ctx_;
    std::unique_ptr<PanelLinks> links_;
    QFrame* front_ = nullptr;
    std::unique_ptr<GpibIo> gpib_;
    std::unique_ptr<SerialIo> serial_;
    std::unique_ptr<SamplingRun> run_; // with the driver on this thread
    // With the driver on the meter thread the run lives there; its calls come back to these.
    std::unique_ptr<RunReceivers> runReceivers_;
    bool startInFlight_ = false; // a Start press not answered yet
    QAbstractButton* continuousOption_ = nullptr;
    struct KeyState {
        void (frmQTV5170::*press)() = nullptr;
        int inFlight = 0;   // requests of its press not answered yet
        bool again = false; // pressed again meanwhile
    };
    std::map<QPushButton*, KeyState> keys_;
    QPushButton* pressing_ = nullptr; // the key whose press runs now
};
