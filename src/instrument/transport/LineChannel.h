#pragma once

#include "instrument/MeterIo.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Line-based exchange over a serial port or a socket, shared by the serial I/O object and the
// Prologix controllers: bounded writes, and reads up to CR LF, LF or CR alone. Every reply comes
// back without blanks around it and ends in exactly one "\n"; empty lines are no replies.
class LineChannel {
public:
    // broken tells, after a wait came back empty, whether the device itself failed (and why) as
    // opposed to the wait timing out.
    LineChannel(QIODevice* device, std::function<QString()> broken);

    IoResult write(const QByteArray& data, int timeoutMs);
    IoResult readLine(int timeoutMs);
    // Drops what arrived and was not asked for: our own buffer and whatever the device holds.
    void discard();
    // The same, handing back each dropped line (trimmed, without its terminator; empty ones left
    // out, a trailing part without terminator included).
    QByteArrayList discardLines();
    // Drops whatever comes until the line has been quiet for quietMs, waiting limitMs at most: the
    // late replies of queries that timed out. Returns how many bytes were dropped.
    int drainUntilQuiet(int quietMs, int limitMs);

private:
    std::optional<QByteArray> takeLine();

    QIODevice* device_;
    std::function<QString()> broken_;
    QByteArray buffer_;
};

// The reply is text: control bytes inside it mean the line was garbled on its way. Bytes above
// ASCII are kept.
bool isPlainReply(const QByteArray& line);
