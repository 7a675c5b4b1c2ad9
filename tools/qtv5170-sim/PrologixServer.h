#pragma once

#include "LineSplitter.h"

#include <QObject>
#include <QTcpServer>

class QTcpSocket;
class ReplyQueue;
class SimCore;

// A Prologix-compatible GPIB-Ethernet controller with the meter on its bus. Each connection has
// its own controller state (++addr, ++auto, ...), as separate controllers would.
class PrologixServer : public QObject {
    Q_OBJECT

public:
    explicit PrologixServer(SimCore& core, QObject* parent = nullptr);

    bool listen(int port, QString* error);
    quint16 port() const { return server_.serverPort(); }

private:
    struct Session;
    void accept();
    void handleLine(Session& s, const QByteArray& line);
    void handleController(Session& s, const QByteArray& line);
    void meterOutput(Session& s, const QByteArray& bytes);

    SimCore& core_;
    QTcpServer server_;
};
