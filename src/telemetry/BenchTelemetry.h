#pragma once

#include "records/data/SampleClassifier.h"
#include "records/data/SampleRecorder.h"
#include "telemetry/AlarmOutputs.h"
#include "telemetry/MqttChannel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// What the window program shows of a bench to the outside: the MQTT channel (when [MQTT] is on)
// and the alarms. It is handed the outcome of each reading where it is stored, the link's state
// and the run's; everything it passes on is a value.
class BenchTelemetry : public QObject {
    Q_OBJECT

public:
    BenchTelemetry(const MqttConfig& mqtt, const AlarmConfig& alarms, const QString& station,
                   QObject* parent = nullptr);
    ~BenchTelemetry() override;

    // Where raised and cleared alarms are written (the execution log).
    void setLog(std::function<void(const QString&)> log);
    void setDesktop(std::unique_ptr<DesktopNotifier> notifier);

    // The outcome of one reading at the store, with the limits it was classified by and the
    // panel's state as shown.
    void stored(const SampleRecorder::Outcome& outcome, const SampleConditions& conditions,
                const TelemetryMessages::MeterFacts& panel);
    void link(bool live);
    void running(bool on);

    bool mqttOn() const { return channel_ != nullptr; }
    bool mqttConnected() const { return channel_ && channel_->connected(); }
    MqttChannel* channel() const { return channel_.get(); }

Q_SIGNALS:
    // The MQTT link came up or went down (why: for the status bar's tool tip).
    void mqttChanged(bool connected, const QString& why);
    void problem(const QString& message);

private:
    void sendStatus();

    std::unique_ptr<MqttChannel> channel_;
    std::unique_ptr<AlarmWatch> alarms_;
    bool live_ = true;
    bool running_ = false;
};
