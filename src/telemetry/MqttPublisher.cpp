/*
 * Runs one MQTT connection at a time from the Qt event loop. connectNow builds a fresh client;
 * socket notifiers and a timer then feed libmosquitto, whose callbacks come back as onConnect,
 * onPublish and onDisconnect. Messages move from queue_ to inflight_ in pump and leave on
 * acknowledgement; teardown puts unacknowledged ones back in front. Failures end in tellDown and
 * scheduleReconnect, so a retry is pending until stop sets stopping_. start must come first, on
 * the thread that runs the event loop.
 */
#include "telemetry/MqttPublisher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <cstring>
#include <mosquitto.h>
#include <mutex>

namespace {

// Messages handed to the broker before its acknowledgements must come back (libmosquitto's
// own default for MQTT 3.1.1).
constexpr std::size_t maxInflight = 20;
// A broker that is away is tried again soon; settings that were refused (a password, a CA file)
// are tried again seldom: they change only when a person changes them.
constexpr int maxBackoffMs = 8000;
// Wait before a retry when the CA file, the password file or the login is at fault.
constexpr int settingsRetryMs = 30000;
// Used twice for each attempt: as the bound on the TCP probe, then again as the wait for the
// broker's answer to the login.
constexpr int connectWaitMs = 5000;

// mosquitto_lib_init is process-wide, so the once_flag keeps it to a single run however many
// publishers are made.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// MOSQ_ERR_ERRNO only says that errno holds the cause, so this has to run before another call can
// overwrite errno.
QString reasonOf(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttPublisher::MqttPublisher(QObject* parent)
    : QObject(parent)
{
    initLibrary();
}

MqttPublisher::~MqttPublisher()
{
    teardown();
}

// Call it once for each object, on the publisher's thread: the timers made here fire on the thread
// that creates them, and a second call would make a second set.
void MqttPublisher::start(const MqttConfig& config, const QString& station)
{
    config_ = config;
    station_ = station;
    prefix_ = config.prefix(station);
    started_ = true;
    misc_ = new QTimer(this);
    misc_->setInterval(1000);
    connect(misc_, &QTimer::timeout, this, [this] {
        if (!mosq_)
            return;
        // Sends keep-alive pings and notices when their answers stop coming. A ping may be left
        // waiting to go out, hence the syncWrite after it.
        const int rc = mosquitto_loop_misc(mosq_);
        if (rc != MOSQ_ERR_SUCCESS)
            lost(reasonOf(rc));
        else
            syncWrite();
    });
    reconnect_ = new QTimer(this);
    reconnect_->setSingleShot(true);
    connect(reconnect_, &QTimer::timeout, this, &MqttPublisher::connectNow);
    connectTimeout_ = new QTimer(this);
    connectTimeout_->setSingleShot(true);
    connect(connectTimeout_, &QTimer::timeout, this, [this] {
        if (!connected_)
            lost(QStringLiteral("no answer from the broker"));
    });
    connectNow();
}

// lastWhy_ doubles as the flag that this outage has been told; onConnect empties it, so the next
// outage is told again.
void MqttPublisher::tellDown(const QString& why)
{
    connected_ = false;
    // One message per time the link is down: the first reason. A broker that stays away, or
    // fails in another way at the next retry, is not told again until it was back.
    if (lastWhy_.isEmpty()) {
        lastWhy_ = why;
        Q_EMIT connectionChanged(false, why);
    }
}

// Each step that fails tells the reason, plans the next try and returns, leaving no client behind.
// The probe blocks this thread for up to 5 s, so calls queued to it, stop included, wait behind
// it.
void MqttPublisher::connectNow()
{
    if (stopping_)
        return;
    teardown();
    // With TLS on, an empty or unreadable CA path ends the attempt here, before a socket is
    // opened.
    if (config_.tls && !QFileInfo(config_.caFile).isReadable()) {
        tellDown(QStringLiteral("the TLS CA file %1 is missing or unreadable")
                     .arg(QDir::toNativeSeparators(config_.caFile)));
        scheduleReconnect(settingsRetryMs);
        return;
    }
    QString password;
    QString why;
    if (!config_.user.isEmpty() && !config_.passwordFile.isEmpty() &&
        !config_.readPassword(&password, &why)) {
        tellDown(why);
        scheduleReconnect(settingsRetryMs);
        return;
    }
    // libmosquitto's connect waits for TCP without a bound; an unreachable host would hold this
    // thread for minutes (and the program's end with it). A bounded probe first.
    {
        QTcpSocket probe;
        probe.connectToHost(config_.host, quint16(config_.port));
        if (!probe.waitForConnected(connectWaitMs)) {
            tellDown(
                QStringLiteral("%1 cannot be reached: %2").arg(config_.brokerName(), probe.errorString()));
            scheduleReconnect(backoffMs_);
            // From 1000 ms the waits run 1, 2, 4, 8, 8 s and so on; an accepted connection sets
            // them back to 1 s.
            backoffMs_ = std::min(backoffMs_ * 2, maxBackoffMs);
            return;
        }
        // The probe only shows that the port answers; libmosquitto opens its own connection, so
        // this one is dropped at once.
        probe.abort();
    }

    // The true asks for a clean session: the broker keeps nothing from earlier connections, and
    // resending rests on inflight_ alone. The last argument is the pointer that the static
    // callbacks receive as self.
    mosq_ = mosquitto_new(config_.clientIdFor(station_).toUtf8().constData(), true, this);
    if (!mosq_) {
        tellDown(QStringLiteral("the MQTT client cannot be made: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
        scheduleReconnect(settingsRetryMs);
        return;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::onPublish);
    // The will and the login travel in the CONNECT packet and TLS wraps it, so all three must be
    // set before mosquitto_connect. The 7 is the length of "OFFLINE"; it is retained on the same
    // topic as the status, so it replaces the last status when the link dies.
    const QByteArray statusTopic = (prefix_ + QStringLiteral("/status")).toUtf8();
    mosquitto_will_set(mosq_, statusTopic.constData(), 7, "OFFLINE", 1, true);
    if (!config_.user.isEmpty())
        mosquitto_username_pw_set(mosq_, config_.user.toUtf8().constData(),
                                  config_.passwordFile.isEmpty() ? nullptr : password.toUtf8().constData());
    if (config_.tls) {
        const int rc = mosquitto_tls_set(mosq_, QFile::encodeName(config_.caFile).constData(), nullptr,
                                         nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            teardown();
            tellDown(QStringLiteral("TLS cannot be set up with %1: %2").arg(config_.caFile, reasonOf(rc)));
            scheduleReconnect(settingsRetryMs);
            return;
        }
    }
    // Success means only that the socket is open and CONNECT is on its way. The link counts as up
    // when onConnect runs with code 0; until then connectTimeout_ is watching.
    const int rc =
        mosquitto_connect(mosq_, config_.host.toUtf8().constData(), config_.port, config_.keepAliveSec);
    if (rc != MOSQ_ERR_SUCCESS) {
        // Taken before teardown, since the reason may rest on errno and destroying the client can
        // change it.
        const QString reason = reasonOf(rc);
        teardown();
        tellDown(QStringLiteral("%1 cannot be reached: %2").arg(config_.brokerName(), reason));
        scheduleReconnect(backoffMs_);
        backoffMs_ = std::min(backoffMs_ * 2, maxBackoffMs);
        return;
    }
    const int fd = mosquitto_socket(mosq_);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (!mosq_)
            return;
        // The callbacks run inside this call. They may call lost(), which is why lost() must not
        // destroy the client on the spot.
        const int r = mosquitto_loop_read(mosq_, 1);
        if (r != MOSQ_ERR_SUCCESS)
            lost(r == MOSQ_ERR_CONN_LOST ? QStringLiteral("the broker closed the connection") : reasonOf(r));
        else
            syncWrite();
    });
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (!mosq_)
            return;
        const int r = mosquitto_loop_write(mosq_, 1);
        if (r != MOSQ_ERR_SUCCESS)
            lost(reasonOf(r));
        else
            syncWrite();
    });
    syncWrite();
    misc_->start();
    connectTimeout_->start(connectWaitMs);
}

// An idle socket is nearly always writable, so a write notifier left on would fire without pause.
// It is on only while libmosquitto has bytes to send; call this after whatever may have queued
// some. During stop there is no notifier and it does nothing.
void MqttPublisher::syncWrite()
{
    if (writeNotifier_)
        writeNotifier_->setEnabled(mosq_ && mosquitto_want_write(mosq_));
}

// One break can bring several calls, for instance from onDisconnect and then from the failed loop
// call around it. The first deferred lambda to run tears down and tells its reason; the later ones
// find mosq_ null and do nothing.
void MqttPublisher::lost(const QString& why)
{
    if (!mosq_)
        return;
    // Not inside libmosquitto's own call: the client is destroyed from the event loop.
    QTimer::singleShot(0, this, [this, why] {
        if (!mosq_)
            return;
        teardown();
        tellDown(why);
        scheduleReconnect(backoffMs_);
        backoffMs_ = std::min(backoffMs_ * 2, maxBackoffMs);
    });
    // A broken socket stays readable and would keep firing until the deferred part has run.
    if (readNotifier_)
        readNotifier_->setEnabled(false);
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
}

// Usable in any state, also before start, when the timers are still null. The notifiers go first
// because destroying the client closes the socket they watch. It leaves connected_ alone; the
// callers see to that.
void MqttPublisher::teardown()
{
    readNotifier_.reset();
    writeNotifier_.reset();
    if (misc_)
        misc_->stop();
    if (connectTimeout_)
        connectTimeout_->stop();
    if (mosq_) {
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
    // What the broker never acknowledged goes again, in its order, before the rest.
    while (!inflight_.empty()) {
        // Taken from the back and put at the front, the order holds: in flight 1, 2, 3 with 4
        // waiting becomes 1, 2, 3, 4. readingsQueued_ counts both queues and stays as it is. A
        // reading whose acknowledgement was lost on the way is published a second time.
        Entry e = std::move(inflight_.back());
        inflight_.pop_back();
        e.mid = 0;
        queue_.push_front(std::move(e));
    }
}

void MqttPublisher::scheduleReconnect(int ms)
{
    if (!stopping_ && reconnect_)
        reconnect_->start(ms);
}

void MqttPublisher::onConnect(mosquitto*, void* self, int rc)
{
    auto* p = static_cast<MqttPublisher*>(self);
    if (rc != 0) {
        // A refusal (a wrong password, a client id refused) will not heal by retrying at once.
        const QString why =
            QStringLiteral("%1 refused the connection: %2")
                .arg(p->config_.brokerName(), QString::fromUtf8(mosquitto_connack_string(rc)));
        p->lost(why);
        // The deferred part of lost() runs after this line, so it waits 30 s, and then min(60000,
        // 8000) leaves 8 s as the wait for a later failure of another kind.
        p->backoffMs_ = settingsRetryMs;
        return;
    }
    p->connectTimeout_->stop();
    // Must be set before pump, which sends nothing while it is false. The retained messages go
    // ahead of the backlog, and the status replaces an "OFFLINE" left by the will.
    p->connected_ = true;
    p->backoffMs_ = 1000;
    p->lastWhy_.clear();
    Q_EMIT p->connectionChanged(true, QString());
    p->sendRetained();
    p->pump();
}

void MqttPublisher::onDisconnect(mosquitto*, void* self, int rc)
{
    auto* p = static_cast<MqttPublisher*>(self);
    // Code 0 is the answer to our own mosquitto_disconnect in stop and needs no reconnect.
    if (rc != 0)
        p->lost(QStringLiteral("the connection to %1 broke").arg(p->config_.brokerName()));
}

// Retained messages from sendRetained, setStatus and setMeter are not in inflight_, so their ids
// match no entry. An acknowledged entry frees a place, which pump fills.
void MqttPublisher::onPublish(mosquitto*, void* self, int mid)
{
    auto* p = static_cast<MqttPublisher*>(self);
    for (auto it = p->inflight_.begin(); it != p->inflight_.end(); ++it) {
        if (it->mid != mid)
            continue;
        const qint64 seq = it->seqNo;
        p->inflight_.erase(it);
        if (seq >= 0) {
            --p->readingsQueued_;
            Q_EMIT p->delivered(seq);
        }
        break;
    }
    p->pump();
}

void MqttPublisher::sendRetained()
{
    const auto send = [this](const QString& leaf, const QByteArray& payload) {
        // An empty retained payload would delete the topic's retained message on the broker, so a
        // status or meter not yet set is skipped.
        if (payload.isEmpty())
            return;
        const QByteArray topic = (prefix_ + leaf).toUtf8();
        mosquitto_publish(mosq_, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1,
                          true);
    };
    send(QStringLiteral("/meter"), meter_);
    send(QStringLiteral("/status"), status_.toUtf8());
    syncWrite();
}

// Real message ids start at 1, so -1 can mark an entry the client did not take.
int MqttPublisher::sendNow(Entry& e)
{
    int mid = 0;
    const int rc = mosquitto_publish(mosq_, &mid, e.topic.constData(), int(e.payload.size()),
                                     e.payload.constData(), 1, e.retain);
    e.mid = rc == MOSQ_ERR_SUCCESS ? mid : -1;
    return rc;
}

// Moves entries to libmosquitto, oldest first, until 20 are unacknowledged. Acknowledgements are
// read only in a later loop call, so an entry is in inflight_ before its own can arrive.
void MqttPublisher::pump()
{
    while (connected_ && mosq_ && inflight_.size() < maxInflight && !queue_.empty()) {
        Entry e = std::move(queue_.front());
        queue_.pop_front();
        const int rc = sendNow(e);
        if (rc == MOSQ_ERR_INVAL || rc == MOSQ_ERR_PAYLOAD_SIZE || rc == MOSQ_ERR_MALFORMED_UTF8 ||
            rc == MOSQ_ERR_OVERSIZE_PACKET) {
            // It could never be sent; the link is not at fault, so the rest goes on.
            if (e.seqNo >= 0)
                --readingsQueued_;
            continue;
        }
        // An entry that was not taken is stored here as well, so that teardown returns it to the
        // head of the queue.
        inflight_.push_back(std::move(e));
        if (inflight_.back().mid < 0) {
            // The client would not take it: the link is going; it is sent again on the next one.
            lost(QStringLiteral("the connection to %1 broke").arg(config_.brokerName()));
            break;
        }
    }
    syncWrite();
}

void MqttPublisher::enqueue(Entry entry)
{
    if (entry.seqNo >= 0) {
        // The count includes readings in flight, but only waiting ones can be erased. Alarms are
        // passed over.
        if (readingsQueued_ >= capacity_) {
            // The oldest waiting reading gives way; it is in the database all the same.
            for (auto it = queue_.begin(); it != queue_.end(); ++it) {
                if (it->seqNo >= 0) {
                    queue_.erase(it);
                    --readingsQueued_;
                    Q_EMIT dropped(++dropped_);
                    break;
                }
            }
        }
        ++readingsQueued_;
    }
    queue_.push_back(std::move(entry));
    pump();
}

// seqNo must be 0 or more: a negative one marks an entry that is neither counted nor reported by
// delivered.
void MqttPublisher::publishReading(qint64 seqNo, const QByteArray& json)
{
    enqueue({(prefix_ + QStringLiteral("/reading")).toUtf8(), json, false, seqNo, 0});
}

// With -1 an alarm takes no place in the capacity and is not evicted to make room, yet it keeps
// its turn among the readings.
void MqttPublisher::publishAlarm(const QByteArray& json)
{
    enqueue({(prefix_ + QStringLiteral("/alarm")).toUtf8(), json, false, -1, 0});
}

// Only the latest status is kept. If the link breaks before this one arrives, sendRetained sends
// status_ again on the next connection, so the result of the publish is not needed.
void MqttPublisher::setStatus(const QString& status)
{
    if (status == status_)
        return;
    status_ = status;
    if (connected_ && mosq_) {
        const QByteArray topic = (prefix_ + QStringLiteral("/status")).toUtf8();
        const QByteArray payload = status.toUtf8();
        mosquitto_publish(mosq_, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1,
                          true);
        syncWrite();
    }
}

// Works as setStatus does: meter_ is kept for the next connection even when nothing can be sent
// now.
void MqttPublisher::setMeter(const QByteArray& json)
{
    if (json == meter_)
        return;
    meter_ = json;
    if (connected_ && mosq_) {
        const QByteArray topic = (prefix_ + QStringLiteral("/meter")).toUtf8();
        mosquitto_publish(mosq_, nullptr, topic.constData(), int(json.size()), json.constData(), 1, true);
        syncWrite();
    }
}

// Blocks for about waitMs and up to a second more. stopping_ is not set back, so the object cannot
// connect again afterwards. Without a link, whatever waits is discarded at once.
void MqttPublisher::stop(int waitMs)
{
    if (!started_)
        return;
    stopping_ = true;
    if (reconnect_)
        reconnect_->stop();
    if (connected_ && mosq_) {
        // mosquitto_loop waits on the socket itself, so the notifiers have to go. A lost() call
        // made in here only queues its work, which later finds mosq_ null.
        readNotifier_.reset();
        writeNotifier_.reset();
        const QDeadlineTimer deadline(waitMs);
        while (connected_ && mosq_ && (!queue_.empty() || !inflight_.empty()) && !deadline.hasExpired()) {
            if (mosquitto_loop(mosq_, 50, 1) != MOSQ_ERR_SUCCESS)
                break;
            pump();
        }
        if (connected_ && mosq_) {
            // A clean end: the broker drops the will, and the last status sent ("STOPPED") stays.
            const QDeadlineTimer last(1000);
            while (mosquitto_want_write(mosq_) && !last.hasExpired() &&
                   mosquitto_loop(mosq_, 20, 1) == MOSQ_ERR_SUCCESS) {
            }
            mosquitto_disconnect(mosq_);
            mosquitto_loop(mosq_, 20, 1);
        }
    }
    connected_ = false;
    // Moves unacknowledged entries back to queue_, which is then emptied; no delivered signal is
    // sent for them.
    teardown();
    queue_.clear();
}
