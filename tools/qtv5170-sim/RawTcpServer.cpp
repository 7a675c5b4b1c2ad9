/*
 * Serves the meter on the loopback address: each connection splits its incoming bytes into lines,
 * runs every line it accepts through the shared core, and sends the replies back through a queue
 * of its own.
 */
#include "RawTcpServer.h"

#include "ReplyQueue.h"
#include "SimCore.h"

#include <QPointer>
#include <QTcpSocket>

namespace {

struct Session : QObject {
    QPointer<QTcpSocket> socket;
    LineSplitter lines;
    ReplyQueue* replies = nullptr;
    int commands = 0;
};

} // namespace

RawTcpServer::RawTcpServer(SimCore& core, QObject* parent)
    : QObject(parent)
    , core_(core)
{
    connect(&server_, &QTcpServer::newConnection, this, &RawTcpServer::accept);
}

bool RawTcpServer::listen(int port, QString* error)
{
    if (!server_.listen(QHostAddress::LocalHost, quint16(port))) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server_.errorString());
        return false;
    }
    return true;
}

void RawTcpServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* session = new Session;
        // The socket owns the session and the session owns its queue, so the deleteLater on
        // disconnect frees all three.
        session->setParent(socket);
        session->socket = socket;
        session->replies = new ReplyQueue(
            [session](const QByteArray& bytes) {
                if (session->socket)
                    session->socket->write(bytes);
            },
            session);
        connect(socket, &QTcpSocket::readyRead, session, [this, session] {
            for (const QByteArray& line : session->lines.feed(session->socket->readAll())) {
                // A hang-up below can leave lines of the same chunk: with --hangup-after 2 and
                // three lines read at once on a new connection, the third is neither logged nor
                // run.
                if (session->socket->state() != QAbstractSocket::ConnectedState)
                    break;
                core_.logLine(line);
                core_.handleMeterCommand(line, *session->replies);
                ++session->commands;
                if (core_.options().hangupAfter > 0 && session->commands >= core_.options().hangupAfter) {
                    // Replies still waiting out a delay are dropped; bytes already written to the
                    // socket go out before disconnectFromHost closes it.
                    session->replies->clear();
                    session->socket->disconnectFromHost();
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
