#pragma once

#include "telemetry/MqttConfig.h"
#include "telemetry/TelemetryMessages.h"

#include <QObject>
#include <QString>
#include <QThread>

struct StoredSample;
class MqttPublisher;

// The side of the MQTT link its owner (the meter's thread, the logger) talks to: each call hands
// a value to the publisher on its own thread and returns at once; what the link does comes back
// as signals in the owner's thread.
class MqttChannel : public QObject {
    Q_OBJECT

public:
    explicit MqttChannel(QObject* parent = nullptr);
    ~MqttChannel() override; // sends what waits, for up to two seconds, and disconnects

    void start(const MqttConfig& config, const QString& station);
    bool started() const { return publisher_ != nullptr; }
    bool connected() const { return connected_; }
    // The last trouble told, for a status line; empty while connected.
    const QString& problem() const { return problem_; }
    QString prefix() const { return prefix_; }

    void reading(const StoredSample& sample, const QString& function, const QString& range);
    void status(const QString& liveDeadStopped);
    void meter(const TelemetryMessages::MeterFacts& facts);
    void alarm(const QByteArray& json);
    // Sends what waits (up to waitMs) and ends the link; the destructor does it when not called.
    void stop(int waitMs = 2000);

Q_SIGNALS:
    void connectionChanged(bool connected, const QString& why);
    void delivered(qint64 seqNo);
    void dropped(qint64 total);

private:
    QThread thread_;
    MqttPublisher* publisher_ = nullptr; // lives on thread_, deleted there
    QString prefix_;
    QString problem_;
    bool connected_ = false;
    TelemetryMessages::MeterFacts meter_;
};
