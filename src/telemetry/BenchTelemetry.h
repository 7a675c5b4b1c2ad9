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
// and the alarms. It is handed the outcome of each reading where it is stored, the link's state,
// the run's and the panel's. Its calls may come from any thread (the one that stores, the
// window's): each is carried over as a value to the thread it lives on.
class BenchTelemetry : public QObject {
    Q_OBJECT

public:
    BenchTelemetry(const MqttConfig& mqtt, const AlarmConfig& alarms, const QString& station,
                   QObject* parent = nullptr);
    ~BenchTelemetry() override;

    // Where raised and cleared alarms are written (the execution log).
    void setLog(std::function<void(const QString&)> log);
    void setDesktop(std::unique_ptr<DesktopNotifier> notifier);

    // The outcome of one reading at the store, with the limits it was classified by.
    void stored(const SampleRecorder::Outcome& outcome, const SampleConditions& conditions);
    void link(bool live);
    void running(bool on);
    // The meter as the panel shows it (retained on <prefix>/meter, and the readings' function and
    // range).
    void meter(const TelemetryMessages::MeterFacts& panel);

    bool mqttOn() const { return channel_ != nullptr; }
    bool mqttConnected() const { return channel_ && channel_->connected(); }
    MqttChannel* channel() const { return channel_.get(); }

Q_SIGNALS:
    // The MQTT link came up or went down (why: for the status bar's tool tip).
    void mqttChanged(bool connected, const QString& why);
    void problem(const QString& message);

private:
    void sendStatus();
    // Runs f on this object's thread: now when called there, else queued.
    template <class F> bool elsewhere(F&& f);

    std::unique_ptr<MqttChannel> channel_;
    std::unique_ptr<AlarmWatch> alarms_;
    bool live_ = true;
    bool running_ = false;
    TelemetryMessages::MeterFacts panel_;
};
