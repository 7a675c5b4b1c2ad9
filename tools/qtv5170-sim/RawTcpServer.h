#pragma once

#include "LineSplitter.h"

#include <QObject>
#include <QTcpServer>

class SimCore;

// The meter itself on a TCP socket, as LAN meters serve it (a "raw socket" instrument): each line
// received is one meter command, each reply goes back as the meter sends it. No controller layer.
class RawTcpServer : public QObject {
    Q_OBJECT

public:
    explicit RawTcpServer(SimCore& core, QObject* parent = nullptr);

    bool listen(int port, QString* error);
    quint16 port() const { return server_.serverPort(); }

private:
    void accept();

    SimCore& core_;
    QTcpServer server_;
};
