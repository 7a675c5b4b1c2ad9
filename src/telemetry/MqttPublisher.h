#pragma once

#include "telemetry/MqttConfig.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

// The bench's link to an MQTT broker. It lives on a thread of its own (MqttChannel makes it and
// hands it every call as a queued value), so a broker that is slow or away never holds up a tick
// or a window. It drives libmosquitto from that thread's event loop: the socket's readiness, a
// one-second timer for the keep-alive, a new client for each connection (so nothing of a broken
// one is resent behind our back). Readings wait in a bounded queue while the broker is away and
// go out oldest first when it is back; a reading leaves the queue only when the broker has
// acknowledged it (QoS 1).
class MqttPublisher : public QObject {
    Q_OBJECT

public:
    // A day of readings at one a second.
    static constexpr std::size_t defaultCapacity = 86400;

    explicit MqttPublisher(QObject* parent = nullptr);
    ~MqttPublisher() override;

    // Everything below runs on the publisher's thread.
    void start(const MqttConfig& config, const QString& station);
    void publishReading(qint64 seqNo, const QByteArray& json);
    void publishAlarm(const QByteArray& json);
    // Retained: "LIVE", "DEAD", "STOPPED". Sent now when connected, else when the link is up.
    void setStatus(const QString& status);
    void setMeter(const QByteArray& json);
    // Sends what waits (for up to waitMs), then disconnects cleanly: the will is not sent.
    void stop(int waitMs);
    void setCapacity(std::size_t readings) { capacity_ = readings; }

    QString prefix() const { return prefix_; }

Q_SIGNALS:
    // The link came up (true) or went down; why: what went wrong, for the user; empty when up.
    void connectionChanged(bool connected, const QString& why);
    // A reading reached the broker (its acknowledgement came).
    void delivered(qint64 seqNo);
    // Readings that waited longer than the queue holds were dropped (a running count).
    void dropped(qint64 total);

private:
    struct Entry {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
        qint64 seqNo = -1; // a reading's; -1 for the rest
        int mid = 0;       // the message id while the broker has not acknowledged it
    };

    void connectNow();
    void lost(const QString& why);
    void teardown();
    void scheduleReconnect(int ms);
    void pump();
    void syncWrite();
    void enqueue(Entry entry);
    void sendRetained();
    int sendNow(Entry& entry);
    void tellDown(const QString& why);

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);

    MqttConfig config_;
    QString station_;
    QString prefix_;
    mosquitto* mosq_ = nullptr;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QTimer* misc_ = nullptr;
    QTimer* reconnect_ = nullptr;
    QTimer* connectTimeout_ = nullptr;
    std::deque<Entry> queue_;    // not yet handed to the broker, oldest first
    std::deque<Entry> inflight_; // handed, not yet acknowledged, in order sent
    std::size_t capacity_ = defaultCapacity;
    std::size_t readingsQueued_ = 0;
    qint64 dropped_ = 0;
    QString status_;
    QByteArray meter_;
    bool connected_ = false;
    bool stopping_ = false;
    bool started_ = false;
    QString lastWhy_; // the trouble told; empty while up (and before the first try)
    int backoffMs_ = 1000;
};
