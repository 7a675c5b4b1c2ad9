/*
 * Carries alarm events to the outside: a log line, a user command, a desktop notification, an MQTT
 * message and a Qt signal. Readings, link changes and storage results enter through AlarmWatch,
 * which passes them to its monitor and sends whatever events come back through dispatch. The
 * commands and the notification run asynchronously, so their failures arrive later as signals and
 * are passed on as problem. At shutdown finish stops the link timer and gives running commands a
 * limited time to end.
 */
#include "telemetry/AlarmOutputs.h"

#include "telemetry/MqttChannel.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace {

// Marks a command as ended at its time-out (its failure says so) and kills it.
constexpr const char* timedOutProperty = "timedOut";
void endAtTimeOut(QProcess* process)
{
    // The mark has to be set before the process ends, because the finished handler reads it to
    // tell this kill from a crash.
    process->setProperty(timedOutProperty, true);
    process->kill();
}

} // namespace

AlarmCommand::AlarmCommand(QString commandLine, int timeoutSec, QObject* parent)
    : QObject(parent)
    , commandLine_(std::move(commandLine))
    , timeoutSec_(timeoutSec)
{
}

// Starts a process of its own for each event, so several commands can run side by side. The
// command line is split into words without a shell: pipes, redirections and variables in it are
// not interpreted, and the event's details reach the program through its environment.
void AlarmCommand::run(const AlarmEvent& event, const QString& station)
{
    QStringList words = QProcess::splitCommand(commandLine_);
    if (words.isEmpty())
        return;
    const QString program = words.takeFirst();
    auto* process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(words);
    process->setProcessEnvironment(event.environment(station));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // As a child of the process, the timer goes away with it and cannot fire for a deleted
    // command.
    auto* timeout = new QTimer(process);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, process, [process] { endAtTimeOut(process); });
    ++running_;
    // Shared by the copies of the lambda below, so that the count drops and the process is
    // released only once, whichever handler comes first.
    auto done = std::make_shared<bool>(false);
    auto end = [this, process, done] {
        if (*done)
            return;
        *done = true;
        --running_;
        // Deleted later because this runs inside one of the process's own signals.
        process->deleteLater();
    };
    connect(process, &QProcess::errorOccurred, this, [this, process, program, end](QProcess::ProcessError e) {
        // A program that cannot start sends no finished signal, so it is closed here. Other
        // errors, such as the crash reported after a kill, are left to the finished handler, which
        // would otherwise report them twice.
        if (e == QProcess::FailedToStart) {
            Q_EMIT failed(QStringLiteral("the alarm command %1 could not be started: %2")
                              .arg(program, process->errorString()));
            end();
        }
    });
    connect(
        process, &QProcess::finished, this,
        [this, process, program, end, this_timeout = timeoutSec_](int code, QProcess::ExitStatus status) {
            // Tested first, since a killed process also counts as not having exited normally and
            // would be reported as a crash.
            if (process->property(timedOutProperty).toBool())
                Q_EMIT failed(QStringLiteral("the alarm command %1 was ended after its time-out of %2 s")
                                  .arg(program)
                                  .arg(this_timeout));
            else if (status != QProcess::NormalExit)
                Q_EMIT failed(QStringLiteral("the alarm command %1 crashed").arg(program));
            else if (code != 0)
                Q_EMIT failed(
                    QStringLiteral("the alarm command %1 failed with exit code %2").arg(program).arg(code));
            end();
        });
    timeout->start(timeoutSec_ * 1000);
    process->start(QIODevice::NotOpen);
}

void AlarmCommand::waitIdle(int ms)
{
    // Waits on the commands themselves, not in the event loop: a command still running when ms
    // have passed, or its own time-out, is ended as its timer would end it.
    const QDeadlineTimer deadline(ms);
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        // A command that has ended stays a child until its deferred deletion runs, so it can still
        // turn up here.
        if (process->state() == QProcess::NotRunning)
            continue;
        auto* timeout = process->findChild<QTimer*>();
        // The deadline is shared by all commands, not granted to each. With 3000 ms left and a
        // command whose own timer has 1200 ms to go, the wait is 1200 ms; once the deadline is
        // used up, the remaining commands get no further grace.
        const int left = timeout != nullptr && timeout->isActive()
                             ? std::min(timeout->remainingTime(), int(deadline.remainingTime()))
                             : int(deadline.remainingTime());
        if (!process->waitForFinished(std::max(0, left))) {
            endAtTimeOut(process);
            // A short wait after the kill lets the process be collected and its failure be
            // reported before this method returns.
            process->waitForFinished(1000);
        }
    }
}

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
}

void DesktopNotifier::notify(const AlarmEvent& event, const QString& station)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // A raised alarm stays until the person has seen it; a clearing is a passing note.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(event.raised ? 2 : 1)));
    // The argument types form the signature of Notify, hence the explicit uint, int and byte
    // values. An id of 0 replaces no earlier notification; an expiry of 0 means never, and -1
    // leaves it to the desktop.
    call << QStringLiteral("QTV-5170") << uint(0) << QStringLiteral("dialog-warning")
         << QStringLiteral("%1: %2").arg(station,
                                         event.raised ? QStringLiteral("alarm") : QStringLiteral("cleared"))
         << event.text() << QStringList() << hints << int(event.raised ? 0 : -1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // Only the first of a run of failures is reported, and a success arms the report again:
        // two errors, a success and another error give two messages.
        if (reply.isError() && !told_) {
            told_ = true;
            Q_EMIT failed(QStringLiteral("no desktop notification: %1").arg(reply.error().message()));
        } else if (!reply.isError()) {
            told_ = false;
        }
        w->deleteLater();
    });
}

AlarmWatch::AlarmWatch(AlarmConfig config, QString station, QObject* parent)
    : QObject(parent)
    , monitor_(std::move(config))
    , station_(std::move(station))
{
    clock_.start();
    if (!monitor_.config().command.isEmpty()) {
        command_ = new AlarmCommand(monitor_.config().command, monitor_.config().commandTimeoutSec, this);
        connect(command_, &AlarmCommand::failed, this, [this](const QString& why) {
            // Beside the alarm it was for, so the log tells whether the person was reached.
            if (log_)
                log_(QStringLiteral("Alarm command failed: [%1]%2")
                         .arg(why, QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"))));
            Q_EMIT problem(why);
        });
    }
    // DEAD is a time, not a reading: it is looked at each second while the link is down.
    deadTimer_ = new QTimer(this);
    // The timer is only prepared here; link starts it when the link goes down.
    deadTimer_->setInterval(1000);
    connect(deadTimer_, &QTimer::timeout, this, [this] {
        dispatch(monitor_.link(false, double(clock_.elapsed()) / 1000.0, QDateTime::currentDateTime()));
    });
}

AlarmWatch::~AlarmWatch() = default;

void AlarmWatch::setDesktop(std::unique_ptr<DesktopNotifier> notifier)
{
    // Replacing the notifier destroys the former one together with its connection; a null pointer
    // turns desktop notifications off.
    desktop_ = std::move(notifier);
    if (desktop_)
        connect(desktop_.get(), &DesktopNotifier::failed, this, &AlarmWatch::problem);
}

void AlarmWatch::reading(double value, const QString& valueText, const QString& unit, qint64 seqNo,
                         const QDateTime& when, std::optional<double> upper, std::optional<double> lower)
{
    dispatch(monitor_.reading(value, valueText, unit, seqNo, when, upper, lower));
}

void AlarmWatch::link(bool live)
{
    // Repeated reports of the same state are dropped; while the link stays down, the passing of
    // time reaches the monitor through the timer.
    if (live == live_)
        return;
    live_ = live;
    if (live)
        deadTimer_->stop();
    else if (monitor_.config().deadSeconds > 0)
        deadTimer_->start();
    dispatch(monitor_.link(live, double(clock_.elapsed()) / 1000.0, QDateTime::currentDateTime()));
}

void AlarmWatch::storing(bool failed, const QString& why)
{
    dispatch(monitor_.storing(failed, why, QDateTime::currentDateTime()));
}

void AlarmWatch::finish(int ms)
{
    deadTimer_->stop();
    if (command_)
        command_->waitIdle(ms);
}

// The log line is written first, so the alarm is recorded ahead of any failure its command
// reports. Outputs that are not set are skipped, while the signal goes out for every event.
void AlarmWatch::dispatch(const std::vector<AlarmEvent>& events)
{
    for (const AlarmEvent& e : events) {
        if (log_)
            log_(QStringLiteral("Alarm %1: [%2 %3]%4")
                     .arg(e.raised ? QStringLiteral("raised") : QStringLiteral("cleared"), e.name(), e.text(),
                          e.time.toString(QStringLiteral("HH:mm:ss"))));
        if (command_)
            command_->run(e, station_);
        if (desktop_)
            desktop_->notify(e, station_);
        if (mqtt_)
            mqtt_->alarm(e.json(station_));
        Q_EMIT alarm(e);
    }
}
