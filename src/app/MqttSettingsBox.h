#pragma once

#include "telemetry/MqttConfig.h"

#include <QGroupBox>

#include <memory>

struct AppContext;
class MqttChannel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The "MQTT" group of the settings dialog ([MQTT] of QTV-5170.ini) with a "Test" key that
// connects to the broker with what the boxes say. It has no password box: it takes the path of
// a file that holds the password, so the password is never shown, logged or kept in the ini.
class MqttSettingsBox : public QGroupBox {
    Q_OBJECT

public:
    explicit MqttSettingsBox(AppContext& ctx, QWidget* parent = nullptr);
    ~MqttSettingsBox() override;

    QCheckBox* chkMqttEnabled = nullptr;
    QLineEdit* txtMqttHost = nullptr;
    QSpinBox* spnMqttPort = nullptr;
    QCheckBox* chkMqttTls = nullptr;
    QLineEdit* txtMqttCaFile = nullptr;
    QLineEdit* txtMqttUser = nullptr;
    QLineEdit* txtMqttPasswordFile = nullptr;
    QLineEdit* txtMqttClientId = nullptr;
    QLineEdit* txtMqttPrefix = nullptr;
    QPushButton* cmdTestMqtt = nullptr; // "Test"
    QLabel* lblMqttTest = nullptr;      // what the last test found

    void load(const MqttConfig& config);
    MqttConfig config() const;

    // Connects in the background; the answer comes to lblMqttTest (the dialog never waits).
    void cmdTestMqtt_Click();

private:
    void updateFields();
    void testEnded(bool connected, const QString& why);

    AppContext& ctx_;
    MqttConfig loaded_;
    std::unique_ptr<MqttChannel> test_;
};
