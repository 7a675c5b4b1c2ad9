// Figures of MQTT publishing against a local Mosquitto broker started here:
//  - a stored reading to its message at a subscriber, median and p99, beside the floor of a bare
//    libmosquitto publish of the same size to the same subscriber;
//  - the tick's own cost (storing one reading durably) with MQTT on, beside the same with it off,
//    interleaved in one run;
//  - qtv5170-log with --mqtt: resident memory and CPU over a run against qtv5170-sim.
//
//   bench_Mqtt [--readings N] [--seconds N]     (defaults 1000 and 120)

#include "BenchResult.h"
#include "core/CoreContext.h"
#include "records/data/Database.h"
#include "records/data/SampleRecorder.h"
#include "records/data/TraceStore.h"
#include "support/MeterSim.h"
#include "support/MqttBroker.h"
#include "telemetry/MqttChannel.h"
#include "telemetry/TelemetryMessages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child
// inherits this process's environment.
extern char** environ;

namespace {

// Milliseconds from the steady clock, whose ticks are taken as nanoseconds: 2,500,000 ticks are
// 2.5. The starting point is arbitrary, so only differences between two calls mean anything, and
// changes to the system time do not disturb them.
double nowMs()
{
    return double(std::chrono::steady_clock::now().time_since_epoch().count()) / 1e6;
}

struct Stats {
    double median = 0, p99 = 0;
};

// Takes a copy because it sorts. For an even count the median is the upper of the two middle
// values, index 2 of 4. The p99 of 1000 values is index 990; with 10 values it is index 9, the
// largest. An empty input gives zeros, so callers must check the count separately.
Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.99))];
    return s;
}

// A subscriber that notes when each message of a seq arrived.
class Arrivals {
public:
    // Sets the callbacks before connecting, so no event can arrive without its handler. The
    // object's address is passed to each callback, so it must stay in place until the destructor
    // has stopped the network thread.
    Arrivals(int port, const char* topic)
        : topic_(topic)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        // Subscribing from the connect callback means that the request is sent only once the
        // broker has answered, and again after a reconnection.
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int) {
            mosquitto_subscribe(m, nullptr, static_cast<Arrivals*>(self)->topic_.constData(), 1);
        });
        // Set when the broker acknowledges the subscription. Publishers wait for this, since an
        // unretained message sent earlier would not reach this client.
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* a = static_cast<Arrivals*>(self);
            std::lock_guard lock(a->mutex_);
            a->subscribed_ = true;
        });
        // Runs on the network thread. The time is taken first so that parsing the JSON is not
        // counted as latency. A payload without a seq is filed under -1, and a repeated seq, which
        // QoS 1 allows, overwrites its earlier time instead of adding an entry.
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            const double at = nowMs();
            auto* a = static_cast<Arrivals*>(self);
            const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
            const qint64 seq = QJsonDocument::fromJson(payload).object().value("seq").toInteger(-1);
            std::lock_guard lock(a->mutex_);
            a->at_[seq] = at;
        });
        mosquitto_connect(mosq_, "127.0.0.1", port, 30);
        // Starts the network thread; from here on the callbacks run alongside the getters, which
        // is why both sides take the mutex.
        mosquitto_loop_start(mosq_);
    }
    // The order matters: disconnect, then wait for the network thread to end, then free the
    // client. Otherwise a callback could still use the client or these members while they are
    // being destroyed.
    ~Arrivals()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
    }
    bool subscribed()
    {
        std::lock_guard lock(mutex_);
        return subscribed_;
    }
    // Counts distinct seq values, so a message delivered twice does not make up for one that is
    // lost.
    std::size_t count()
    {
        std::lock_guard lock(mutex_);
        return at_.size();
    }
    // Returns a copy made under the lock, so the caller can walk through it while messages still
    // arrive.
    std::map<qint64, double> times()
    {
        std::lock_guard lock(mutex_);
        return at_;
    }

private:
    QByteArray topic_;
    mosquitto* mosq_ = nullptr;
    std::mutex mutex_;
    std::map<qint64, double> at_;
    bool subscribed_ = false;
};

// Polls about once a millisecond and runs the Qt event loop in between, so that work depending on
// this thread's events can make the condition true. The condition is tested first, so one that
// already holds returns at once; false means that the time ran out.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Waits at least ms while still handling Qt events, which a plain sleep would hold up.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

StoredSample sample(qint64 seq)
{
    StoredSample s;
    s.seqNo = seq;
    s.recTime = QStringLiteral("2027/01/01 12:00:00");
    s.primary = QStringLiteral("1.23456 V");
    return s;
}

// ok says only that the process ended by itself; it can be true with a nonzero exitCode, so
// callers check both. The defaults describe a program that could not be started.
struct Usage {
    bool ok = false;
    int exitCode = -1;
    double peakMiB = 0, cpuSeconds = 0, wallSeconds = 0;
};

// Runs a program to its end with its output discarded and blocks until then. The program must be
// given by path, as posix_spawn does not search PATH.
Usage measure(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    // These pointers lead into storage, so they are taken only after it is complete, and storage
    // has to outlive the spawn call. The list must end with a null pointer.
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    Usage u;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly; on failure there is no child to wait for.
    if (spawned != 0)
        return u;
    int status = 0;
    rusage usage{};
    // wait4 reports the resources of this one child, so an earlier run does not add to the peak or
    // the CPU time.
    if (wait4(pid, &status, 0, &usage) != pid)
        return u;
    u.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    // A child killed by a signal has no exit status: ok stays false and the code is -1.
    u.ok = WIFEXITED(status);
    u.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives ru_maxrss in KiB, so 20480 becomes 20 MiB.
    u.peakMiB = double(usage.ru_maxrss) / 1024.0;
    u.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return u;
}

// Times the bare client first and the channel second, each in its own block, so the first pair of
// clients is gone before the second connects. Both halves send the same samples with the same
// spacing, and arrivals are matched to send times by seq, not by order.
void latency(int port, int readings)
{
    // The floor: a bare client publishing the same JSON at QoS 1, through the same broker.
    std::vector<double> floor;
    {
        Arrivals arrivals(port, "bare/reading");
        waitFor([&] { return arrivals.subscribed(); }, 5000);
        mosquitto* bare = mosquitto_new(nullptr, true, nullptr);
        mosquitto_connect(bare, "127.0.0.1", port, 30);
        mosquitto_loop_start(bare);
        // This client has no connect callback to wait on, so a fixed pause gives the connection
        // time to complete.
        pause(200);
        std::map<qint64, double> sent;
        for (int i = 0; i < readings; ++i) {
            const QByteArray json = TelemetryMessages::reading(sample(i), "DC Voltage", "Auto");
            // The clock starts after the JSON is built, so the floor holds only the publish and
            // the delivery. In the channel's half it starts before the call, so whatever the
            // channel does with the reading counts.
            sent[i] = nowMs();
            mosquitto_publish(bare, nullptr, "bare/reading", int(json.size()), json.constData(), 1, false);
            // The spacing lets each message be timed on its own rather than behind a backlog. It
            // also sets the length of the run: 1000 readings take at least 5 seconds.
            pause(5);
        }
        waitFor([&] { return arrivals.count() >= std::size_t(readings); }, 10000);
        for (const auto& [seq, at] : arrivals.times())
            floor.push_back(at - sent[seq]);
        mosquitto_disconnect(bare);
        mosquitto_loop_stop(bare, true);
        mosquitto_destroy(bare);
    }
    std::vector<double> ours;
    {
        // The topic has to agree with the prefix configured below, or no arrivals would be
        // counted.
        Arrivals arrivals(port, "bench/m/reading");
        waitFor([&] { return arrivals.subscribed(); }, 5000);
        MqttConfig config;
        config.setBroker(QStringLiteral("127.0.0.1:%1").arg(port));
        config.topicPrefix = "bench/m";
        MqttChannel channel;
        channel.start(config, "m");
        waitFor([&] { return channel.connected(); }, 5000);
        std::map<qint64, double> sent;
        for (int i = 0; i < readings; ++i) {
            sent[i] = nowMs(); // the reading is stored: from here on it is the channel's
            channel.reading(sample(i), "DC Voltage", "Auto");
            pause(5);
        }
        waitFor([&] { return arrivals.count() >= std::size_t(readings); }, 10000);
        for (const auto& [seq, at] : arrivals.times())
            ours.push_back(at - sent[seq]);
    }
    const Stats o = stats(ours);
    const Stats f = stats(floor);
    std::printf("stored reading -> MQTT message, %zu of %d: median %.3f ms, p99 %.3f ms; bare publish median "
                "%.3f ms, p99 %.3f ms\n",
                ours.size(), readings, o.median, o.p99, f.median, f.p99);
    // Latency is computed only from messages that arrived, so a lost one would not show in it.
    // Requiring the full count makes 999 of 1000 fail even with a low median.
    const bool all = ours.size() == std::size_t(readings);
    result(QStringLiteral("stored reading to MQTT message, median (floor: bare publish %1)")
               .arg(millis(f.median, 3)),
           QStringLiteral("< 20 ms"), millis(o.median, 3), all && o.median < 20.0);
    result(
        QStringLiteral("stored reading to MQTT message, p99 (floor: bare publish %1)").arg(millis(f.p99, 3)),
        QStringLiteral("< 20 ms"), millis(o.p99, 3), all && o.p99 < 20.0);
}

// Stores every reading through the same recorder and hands only the odd ones to MQTT. The channel
// stays up throughout, so the two medians differ by the handover, not by having a connection.
void tickCost(int port, int readings)
{
    QTemporaryDir dir;
    CoreContext ctx;
    ctx.appFolder = dir.path();
    ctx.dbConnection = QStringLiteral("bench-mqtt");
    if (!Database::open(ctx).isEmpty()) {
        result(QStringLiteral("tick with MQTT on"), "-", QStringLiteral("database did not open"), false);
        return;
    }
    {
        // Everything that uses the connection lives in this block and is destroyed before the
        // database is closed.
        TraceStore store(ctx.dbConnection);
        SampleRecorder recorder(store);
        MqttConfig config;
        config.setBroker(QStringLiteral("127.0.0.1:%1").arg(port));
        config.topicPrefix = "bench/t";
        MqttChannel channel;
        channel.start(config, "t");
        waitFor([&] { return channel.connected(); }, 5000);
        std::vector<double> off;
        std::vector<double> on;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < readings; ++i) {
            const bool withMqtt = i % 2 == 1; // interleaved: the disk's moods fall on both alike
            const Reading r{1.0 + i * 1e-6,
                            std::nullopt,
                            "V",
                            {},
                            double(clock.elapsed()) / 1000.0,
                            QDateTime::currentDateTime()};
            // The timed span covers storing the reading and, on odd rounds, passing it to the
            // channel. Event processing comes after the time is noted, so work done there is not
            // part of the tick's cost.
            const double t0 = nowMs();
            const SampleRecorder::Outcome outcome = recorder.record(r, SampleConditions{}, "1");
            // The channel receives the sample as the recorder returned it, and only when it was
            // stored.
            if (withMqtt && outcome.status == SampleRecorder::Outcome::Status::Stored)
                channel.reading(outcome.sample, "DC Voltage", "Auto");
            (withMqtt ? on : off).push_back(nowMs() - t0);
            QCoreApplication::processEvents();
        }
        const Stats a = stats(on);
        const Stats b = stats(off);
        std::printf("tick's own cost (store one reading durably): MQTT on median %.3f ms, off %.3f ms\n",
                    a.median, b.median);
        resultBesideFloor(QStringLiteral("tick's own cost with MQTT on, median (floor: MQTT off)"), a.median,
                          b.median, 1.5, 0.0, 3);
    }
    Database::close(ctx.dbConnection);
}

// Runs the logger as a separate process, so its memory and CPU are measured apart from this
// program's. The simulator must live until the logger has finished, because the settings file
// points at its link.
void loggerRun(int port, int seconds)
{
    MeterSim sim;
    if (!sim.start()) {
        result(QStringLiteral("logger with MQTT"), "-", QStringLiteral("qtv5170-sim did not start"), false);
        return;
    }
    QTemporaryDir dir;
    {
        // The file is closed at the end of this block, so its contents are written out before the
        // logger starts.
        QFile ini(dir.filePath(QStringLiteral("QTV-5170.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        ini.write("[Serial]\nPort1=" + sim.link().toLocal8Bit() + "\n");
    }
    const QString logger = QStringLiteral(QTV_BIN_DIR "/qtv5170-log");
    // Asking only for the version shows what starting the program costs by itself; it is printed
    // beside the real run as the floor.
    const Usage floor = measure(logger, {QStringLiteral("--version")});
    const Usage run =
        measure(logger, {"--app-folder", dir.path(), "--rs232", "1", "--duration", QString::number(seconds),
                         "--mqtt", QStringLiteral("127.0.0.1:%1").arg(port), "--quiet"});
    if (!run.ok || run.exitCode != 0) {
        result(QStringLiteral("logger with MQTT"), "exit code 0", QString::number(run.exitCode), false);
        return;
    }
    // CPU time as a share of elapsed time on one core: 1.2 s over a run of 120 s is 1 %, which
    // just misses the limit below.
    const double corePercent = run.cpuSeconds / run.wallSeconds * 100.0;
    std::printf(
        "logger with --mqtt, %d s: peak resident %.1f MiB (floor %.1f MiB), CPU %.3f s = %.2f %% of a core\n",
        seconds, run.peakMiB, floor.peakMiB, run.cpuSeconds, corePercent);
    const QString length = QStringLiteral("logger with MQTT, %1 s run: ").arg(seconds);
    // The limit is in decimal megabytes while the figure is shown in MiB. 30e6 bytes are about
    // 28.6 MiB, so a printed 29.0 MiB fails.
    result(length + QStringLiteral("peak resident memory (floor %1 MiB)").arg(floor.peakMiB, 0, 'f', 1),
           QStringLiteral("< 30 MB"), QStringLiteral("%1 MiB").arg(run.peakMiB, 0, 'f', 1),
           run.peakMiB * 1024 * 1024 < 30e6);
    result(length + QStringLiteral("CPU time (floor %1 s)").arg(floor.cpuSeconds, 0, 'f', 3),
           QStringLiteral("< 1 % of one core"),
           QStringLiteral("%1 s, %2 %").arg(run.cpuSeconds, 0, 'f', 3).arg(corePercent, 0, 'f', 2),
           corePercent < 1.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption readingsOption(QStringLiteral("readings"), QStringLiteral("Readings timed."),
                                            QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Length of the logger run."), QStringLiteral("n"),
                                           QStringLiteral("120"));
    parser.addOptions({readingsOption, secondsOption});
    parser.addHelpOption();
    parser.process(app);
    if (!MqttBroker::available()) {
        result(QStringLiteral("MQTT figures"), "-", QStringLiteral("mosquitto is not installed"), false);
        return 1;
    }
    // The broker lives until main returns, and all three measurements connect to its port.
    MqttBroker broker;
    if (!broker.start()) {
        result(QStringLiteral("MQTT figures"), "-", QStringLiteral("the broker did not start"), false);
        return 1;
    }
    // Text that is not a number converts to 0, so the lower bound also covers bad input: it gives
    // 10 readings here, and 5 seconds for the logger run below.
    const int readings = std::max(10, parser.value(readingsOption).toInt());
    latency(broker.port(), readings);
    tickCost(broker.port(), readings);
    loggerRun(broker.port(), std::max(5, parser.value(secondsOption).toInt()));
    return 0;
}
