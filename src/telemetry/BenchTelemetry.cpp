/*
 * Feeds what happens on a bench to two receivers, the MQTT channel and the alarm rules. Calls
 * first move to this object's thread through elsewhere(), so live_, running_ and panel_ need no
 * lock. What meter() last stored in panel_ supplies function and range for later readings, and
 * running_ with live_ gives the published status.
 */
#include "telemetry/BenchTelemetry.h"

#include "common/Overload.h"
#include "common/TimeText.h"

#include <QThread>

// True means that f was queued and the caller must return. f calls the same method again on the
// right thread, where this returns false and the work is done. f must hold copies, as the caller's
// arguments may be gone by then.
template <class F> bool BenchTelemetry::elsewhere(F&& f)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    return true;
}

BenchTelemetry::BenchTelemetry(const MqttConfig& mqtt, const AlarmConfig& alarms, const QString& station,
                               QObject* parent)
    : QObject(parent)
{
    if (mqtt.active()) {
        channel_ = std::make_unique<MqttChannel>();
        connect(channel_.get(), &MqttChannel::connectionChanged, this, &BenchTelemetry::mqttChanged);
        channel_->start(mqtt, station);
        sendStatus();
    }
    alarms_ = std::make_unique<AlarmWatch>(alarms, station);
    alarms_->setMqtt(channel_.get());
    connect(alarms_.get(), &AlarmWatch::problem, this, &BenchTelemetry::problem);
}

BenchTelemetry::~BenchTelemetry()
{
    // The alarms go first because they hold a plain pointer to the channel. STOPPED is queued
    // before stop(), so the publisher handles it before it ends.
    alarms_.reset();
    if (channel_) {
        channel_->status(QStringLiteral("STOPPED"));
        channel_->stop();
    }
}

void BenchTelemetry::setLog(std::function<void(const QString&)> log)
{
    alarms_->setLog(std::move(log));
}

void BenchTelemetry::setDesktop(std::unique_ptr<DesktopNotifier> notifier)
{
    alarms_->setDesktop(std::move(notifier));
}

void BenchTelemetry::stored(const SampleRecorder::Outcome& outcome, const SampleConditions& conditions)
{
    if (elsewhere([this, outcome, conditions] { stored(outcome, conditions); }))
        return;
    using Status = SampleRecorder::Outcome::Status;
    if (outcome.status == Status::Skipped)
        return;
    // Comes before the return below, so that a failure raises the alarm and the next stored
    // reading clears it.
    alarms_->storing(outcome.status == Status::Failed, outcome.error.text());
    if (outcome.status != Status::Stored)
        return;
    const StoredSample& s = outcome.sample;
    if (channel_) {
        channel_->reading(s, panel_.function, panel_.range);
    }
    // Splits at the first space: "5.2 V" gives the number "5.2" and the unit "V".
    const QString number = s.primary.section(QLatin1Char(' '), 0, 0);
    alarms_->reading(Overload::readingValue(QStringView(number)), number,
                     s.primary.section(QLatin1Char(' '), 1), s.seqNo, TimeText::parseDateTime(s.recTime),
                     conditions.limMax, conditions.limMin);
}

void BenchTelemetry::meter(const TelemetryMessages::MeterFacts& panel)
{
    if (elsewhere([this, panel] { meter(panel); }))
        return;
    panel_ = panel;
    if (channel_)
        channel_->meter(panel);
}

void BenchTelemetry::link(bool live)
{
    if (elsewhere([this, live] { link(live); }))
        return;
    live_ = live;
    // DEAD counts only while a run waits on the meter.
    if (running_)
        alarms_->link(live);
    sendStatus();
}

void BenchTelemetry::running(bool on)
{
    if (elsewhere([this, on] { running(on); }))
        return;
    running_ = on;
    // A stopped run counts as live, the state that ends a DEAD episode. A starting run passes on
    // the last known state, which link() kept from the alarms while nothing ran.
    alarms_->link(on ? live_ : true);
    sendStatus();
}

void BenchTelemetry::sendStatus()
{
    if (channel_)
        channel_->status(!running_ ? QStringLiteral("STOPPED")
                         : live_   ? QStringLiteral("LIVE")
                                   : QStringLiteral("DEAD"));
}
