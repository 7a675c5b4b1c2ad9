#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

struct AppContext;
class PanelLinks;
namespace PanelLogic {
struct LimitBounds;
}
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// The status bar: function, unit and range, math state, relative reference, limits, dBm
// reference and connection state. Its change handlers fan a new function or range out to the
// front panel, the digital display and the views (through ctx, each skipped when not loaded) and
// send typed limits and the dBm reference to the meter. Its message goes through ctx.messageBoxes.
class frmState : public QWidget {
    Q_OBJECT

public:
    frmState(AppContext& ctx, std::unique_ptr<PanelLinks> links, QWidget* parent = nullptr);
    ~frmState() override;

    // ---- fields (locked ones are read-only for the user) ----
    QLineEdit* txtFunction = nullptr; // locked: function name read back from the meter
    QLineEdit* txtUnit = nullptr;     // locked: primary unit, "kohm" shown as "kΩ"
    QLineEdit* txtRange2 = nullptr;   // locked: range value, initially "20000"
    QLineEdit* txtRange1 = nullptr;   // locked: "-" and txtRange2, initially "-20000"
    QLineEdit* txtMath = nullptr;     // locked: "", "HOLD", "AutoHold", "MAX" or "MIN"
    QLineEdit* txtRel = nullptr;      // relative reference for the views
    QLineEdit* txtLimMax = nullptr;   // upper limit (sent on Enter)
    QLineEdit* txtLimMin = nullptr;   // lower limit (sent on Enter)
    QLineEdit* txtRefOhm = nullptr;   // locked: dBm reference impedance in ohms
    // locked: "LIVE" (white on blue), "DEAD" (white on red), or "NOT STORED: N waiting" (white on
    // orange)
    QLineEdit* txtConn = nullptr;

    QSpinBox* UpDown1 = nullptr; // steps txtLimMax
    QSpinBox* UpDown2 = nullptr; // steps txtLimMin
    QSpinBox* UpDown3 = nullptr; // index 0..20 into iRefOhm

    // The captioned panels, left to right.
    QGroupBox* pnlFunction = nullptr; // "Function:"
    QGroupBox* pnlRange = nullptr;    // "Range:"
    QGroupBox* pnlMath = nullptr;     // "Math:"
    QGroupBox* pnlRel = nullptr;      // "Rel:"
    QGroupBox* pnlLimit = nullptr;    // "LimH:       L:"
    QGroupBox* pnlRefOhm = nullptr;   // "dBm ref        ohm:"
    QGroupBox* pnlConn = nullptr;     // "Conn:"
    QFrame* Frame1 = nullptr;         // holds the panels; takes the window's width

    // dBm reference impedances in ohms; entries 0..20 are filled, the rest hold 0.
    std::array<std::int16_t, 101> iRefOhm{};

    // The relative and limit-compare modes as the Rel and Comp keys last set them; the Math panel's
    // caption shows them after "Math:" ("Math: REL COMP"), and modes() gives them alone.
    bool relOn() const { return relOn_; }
    bool compOn() const { return compOn_; }
    void setModes(bool relOn, bool compOn);
    QString modes() const;

    // Writes "LIVE" on blue or "DEAD" on red. Writing txtConn's text directly gives the same colours.
    void showConnection(bool live);
    // The storing state of the sample table: while `problem` is not empty a live link shows
    // "NOT STORED: N waiting" with the problem (and `note`: what was dropped) as txtConn's tool
    // tip; empty gives "LIVE" back. `note` is the tool tip afterwards ("Stored again ...").
    void showStoring(const QString& problem, const QString& note = QString(), qint64 waiting = 0);
    // "MQTT: not connected" beside Conn: while publishing is on and the broker is away (why: the
    // tool tip); hidden otherwise.
    void showMqtt(bool notConnected, const QString& why = QString());
    QLabel* lblMqtt = nullptr;

    // ---- change handlers (run by the fields' signals; public so a caller may run one) ----
    void txtFunction_Change();
    void txtRange2_Change();
    void txtUnit_Change();
    void txtLimMax_GotFocus();
    void txtLimMax_Enter();
    void txtLimMin_GotFocus();
    void txtLimMin_Enter();
    void txtRel_Change();
    void UpDown1_Change();
    void UpDown2_Change();
    void UpDown3_Change();
    void txtRefOhm_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void applyConnColour();
    double rangeTop() const;
    // Where limits and the relative reference may lie for the range and function shown.
    PanelLogic::LimitBounds limitBounds() const;
    void applyLimitBounds();

    AppContext& ctx_;
    std::unique_ptr<PanelLinks> links_;
    bool relOn_ = false;
    bool compOn_ = false;
    qint64 waiting_ = 0;   // samples waiting to be stored
    QString storeProblem_; // why samples are not being stored; empty while they are
    QString storeNote_;    // how samples are stored, or why not
    // The Conn: field's tool tip: why a dead link is dead and what to do, and how samples are stored.
    void showConnTip();
};
