/*
 * Hands values to an MqttPublisher that lives on a worker thread and brings its signals back to
 * the owner's thread. Calls are queued and so run in the order made; before start() and after
 * stop() they do nothing.
 */
#include "telemetry/MqttChannel.h"

#include "records/data/TraceStore.h"
#include "telemetry/MqttPublisher.h"

MqttChannel::MqttChannel(QObject* parent)
    : QObject(parent)
{
    thread_.setObjectName(QStringLiteral("mqtt"));
}

MqttChannel::~MqttChannel()
{
    stop();
}

void MqttChannel::start(const MqttConfig& config, const QString& station)
{
    if (publisher_)
        return;
    prefix_ = config.prefix(station);
    publisher_ = new MqttPublisher;
    publisher_->moveToThread(&thread_);
    // The publisher belongs to the worker thread, so it is deleted there as that thread finishes.
    connect(&thread_, &QThread::finished, publisher_, &QObject::deleteLater);
    // With this as context the lambda runs in the channel's thread, so connected_ and problem_
    // need no lock. Both are set before the signal, so its receivers read the new state.
    connect(publisher_, &MqttPublisher::connectionChanged, this, [this](bool up, const QString& why) {
        connected_ = up;
        problem_ = why;
        Q_EMIT connectionChanged(up, why);
    });
    connect(publisher_, &MqttPublisher::delivered, this, &MqttChannel::delivered);
    connect(publisher_, &MqttPublisher::dropped, this, &MqttChannel::dropped);
    thread_.start();
    MqttPublisher* p = publisher_;
    QMetaObject::invokeMethod(
        p, [p, config, station] { p->start(config, station); }, Qt::QueuedConnection);
}

void MqttChannel::reading(const StoredSample& sample, const QString& function, const QString& range)
{
    if (!publisher_)
        return;
    MqttPublisher* p = publisher_;
    // A copy of the sample's values goes over; its JSON is made on the publisher's thread, off the
    // tick's own time.
    QMetaObject::invokeMethod(
        p,
        [p, sample, function, range] {
            p->publishReading(sample.seqNo, TelemetryMessages::reading(sample, function, range));
        },
        Qt::QueuedConnection);
}

void MqttChannel::status(const QString& text)
{
    if (!publisher_)
        return;
    MqttPublisher* p = publisher_;
    QMetaObject::invokeMethod(
        p, [p, text] { p->setStatus(text); }, Qt::QueuedConnection);
}

void MqttChannel::meter(const TelemetryMessages::MeterFacts& facts)
{
    // Unchanged facts are not sent again. Facts given before start() are not remembered, so they
    // still go out when given afterwards.
    if (!publisher_ || facts == meter_)
        return;
    meter_ = facts;
    MqttPublisher* p = publisher_;
    const QByteArray json = TelemetryMessages::meter(facts);
    QMetaObject::invokeMethod(
        p, [p, json] { p->setMeter(json); }, Qt::QueuedConnection);
}

void MqttChannel::alarm(const QByteArray& json)
{
    if (!publisher_)
        return;
    MqttPublisher* p = publisher_;
    QMetaObject::invokeMethod(
        p, [p, json] { p->publishAlarm(json); }, Qt::QueuedConnection);
}

void MqttChannel::stop(int waitMs)
{
    if (!publisher_)
        return;
    // Blocks until the publisher's stop() has returned, with calls queued earlier handled first.
    // Calling this from the worker thread itself would deadlock. Only then may the thread quit,
    // and wait() must see it end before thread_ is destroyed.
    MqttPublisher* p = publisher_;
    QMetaObject::invokeMethod(
        p, [p, waitMs] { p->stop(waitMs); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    publisher_ = nullptr;
    connected_ = false;
}
