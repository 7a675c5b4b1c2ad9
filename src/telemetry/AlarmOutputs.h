#pragma once

#include "telemetry/Alarms.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MqttChannel;
class QTimer;

// The alarm command: a program and its arguments (split like a command line, quotes kept
// together) run WITHOUT a shell, the alarm's facts in its environment, ended at its time-out. It
// never waits: the run goes on while it runs, and a failure is only reported.
class AlarmCommand : public QObject {
    Q_OBJECT

public:
    AlarmCommand(QString commandLine, int timeoutSec, QObject* parent = nullptr);
    void run(const AlarmEvent& event, const QString& station);
    // Commands still running.
    int running() const { return running_; }
    // Waits until none runs, each ended at its own time-out or when ms have passed.
    void waitIdle(int ms);

Q_SIGNALS:
    // "the alarm command /x/y failed: ..." or "... was ended after its time-out of 30 s".
    void failed(const QString& message);

private:
    QString commandLine_;
    int timeoutSec_;
    int running_ = 0;
};

// A desktop notification through the freedesktop notification service on the session bus.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    void notify(const AlarmEvent& event, const QString& station);

Q_SIGNALS:
    void failed(const QString& message);

private:
    QDBusConnection bus_;
    bool told_ = false; // a missing service is told once
};

// The alarms of a run: the rules, and each alarm and clearing to the execution log, the command,
// the desktop and MQTT. Lives on the thread where readings are stored; fed by that thread.
class AlarmWatch : public QObject {
    Q_OBJECT

public:
    AlarmWatch(AlarmConfig config, QString station, QObject* parent = nullptr);
    ~AlarmWatch() override;

    void setLog(std::function<void(const QString&)> log) { log_ = std::move(log); }
    void setMqtt(MqttChannel* channel) { mqtt_ = channel; }
    void setDesktop(std::unique_ptr<DesktopNotifier> notifier);

    void reading(double value, const QString& valueText, const QString& unit, qint64 seqNo,
                 const QDateTime& when, std::optional<double> upper = {}, std::optional<double> lower = {});
    void link(bool live);
    void storing(bool failed, const QString& why);
    // Gives running commands up to ms to end (at the program's end).
    void finish(int ms);

Q_SIGNALS:
    void alarm(const AlarmEvent& event);
    // A way to a person failed (the command, the desktop service): for the user, once each.
    void problem(const QString& message);

private:
    void dispatch(const std::vector<AlarmEvent>& events);

    AlarmMonitor monitor_;
    QString station_;
    std::function<void(const QString&)> log_;
    MqttChannel* mqtt_ = nullptr;
    std::unique_ptr<DesktopNotifier> desktop_;
    AlarmCommand* command_ = nullptr;
    QTimer* deadTimer_ = nullptr;
    QElapsedTimer clock_;
    bool live_ = true;
};
