#include "PrologixServer.h"

#include "ReplyQueue.h"
#include "SimCore.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>

struct PrologixServer::Session : QObject {
    QPointer<QTcpSocket> socket;
    LineSplitter lines;
    ReplyQueue* replies = nullptr;
    int address = 0;
    bool autoRead = false;
    bool eoi = true;
    int eos = 0;
    bool eotEnable = false;
    char eotChar = '\n';
    int readTimeoutMs = 500;
    int mode = 1;
    bool readPending = false;
    QElapsedTimer readStarted; // a ++read waits for the meter up to readTimeoutMs
    QByteArray output;         // what the meter has said and nobody has read yet (++auto 0)
    int commands = 0;
};

PrologixServer::PrologixServer(SimCore& core, QObject* parent)
    : QObject(parent)
    , core_(core)
{
    connect(&server_, &QTcpServer::newConnection, this, &PrologixServer::accept);
}

bool PrologixServer::listen(int port, QString* error)
{
    if (!server_.listen(QHostAddress::LocalHost, quint16(port))) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server_.errorString());
        return false;
    }
    return true;
}

void PrologixServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* session = new Session;
        session->setParent(socket);
        session->socket = socket;
        session->replies = new ReplyQueue(
            [this, session](const QByteArray& bytes) { meterOutput(*session, bytes); }, session);
        connect(socket, &QTcpSocket::readyRead, session, [this, session] {
            // A hang-up inside handleLine deletes the socket later; stop reading its lines now.
            for (const QByteArray& line : session->lines.feed(session->socket->readAll())) {
                if (session->socket->state() != QAbstractSocket::ConnectedState)
                    break;
                handleLine(*session, line);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void PrologixServer::handleLine(Session& s, const QByteArray& line)
{
    core_.logLine(line);
    if (line.startsWith("++")) {
        handleController(s, line);
        return;
    }
    // Only the meter's address reaches the meter; anything else goes to an empty bus address.
    if (s.address != core_.options().gpibAddress)
        return;
    core_.handleMeterCommand(line, *s.replies);
    ++s.commands;
    if (core_.options().hangupAfter > 0 && s.commands >= core_.options().hangupAfter) {
        s.replies->clear();
        s.socket->disconnectFromHost();
    }
}

void PrologixServer::meterOutput(Session& s, const QByteArray& bytes)
{
    if (!s.socket)
        return;
    QByteArray out = bytes;
    if (s.eotEnable)
        out += s.eotChar;
    if (s.autoRead || (s.readPending && !s.readStarted.hasExpired(s.readTimeoutMs))) {
        s.readPending = false;
        s.socket->write(out);
        return;
    }
    s.output += out;
}

void PrologixServer::handleController(Session& s, const QByteArray& line)
{
    const QByteArray text = line.mid(2).trimmed();
    const qsizetype blank = text.indexOf(' ');
    const QByteArray name = (blank < 0 ? text : text.left(blank)).toLower();
    const QByteArray arg = blank < 0 ? QByteArray() : text.mid(blank + 1).trimmed();
    bool ok = false;
    const int value = arg.toInt(&ok);
    auto answer = [&s](const QByteArray& reply) { s.socket->write(reply + '\n'); };
    // A setting given no value answers its present value, as the controller does.
    auto setting = [&](int& field, int low, int high) {
        if (arg.isEmpty())
            answer(QByteArray::number(field));
        else if (ok && value >= low && value <= high)
            field = value;
    };

    if (name == "addr") {
        setting(s.address, 0, 30);
    } else if (name == "auto") {
        int v = s.autoRead ? 1 : 0;
        setting(v, 0, 1);
        s.autoRead = v == 1;
        // Switching to auto hands over what the meter said meanwhile.
        if (s.autoRead && !s.output.isEmpty())
            s.socket->write(std::exchange(s.output, {}));
    } else if (name == "eoi") {
        int v = s.eoi ? 1 : 0;
        setting(v, 0, 1);
        s.eoi = v == 1;
    } else if (name == "eos") {
        setting(s.eos, 0, 3);
    } else if (name == "eot_enable") {
        int v = s.eotEnable ? 1 : 0;
        setting(v, 0, 1);
        s.eotEnable = v == 1;
    } else if (name == "eot_char") {
        int v = uchar(s.eotChar);
        setting(v, 0, 255);
        s.eotChar = char(v);
    } else if (name == "mode") {
        setting(s.mode, 0, 1);
    } else if (name == "read_tmo_ms") {
        setting(s.readTimeoutMs, 1, 3000);
    } else if (name == "read") {
        // "++read", "++read eoi" or "++read N": the meter's replies end in one line feed, so all
        // three hand over what it has said; with nothing yet, the next reply goes out on arrival.
        if (!s.output.isEmpty())
            s.socket->write(std::exchange(s.output, {}));
        else {
            s.readPending = true;
            s.readStarted.start();
        }
    } else if (name == "clr") {
        // Device clear: the meter drops its output, and replies still on their way with it.
        s.output.clear();
        s.readPending = false;
        s.replies->clear();
    } else if (name == "ver") {
        answer("qtv5170-sim Prologix-compatible GPIB-ETHERNET controller version 1.0");
    } else if (name == "spoll") {
        const std::optional<QByteArray> stb = core_.meter().execute("*STB?");
        answer(stb ? stb->trimmed() : QByteArray("0"));
    } else if (name == "srq") {
        answer("0");
    } else if (name == "loc" || name == "llo" || name == "ifc" || name == "trg" || name == "rst" ||
               name == "savecfg" || name == "lon" || name == "status") {
        // Bus management with nothing to show on a virtual bus.
    } else if (name == "help") {
        answer("++addr ++auto ++clr ++eoi ++eos ++eot_enable ++eot_char ++ifc ++llo ++loc ++mode "
               "++read ++read_tmo_ms ++rst ++savecfg ++spoll ++srq ++trg ++ver");
    } else {
        answer("Unrecognized command");
    }
}
