// Figures of the driver: the round trip of ":READ?" to qtv5170-sim over a pseudo-terminal, and the
// driver's own cost per query (log lines, reply check, parsing) with the in-process virtual meter
// and with an I/O object that answers at once.
//
//   bench_Driver [--count N] [--sim PATH]
#include "BenchResult.h"
#include "instrument/IoConfig.h"
#include "instrument/MeterIo.h"
#include "instrument/clsQTV5710.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers every query with the same dual reading, costing next to nothing: what is left is the
// driver.
class CannedIo final : public MeterIo {
public:
    IoResult configure() override { return IoResult::success(); }
    IoResult write(const QByteArray&) override { return IoResult::success(); }
    IoResult read() override { return IoResult::success(QByteArrayLiteral("1.0000E+00,+1.23456E+00\n")); }
    void discardPendingInput() override {}
    void clearDevice() override {}
    void close() override {}
    bool isOpen() const override { return true; }
};

// A line of the figure table bench/run prints; a figure without a goal passes when it ran.
struct Spread {
    double median = 0, p99 = 0;
};

Spread report(const char* what, std::vector<double> us)
{
    if (us.empty()) {
        std::printf("%-52s no samples\n", what);
        return {};
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double q) {
        return us[std::min(us.size() - 1, std::size_t(q * double(us.size() - 1) + 0.5))];
    };
    std::printf("%-52s n=%zu  median %.1f us  p99 %.1f us  min %.1f us  max %.1f us\n", what, us.size(),
                at(0.5), at(0.99), us.front(), us.back());
    return {at(0.5), at(0.99)};
}

QString micros(double us)
{
    return QString::number(us, 'f', 1) + QStringLiteral(" us");
}

template <typename F> std::vector<double> time(int count, F&& f)
{
    std::vector<double> us;
    us.reserve(std::size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        f();
        us.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 2000;
    QString sim = QStringLiteral(QTV_BIN_DIR "/qtv5170-sim");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--count")
            count = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--sim")
            sim = args[i + 1];
    }

    // The driver alone.
    {
        CannedIo io;
        clsQTV5710 meter;
        meter.setIoObjects(&io, nullptr);
        meter.setConnectMethod(QStringLiteral("GPIB"));
        time(1000, [&] { meter.ValuePrimary(); });
        meter.ExecLog.clear();
        const Spread own = report("driver own cost, ValuePrimary (dual), canned I/O",
                                  time(count * 10, [&] { meter.ValuePrimary(); }));
        result("driver own cost per query (canned I/O)", "< 50 us", micros(own.median), own.median < 50.0);
    }
    // The driver with the virtual meter in process.
    {
        IoConfig config;
        config.gpibInterface = IoConfig::GpibInterface::Virtual;
        GpibIo gpib(config);
        clsQTV5710 meter;
        meter.setIoObjects(&gpib, nullptr);
        meter.setConnectMethod(QStringLiteral("GPIB"));
        meter.setVoltageDC(0);
        const Spread single = report("ValuePrimary (single: 2 queries), virtual meter",
                                     time(count * 10, [&] { meter.ValuePrimary(); }));
        result("ValuePrimary, single display (2 queries), virtual meter", "-", micros(single.median), true);
        meter.setVoltageAC(0);
        meter.SFR();
        const Spread dual = report("ValuePrimary (dual: 1 query), virtual meter",
                                   time(count * 10, [&] { meter.ValuePrimary(); }));
        result("ValuePrimary, dual display (1 query), virtual meter", "-", micros(dual.median), true);
    }
    // Over a pseudo-terminal to qtv5170-sim.
    if (!QFile::exists(sim)) {
        std::printf("qtv5170-sim not found at %s: pty figures skipped\n", qPrintable(sim));
        result("\":READ?\" round trip over a pty", "-", QStringLiteral("qtv5170-sim not found"), false);
        return 0;
    }
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    QProcess process;
    process.start(sim, {QStringLiteral("--pty"), link});
    for (int i = 0; i < 200 && !QFile::exists(link); ++i)
        QThread::msleep(10);
    IoConfig config;
    config.serialPorts[0] = link;
    SerialIo serial(config);
    serial.setPortNumber(1);
    serial.setBaudRate(115200);
    clsQTV5710 meter;
    meter.setIoObjects(nullptr, &serial);
    meter.setConnectMethod(QStringLiteral("RS232"));
    if (!meter.Ready) {
        std::printf("no connection to qtv5170-sim: %s\n", qPrintable(meter.connectError()));
        result("\":READ?\" round trip over a pty", "-", QStringLiteral("no connection"), false);
        return 1;
    }
    meter.setVoltageDC(0);
    time(50, [&] { meter.ValueBoth(); });
    int failed = 0;
    std::vector<double> us = time(count, [&] {
        meter.ValueBoth();
        failed += meter.lastCommandFailed() ? 1 : 0;
    });
    const Spread trip = report("\":READ?\" round trip over a pty to qtv5170-sim", us);
    std::printf("failed queries: %d of %d\n", failed, count);
    result("\":READ?\" round trip over a pty, median", "-", micros(trip.median), true);
    result("\":READ?\" round trip over a pty, p99", "-", micros(trip.p99), true);
    // A failed query is timed too, so the round trip figures hold only when none failed.
    result("\":READ?\" over a pty, failed queries", "0", QStringLiteral("%1 of %2").arg(failed).arg(count),
           failed == 0);
    process.terminate();
    process.waitForFinished(3000);
    return 0;
}
