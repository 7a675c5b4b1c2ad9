#pragma once

#include "instrument/MeterIo.h"
#include "instrument/transport/LineChannel.h"

#include <QByteArrayList>
#include <QIODevice>

#include <algorithm>

// The bytes a meter puts on the line, read through the transports' own LineChannel: each write
// releases the next scripted chunk exactly as given (terminators, blanks, any encoding), so a test
// sees how the driver reads every reply form a meter may use.
class RawLineIo : public MeterIo {
    Q_OBJECT

public:
    QByteArrayList chunks; // one per write, in order; none left means the meter stays silent

    RawLineIo()
        : channel_(&line_, [] { return QString(); })
    {
        line_.open(QIODevice::ReadWrite);
    }

    IoResult configure() override { return IoResult::success(); }
    IoResult write(const QByteArray&) override
    {
        if (!chunks.isEmpty())
            line_.pending += chunks.takeFirst();
        return IoResult::success();
    }
    IoResult read() override { return channel_.readLine(50); }
    void discardPendingInput() override { channel_.discard(); }
    QByteArrayList discardUnsolicited() override { return channel_.discardLines(); }
    void clearDevice() override { channel_.discard(); }
    void close() override {}
    bool isOpen() const override { return true; }

private:
    class Line : public QIODevice {
    public:
        QByteArray pending;
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

    protected:
        qint64 readData(char* data, qint64 max) override
        {
            const qint64 n = qMin<qint64>(max, pending.size());
            std::copy_n(pending.constData(), n, data);
            pending.remove(0, n);
            return n;
        }
        qint64 writeData(const char*, qint64 size) override { return size; }
    };

    Line line_;
    LineChannel channel_;
};
