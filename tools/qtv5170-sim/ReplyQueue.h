#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Hands replies to a sink in the order they were made, each no earlier than its due time, so a
// late reply delays the ones behind it instead of being overtaken (a meter answers in order).
class ReplyQueue : public QObject {
    Q_OBJECT

public:
    explicit ReplyQueue(std::function<void(const QByteArray&)> sink, QObject* parent = nullptr);

    void post(QByteArray reply, int delayMs);
    // Forgets replies not yet handed over (device clear, hang-up).
    void clear();

private:
    void deliver();

    struct Pending {
        qint64 due;
        QByteArray bytes;
    };
    std::function<void(const QByteArray&)> sink_;
    std::deque<Pending> pending_;
    QTimer timer_;
};
