#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>

// What an I/O object's write or read came to. A time-out is its own outcome, distinct from an
// empty reply, so the driver can tell a silent meter from one that answered nothing.
struct IoResult {
    enum class Status { Ok, TimedOut, Failed };
    Status status = Status::Ok;
    QByteArray data; // the reply, with its single terminator character kept (reads only)
    QString error;   // the system's reason when not Ok

    bool ok() const { return status == Status::Ok; }
    static IoResult success(QByteArray reply = {}) { return {Status::Ok, std::move(reply), {}}; }
    static IoResult timedOut(QString why) { return {Status::TimedOut, {}, std::move(why)}; }
    static IoResult failed(QString why) { return {Status::Failed, {}, std::move(why)}; }
};

// One I/O object of the driver (GPIB or serial): configure puts its settings into effect and
// opens the device; write sends one command as given; read returns the next reply. Every write and
// read is bounded by the time-out of the settings.
class MeterIo : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~MeterIo() override = default;

    virtual IoResult configure() = 0;
    virtual IoResult write(const QByteArray& text) = 0;
    virtual IoResult read() = 0;
    // Drops whatever the meter sent that nobody asked for, so a late reply is never taken as the
    // answer to the next query. After a time-out the device is cleared as well.
    virtual void discardPendingInput() = 0;
    // The same, handing back the lines dropped (without terminators) so that each can be logged.
    // An I/O object that cannot tell lines apart drops and returns none.
    virtual QByteArrayList discardUnsolicited()
    {
        discardPendingInput();
        return {};
    }
    // Lets the meter go back to its front panel without closing the link (GPIB: local). Nothing
    // for a link that has no such state.
    virtual void goToLocal() {}
    virtual void clearDevice() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

Q_SIGNALS:
    // The notifications of the I/O object (see clsQTV5710's handlers).
    void notify();
    void dataReceived(int count, const QByteArray& data);
};
