#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <mosquitto.h>
#include <unistd.h>
#include <vector>

// A Mosquitto broker of the test's own on a free local port, with nothing configured beyond what
// the test writes (persistence in its temporary folder, so that a subscriber's session and the
// retained messages outlive a stop and a restart).
class MqttBroker {
public:
    static QString program()
    {
        QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(
                QStringLiteral("mosquitto"),
                {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        return found;
    }
    static bool available() { return !program().isEmpty(); }

    MqttBroker() = default;
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;
    ~MqttBroker() { stop(); }

    // Starts (or starts again, on the same port) with extra configuration lines; false, with the
    // reason in error(), when the broker did not listen.
    bool start(const QByteArray& extra = {})
    {
        if (port_ == 0)
            port_ = freePort();
        if (!extra.isEmpty())
            extra_ = extra;
        QFile conf(dir_.filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        conf.write("listener " + QByteArray::number(port_) + " 127.0.0.1\n");
        conf.write("persistence true\npersistence_location " + QFile::encodeName(dir_.path()) + "/\n");
        // As root the broker would drop to its own user, which cannot read the test's folder.
        if (::geteuid() == 0)
            conf.write("user root\n");
        conf.write(extra_.contains("allow_anonymous") ? QByteArray() : QByteArray("allow_anonymous true\n"));
        conf.write(extra_);
        conf.close();
        process_.setProgram(program());
        process_.setArguments({QStringLiteral("-c"), conf.fileName()});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) {
            error_ = process_.errorString();
            return false;
        }
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port_));
            if (probe.waitForConnected(200))
                return true;
            if (process_.state() != QProcess::Running)
                break;
            QTest::qWait(50);
        }
        error_ = QString::fromLocal8Bit(process_.readAll());
        return false;
    }

    // Starts on a port chosen before (a client already waits for it there).
    bool startOn(int port)
    {
        port_ = port;
        return start();
    }

    // SIGTERM: the broker saves its sessions and ends.
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    int port() const { return port_; }
    const QString& error() const { return error_; }

    static int freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QByteArray extra_;
    int port_ = 0;
    QString error_;
};

// Skips where the broker is not installed, but fails in CI, where it must be.
#define QTV_REQUIRE_MOSQUITTO()                                                                              \
    do {                                                                                                     \
        if (!MqttBroker::available()) {                                                                      \
            if (qgetenv("CI") == "true")                                                                     \
                QFAIL("mosquitto is not installed (scripts/setup installs it)");                             \
            QSKIP("mosquitto is not installed");                                                             \
        }                                                                                                    \
    } while (false)

// A subscriber with a lasting session (QoS 1, no clean session), so that what is published while
// it reconnects to a restarted broker waits for it there. Its messages are kept in order.
class MqttWatcher {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    MqttWatcher(int port, const QString& topic, const QString& clientId = QStringLiteral("test-watcher"))
        : topic_(topic.toUtf8())
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(clientId.toUtf8().constData(), false, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<MqttWatcher*>(self)->topic_.constData(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* w = static_cast<MqttWatcher*>(self);
            QMutexLocker lock(&w->mutex_);
            w->subscribed_ = true;
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* w = static_cast<MqttWatcher*>(self);
            QMutexLocker lock(&w->mutex_);
            w->messages_.push_back({QString::fromUtf8(m->topic),
                                    QByteArray(static_cast<const char*>(m->payload), m->payloadlen),
                                    m->retain});
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        mosquitto_connect(mosq_, "127.0.0.1", port, 5);
        mosquitto_loop_start(mosq_);
    }
    ~MqttWatcher()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }

    std::vector<Message> messages() const
    {
        QMutexLocker lock(&mutex_);
        return messages_;
    }
    // The messages of one topic (the prefix's leaf: "/reading", "/status").
    std::vector<Message> on(const QString& leaf) const
    {
        std::vector<Message> out;
        for (const Message& m : messages())
            if (m.topic.endsWith(leaf))
                out.push_back(m);
        return out;
    }
    QByteArray last(const QString& leaf) const
    {
        const std::vector<Message> all = on(leaf);
        return all.empty() ? QByteArray() : all.back().payload;
    }
    bool waitSubscribed(int ms = 5000)
    {
        return waitFor(
            [this] {
                QMutexLocker lock(&mutex_);
                return subscribed_;
            },
            ms);
    }
    // Runs the event loop until the condition holds; false on the time-out.
    static bool waitFor(const std::function<bool()>& condition, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(50);
        }
        return true;
    }

private:
    QByteArray topic_;
    mosquitto* mosq_ = nullptr;
    mutable QMutex mutex_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
};
