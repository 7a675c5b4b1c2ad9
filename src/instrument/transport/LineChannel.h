#pragma once

#include "instrument/MeterIo.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

// Line-based exchange over a serial port or a socket, shared by the serial I/O object and the
// Prologix controllers: bounded writes, and reads up to the line feed with a carriage return
// just before it dropped, so every reply ends in exactly one "\n".
class LineChannel {
public:
    // broken tells, after a wait came back empty, whether the device itself failed (and why) as
    // opposed to the wait timing out.
    LineChannel(QIODevice* device, std::function<QString()> broken);

    IoResult write(const QByteArray& data, int timeoutMs);
    IoResult readLine(int timeoutMs);
    // Drops what arrived and was not asked for: our own buffer and whatever the device holds.
    void discard();

private:
    QIODevice* device_;
    std::function<QString()> broken_;
    QByteArray buffer_;
};

// The reply is text: bytes outside printable ASCII mean the line was garbled on its way.
bool isPlainReply(const QByteArray& line);
