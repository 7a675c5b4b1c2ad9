#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and the like into a Qt signal on the event loop: the handler only writes
// the signal number into a pipe (the one thing that is safe there), a socket notifier reads it.
class SignalBridge : public QObject {
    Q_OBJECT

public:
    explicit SignalBridge(QObject* parent = nullptr);
    ~SignalBridge() override;
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // False when the pipe or a handler could not be set up.
    bool install(std::initializer_list<int> signalNumbers);

Q_SIGNALS:
    void received(int signalNumber);

private:
    static void handler(int signalNumber);
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};
