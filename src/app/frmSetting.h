#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

struct AppContext;
class MqttSettingsBox;
class RecordsSettingsBox;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// The settings dialog "Setting": connection, sampling interval and run time, report header and
// logo, snapshot folder, the transmit-log option; beyond those, the serial port table and the
// GPIB interface of QTV-5170.ini. An opening while it is open only brings it to the front with its
// edits kept; once closed, the next opening makes it anew from the stored record. "OK" (or Return)
// stores and asks to be closed; "Cancel" (or Esc, Ctrl+F4) asks to be closed without storing.
class frmSetting : public QWidget {
    Q_OBJECT

public:
    explicit frmSetting(AppContext& ctx, QWidget* parent = nullptr);
    ~frmSetting() override;

    // The pages the groups are on: "Connection", "GPIB interface", "Recording", "Records", "MQTT".
    QTabWidget* tabs = nullptr;

    // ---- "Common" ----
    QGroupBox* fraCommon = nullptr;
    QRadioButton* Option1 = nullptr; // RS-232
    QComboBox* cboComPort = nullptr;
    QComboBox* cboBuadRate = nullptr;
    QRadioButton* Option2 = nullptr; // GPIB
    QLineEdit* txtGPIBAddr = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QPushButton* cmdTestConnect = nullptr;
    // The port table ("Serial ports"): device of serial port numbers 1 to 4, offering the ports the system
    // finds.
    QGroupBox* fraPorts = nullptr;
    std::array<QComboBox*, 4> cboPortDevice{};
    // The GPIB interface ("GPIB interface") and its board, serial device, or host and port.
    QGroupBox* fraGpib = nullptr;
    QComboBox* cboGpibInterface = nullptr;
    QSpinBox* spnGpibBoard = nullptr;
    QComboBox* cboGpibDevice = nullptr;
    QLineEdit* txtGpibHost = nullptr;
    QSpinBox* spnGpibPort = nullptr;

    // ---- "Sample Rate and Recording " ----
    QComboBox* cboInterval = nullptr;
    QComboBox* cboTime = nullptr;

    // ---- "Report Message" ----
    QLineEdit* txtHeader = nullptr;
    QLabel* imgLOGO = nullptr;
    QPushButton* cmdLoadLogo = nullptr;
    QLineEdit* txtFName = nullptr;

    // ---- "Shutter Directory" ----
    QLineEdit* txtShutterDir = nullptr;
    QPushButton* Command1 = nullptr;

    // ---- "Records": where trace records are kept ([Records] of QTV-5170.ini) ----
    RecordsSettingsBox* fraRecords = nullptr;
    MqttSettingsBox* fraMqtt = nullptr; // [MQTT]; applies at the next start

    QCheckBox* chkTransmit = nullptr;
    QPushButton* cmdDefault = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* cmdCancel = nullptr;

    // ---- "Display Color" (never shown): the seven colours, blue * 65536 + green * 256 + red ----
    QGroupBox* fraColor = nullptr;
    std::array<QLineEdit*, 7> txtColor{};
    std::int32_t color(int index) const { return colors_.at(std::size_t(index)); }
    void setColor(int index, std::int32_t bgr);

    // Leaving the boxes.
    void cboInterval_Validate();
    void cboTime_Validate();

    void OKButton_Click();
    void cmdCancel_Click();
    void cmdDefault_Click();
    void cmdTestConnect_Click();
    void cmdLoadLogo_Click();
    void Command1_Click();
    void chkTransmit_Click();
    void UpDown1_Change();
    // Marks an address text that is no primary address (0 to 30), a stored one included.
    void showAddressValidity();

    // The texts the validations produce.
    static QString validInterval(const QString& text);
    static QString validRunTime(const QString& text);

Q_SIGNALS:
    // "OK" or "Cancel" is done: the frame closes and discards the dialog.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    // Return that no control took: the focused key, or "OK"; Esc and Ctrl+F4: "Cancel".
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void Form_Load();
    void showLogo(const QString& path);
    void updateGpibFields();

    AppContext& ctx_;
    std::array<std::int32_t, 7> colors_{};
    bool testInFlight_ = false; // a Connect Test waits for the meter
};
