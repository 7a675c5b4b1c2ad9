/*
 * Records one unattended run of the meter and passes each stored sample on to CSV, JSON Lines,
 * MQTT and the alarm watch. start() checks everything that needs no meter first, then has the
 * meter thread do the rest through call(), which waits for the result. From there the run reports
 * through Receivers, whose queued calls bring each sample and link change back to the session's
 * thread. A failed start, finish() and the destructor all lead to end(), which takes the parts
 * down in a fixed order and settles the exit code. The folder lock is held from before the
 * settings are read until everything else is closed.
 */
#include "logger/LoggerSession.h"

#include "acquisition/run/MeterThread.h"
#include "acquisition/run/SamplingRun.h"
#include "common/Overload.h"
#include "common/TextRules.h"
#include "common/TimeText.h"
#include "core/AppFolder.h"
#include "core/FolderLock.h"
#include "core/OperationFile.h"
#include "core/OutputGuard.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "logger/MeterFunctions.h"
#include "records/data/Database.h"
#include "records/data/RecordStore.h"
#include "records/data/RecordsConfig.h"
#include "records/data/TraceRecovery.h"
#include "records/data/TraceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <unistd.h>

using Exit = LoggerCommandLine::Exit;

namespace {

// Fractions are cut and negative times become zero, so a countdown past its end shows 0:00:00.
// Hours do not wrap at a day: 3725.9 s gives 1:02:05 and 90000 s gives 25:00:00.
QString clockText(double seconds)
{
    const qint64 s = qint64(std::max(0.0, std::floor(seconds)));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The run's reports turned into the session's outputs. They are made on the meter thread and
// handed to the session's thread as values.
class LoggerSession::Receivers final : public StoreReceivers {
public:
    Receivers(LoggerSession& session, CoreContext& ctx, TraceStore& store)
        : StoreReceivers(ctx, store)
        , session_(&session)
        , ctx_(ctx)
    {
    }
    // Runs on the meter thread; the queued call makes linkChanged() run in the session's thread,
    // once that thread handles its events. A report made while start() is still waiting is
    // therefore seen later, not lost.
    void connection(bool live) override
    {
        QMetaObject::invokeMethod(
            session_, [session = session_, live] { session->linkChanged(live); }, Qt::QueuedConnection);
    }
    // Written and later read by saveRecord() on the meter thread, so it needs no lock.
    void runStopped(const QString& when) override { endTime = when; }
    void stored(const SampleRecorder::Outcome& outcome) override
    {
        // The trace's units are those of its first sample (stored or waiting).
        if (outcome.first) {
            // Copied here because ctx_.Meter is used on the meter thread; by the time the session
            // sees the outcome, the meter may have moved on.
            primaryUnit = ctx_.Meter.sUnitPrimary;
            secondUnit = ctx_.Meter.sUnitSecond;
        }
        // The outcome is captured by value, since the recorder goes on with the next reading
        // before the session's thread gets to this one.
        QMetaObject::invokeMethod(
            session_, [session = session_, outcome] { session->sampleStored(outcome); },
            Qt::QueuedConnection);
    }

    // Stays empty when no stop was reported; saveRecord() then takes the present time instead.
    QString endTime;
    QString primaryUnit;
    QString secondUnit;

private:
    // Also the context object of the queued calls: its thread is the one they run in.
    LoggerSession* session_;
    CoreContext& ctx_;
};

LoggerSession::LoggerSession(LoggerOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    // The progress line rewrites itself with terminal control sequences, so it is drawn only when
    // standard error is a terminal; in a redirected log they would be clutter.
    progressShown_ = !options_.quiet && ::isatty(STDERR_FILENO) == 1;
}

LoggerSession::~LoggerSession()
{
    // end() sets finishing_, so a session already ended by a failed start() or by finish() is not
    // taken down twice.
    if (!finishing_)
        end(exitCode_);
}

void LoggerSession::note(const QString& text) const
{
    // --quiet silences notes only; error() prints regardless.
    if (!options_.quiet)
        error(text);
}

// Goes to standard error, which keeps the samples clean when an output is "-". Also called on the
// meter thread during startOnMeter(), while the session's thread waits.
void LoggerSession::error(const QString& text) const
{
    // Over the progress line, which the next update draws again.
    std::fprintf(stderr, "%sqtv5170-log: %s\n", progressShown_ ? "\r\033[K" : "", qPrintable(text));
    std::fflush(stderr);
}

void LoggerSession::progress() const
{
    // runStart_ and intervalText_ are filled in by startOnMeter(), so nothing can be computed
    // before started_ is set.
    if (!progressShown_ || !started_)
        return;
    // Measured on the monotonic clock, so setting the system time during a run does not bend the
    // elapsed or remaining time.
    const double elapsed = ctx_.clock->monotonicSeconds() - runStart_;
    // The dashes stay when the run has neither a duration nor a sample count; with both given, the
    // duration is shown. For a count, the rest is the samples not yet taken times the interval:
    // 100 wanted, 40 taken, one every 10 s leaves 600 s, shown as 0:10:00.
    QString left = QStringLiteral("-:--:--");
    if (options_.duration)
        left = clockText(*options_.duration - elapsed);
    else if (options_.samples)
        left = clockText(double(*options_.samples - taken_) * SampleClassifier::interval(intervalText_));
    // The count is of stored samples; those still waiting are named apart.
    const QString waiting = waiting_ > 0 ? QStringLiteral(" (%1 waiting)").arg(waiting_) : QString();
    // All the texts go into a single arg() call, which replaces the places in one pass; chained
    // calls could mistake a percent sign inside a reading for a place marker.
    QString line = QStringLiteral("%1 samples%2  elapsed %3  left %4  last %5  %6")
                       .arg(QString::number(stored_), waiting, clockText(elapsed), left,
                            lastReading_.isEmpty() ? QStringLiteral("-") : lastReading_,
                            live_ ? QStringLiteral("LIVE") : QStringLiteral("DEAD"));
    if (mqtt_ && !mqtt_->connected())
        line += QStringLiteral("  MQTT: not connected");
    std::fprintf(stderr, "\r\033[K%s", qPrintable(line));
    std::fflush(stderr);
}

// Returns nothing when the run is going, else the exit code, with whatever was already opened
// closed again by end(). The steps go from harmless to lasting: folder, output check, lock,
// settings, function, output files, and only then the meter and the database.
std::optional<int> LoggerSession::start()
{
    // The window program's folder: the per-user fallback is named after the program, so it is
    // resolved under the window program's name.
    QString why;
    {
        const QString own = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("qtv5170"));
        ctx_.appFolder = AppFolder::resolve(options_.appFolder, &why);
        QCoreApplication::setApplicationName(own);
    }
    if (ctx_.appFolder.isEmpty()) {
        error(why);
        return end(Exit::FolderUnusable);
    }
    // Before anything is opened: an output that is one of the folder's own files would be
    // emptied first.
    for (auto [path, option] : {std::pair{options_.csv, "--csv"}, std::pair{options_.jsonl, "--jsonl"}}) {
        // An empty path means the option was not given, and "-" is standard output; neither can
        // hit a file of the folder.
        if (path.isEmpty() || path == QLatin1String("-"))
            continue;
        if (const QString refused = OutputGuard::refusal(ctx_, path); !refused.isEmpty()) {
            error(QStringLiteral("%1 %2").arg(QLatin1String(option), refused));
            return end(Exit::BadArguments);
        }
    }
    // Taken before the settings and the database are touched, and released last in end(), so that
    // no other holder of the lock works in the folder meanwhile.
    lock_ = std::make_unique<FolderLock>(ctx_.appFolder);
    if (!lock_->acquire(&why)) {
        lock_.reset();
        error(why);
        return end(Exit::FolderUnusable);
    }

    ctx_.io = IoConfig::load(ctx_.iniFile());
    // A missing settings file is normal and passes silently; one that exists but cannot be read is
    // worth a note, yet does not stop the run.
    if (QFileInfo::exists(ctx_.operationFile()) &&
        !OperationFile::read(ctx_.operationFile(), ctx_.operationSettings, &why))
        note(QStringLiteral("cannot read %1 (%2); the defaults apply").arg(ctx_.operationFile(), why));
    // The demo is driven as a GPIB meter on the virtual interface, which is why prepareMeter()
    // gives it the GPIB step.
    ctx_.demo = options_.link == LoggerOptions::Link::Demo;
    if (ctx_.demo)
        ctx_.io.gpibInterface = IoConfig::GpibInterface::Virtual;
    // The run ends by the duration, the count or a signal, never by the stored run time.
    ctx_.operationSettings.sRunTime = QStringLiteral("Continuous");
    // Comes before the outputs are opened: a wrong --range must not cost the user the contents of
    // an existing output file.
    if (std::optional<int> failed = resolveFunction())
        return end(*failed);

    for (auto [output, format, path, option] :
         {std::tuple{&csv_, SampleOutput::Format::Csv, options_.csv, "--csv"},
          std::tuple{&jsonl_, SampleOutput::Format::JsonLines, options_.jsonl, "--jsonl"}}) {
        if (!path.isEmpty() && !output->open(format, path, &why)) {
            error(QStringLiteral("%1 %2: %3").arg(QLatin1String(option), path, why));
            return end(Exit::BadArguments);
        }
    }

    // Has to be set before the meter thread takes over ctx_. Without --interval the stored
    // interval stands.
    if (options_.interval)
        ctx_.operationSettings.sInterval = QString::number(*options_.interval);
    // Kept as a copy so that startMqtt() and startAlarms() can read the configuration without
    // going through ctx_ once the run is going.
    iniFile_ = ctx_.iniFile();
    // From here on ctx_ is the meter thread's: the session waits while it starts the run.
    meter_ = std::make_unique<MeterThread>(ctx_);
    // The database connection and the I/O objects have to be made on the thread that will use
    // them, so the rest of the start runs there. call() hands its result back here, and a failure
    // ends the session as any earlier one does.
    if (std::optional<int> failed =
            meter_->call([this](MeterSession& session) { return startOnMeter(session); }))
        return end(*failed);
    note(QStringLiteral("recording from %1 into %2 (%3, every %4 s)")
             .arg(linkText_, QDir::toNativeSeparators(ctx_.databaseFile()), functionName_, intervalText_));
    if (options_.duration) {
        durationTimer_ = new QTimer(this);
        durationTimer_->setSingleShot(true);
        // Qt's default coarse timer may be off by 5 %, three minutes in an hour, which would cost
        // or add many readings. The extra 400 ms lets the final reading come in: a duration of 10
        // s fires at 10400 ms.
        durationTimer_->setTimerType(Qt::PreciseTimer);
        // Just after the last whole second's reading.
        durationTimer_->setInterval(int(std::llround(*options_.duration * 1000.0)) + 400);
        connect(durationTimer_, &QTimer::timeout, this, [this] { finish(Exit::Done); });
        durationTimer_->start();
    }
    // From here on finish() and progress() take effect, and end() also settles waiting samples and
    // saves the record.
    started_ = true;
    startMqtt();
    startAlarms();
    progress();
    return std::nullopt;
}

// Gives the range as people read it: empty for a function without ranges, "Auto" for 0, else
// number and unit, so 20 in the voltage group becomes "20 V".
QString LoggerSession::rangeText() const
{
    using Group = MeterFunctions::RangeGroup;
    if (function_->group == Group::None)
        return QString();
    if (range_ == 0.0)
        return QStringLiteral("Auto");
    // The last branch can only be the capacity group, since a function without ranges has already
    // returned.
    const char* unit = function_->group == Group::Voltage   ? " V"
                       : function_->group == Group::Current ? " mA"
                       : function_->group == Group::Ohm     ? " kOhm"
                                                            : " nF";
    return QString::number(range_) + QLatin1String(unit);
}

void LoggerSession::startAlarms()
{
    alarms_ = std::make_unique<AlarmWatch>(AlarmConfig::load(iniFile_),
                                           RecordsConfig::load(iniFile_).stationName());
    // Both the alarm and its clearing go to the execution log (the driver's, on the meter thread)
    // and to standard error.
    alarms_->setLog([this](const QString& line) {
        // The line is captured by value because the posted work may run after this handler has
        // returned.
        if (meter_)
            meter_->post([line](MeterSession& session) {
                session.ctx.Meter.ExecLog += line + QStringLiteral("\r\n");
            });
    });
    // Null when no broker is configured. startMqtt() therefore has to run first, and end() drops
    // alarms_ before mqtt_ so that this pointer does not outlive its channel.
    alarms_->setMqtt(mqtt_.get());
    // A raised alarm goes through error() and so is seen even with --quiet; its clearing is only a
    // note.
    connect(alarms_.get(), &AlarmWatch::alarm, this, [this](const AlarmEvent& e) {
        if (e.raised)
            error(QStringLiteral("ALARM %1: %2").arg(e.name(), e.text()));
        else
            note(QStringLiteral("alarm cleared %1: %2").arg(e.name(), e.text()));
    });
    connect(alarms_.get(), &AlarmWatch::problem, this, [this](const QString& why) { error(why); });
}

void LoggerSession::startMqtt()
{
    MqttConfig config = MqttConfig::load(iniFile_);
    // The command line's broker replaces the one from the ini file; the other MQTT settings still
    // come from there.
    if (!options_.mqtt.isEmpty())
        config.setBroker(options_.mqtt);
    // mqtt_ then stays null, which the other methods test before they use it.
    if (!config.active())
        return;
    mqtt_ = std::make_unique<MqttChannel>();
    // The broker only watches: its troubles are told once each and never end or hold the run.
    const QString broker = config.brokerName();
    connect(mqtt_.get(), &MqttChannel::connectionChanged, this, [this, broker](bool up, const QString& why) {
        if (up)
            note(QStringLiteral("MQTT: publishing to %1 under %2").arg(broker, mqtt_->prefix()));
        else
            error(QStringLiteral("MQTT: not connected: %1; the run goes on, readings wait").arg(why));
        progress();
    });
    connect(mqtt_.get(), &MqttChannel::dropped, this, [this](qint64 total) {
        // Tells the first loss and then every 3600th: totals 1, 3600, 7200. With one reading lost
        // each second that is about one message an hour instead of one a second.
        if (total == 1 || total % 3600 == 0)
            error(
                QStringLiteral("MQTT: the queue is full: %1 readings dropped from it so far (all are stored)")
                    .arg(total));
    });
    mqtt_->start(config, RecordsConfig::load(iniFile_).stationName());
    // Uses the identity copied by startOnMeter(), so the session's thread does not have to ask the
    // meter itself.
    mqtt_->meter({identity_, functionName_, rangeText(), QString()});
    mqtt_->status(live_ ? QStringLiteral("LIVE") : QStringLiteral("DEAD"));
}

// Runs on the meter thread while start() waits for it, which is why it may fill in the session's
// members without a lock. The meter is contacted before the old trace is touched: if it is silent,
// the trace stays where it was.
std::optional<int> LoggerSession::startOnMeter(MeterSession& session)
{
    // The database connection of this thread; the session's thread has none.
    const QString why = session.openDatabase(QString::fromLatin1(Database::defaultConnection));
    if (!why.isEmpty()) {
        error(why);
        return Exit::DatabaseFailed;
    }
    // Makes the connection known to the stores built later from ctx_, such as those in
    // saveTheRecord().
    ctx_.dbConnection = session.dbConnection;
    session.store = std::make_unique<TraceStore>(ctx_.dbConnection);
    TraceStore& store = *session.store;

    if (std::optional<int> failed = prepareMeter(session))
        return failed;

    // Never wiped unasked: the trace an earlier session left is first kept as a record, as the
    // window program's start-up question answered Yes does.
    QSqlError sqlError;
    const std::optional<TraceRecovery::Unsaved> unsaved = TraceRecovery::find(store, &sqlError);
    // An empty result has two meanings: with a valid error the table could not be read, without
    // one there is simply nothing to recover.
    if (!unsaved && sqlError.isValid()) {
        error(QStringLiteral("the working trace cannot be read: %1").arg(Database::errorText(sqlError)));
        return Exit::DatabaseFailed;
    }
    // If the old trace cannot be kept, the start fails here, before clear() would destroy the only
    // copy.
    if (unsaved) {
        const std::optional<TraceRecordHeader> kept =
            TraceRecovery::keep(store, *unsaved, ctx_.clock->now(), nullptr, &sqlError);
        if (!kept) {
            error(QStringLiteral("the unsaved working trace cannot be kept as a record: %1")
                      .arg(Database::errorText(sqlError)));
            return Exit::DatabaseFailed;
        }
        // Not a failure, but sent through error() so that --quiet does not hide that a record was
        // added.
        error(QStringLiteral("the unsaved working trace (%1 samples) was kept as trace record %2")
                  .arg(unsaved->samples)
                  .arg(kept->recNo));
    }
    if (!store.clear(&sqlError)) {
        error(QStringLiteral("cannot start a new trace: %1").arg(Database::errorText(sqlError)));
        return Exit::DatabaseFailed;
    }

    if (std::optional<int> failed = chooseFunction(session))
        return failed;

    auto receivers = std::make_unique<Receivers>(*this, ctx_, store);
    // The run takes ownership of the receivers below; this plain pointer is valid only as long as
    // the run lives, and end() clears it once the meter thread is gone.
    receivers_ = receivers.get();
    // Set before the start, so that the limit holds from the first sample on.
    receivers_->recorder.setWaitingLimit(SampleRecorder::waitingLimitFrom(ctx_.iniFile()));
    session.run = std::make_unique<SamplingRun>(ctx_, std::move(receivers));
    // The same call starts and stops a run. It returns no result, so bRunning afterwards shows
    // whether the start worked.
    session.run->cmdStart_Click();
    if (!ctx_.bRunning) {
        error(QStringLiteral("the meter did not answer on %1").arg(linkText_));
        return Exit::MeterSilent;
    }
    // Copied for the session's thread, which needs these for the progress line, the messages and
    // MQTT without reaching into the meter thread's objects.
    runStart_ = session.run->dRunStart;
    intervalText_ = receivers_->intervalText;
    identity_ = ctx_.Meter.identityForRecord();
    return std::nullopt;
}

// Builds both I/O objects whatever the link, sets ports and addresses from the command line or the
// stored settings, and then makes the first contact with the meter.
std::optional<int> LoggerSession::prepareMeter(MeterSession& session)
{
    auto serialIo = std::make_unique<SerialIo>(ctx_.io);
    auto gpibIo = std::make_unique<GpibIo>(ctx_.io);
    // The meter session owns the objects after the moves below; these plain pointers are for
    // setting them up and for the meter driver, which must not outlast them in use.
    SerialIo* serial = serialIo.get();
    GpibIo* gpib = gpibIo.get();
    session.serial = std::move(serialIo);
    session.gpib = std::move(gpibIo);
    gpib->setClock(ctx_.clock);
    ctx_.Meter.setClock(ctx_.clock);
    ctx_.Meter.setIoObjects(gpib, serial);

    const OperationSettings& s = ctx_.operationSettings;
    const int port = options_.link == LoggerOptions::Link::Rs232 ? options_.comPort : s.iComPort;
    // A stored port of zero counts as not set and leaves the serial object's own default.
    if (port > 0)
        serial->setPortNumber(port);
    if (s.iBaudRate > 0)
        serial->setBaudRate(s.iBaudRate);
    // An address from --gpib is set without a test, because 0 is a valid primary address; a stored
    // 0 means none was stored.
    if (options_.link == LoggerOptions::Link::Gpib)
        gpib->setPrimaryAddress(options_.gpibAddress);
    else if (s.iGPIBAddr > 0)
        gpib->setPrimaryAddress(s.iGPIBAddr);

    QStringList steps;
    switch (options_.link) {
    case LoggerOptions::Link::Rs232:
        steps = {QStringLiteral("RS232")};
        break;
    case LoggerOptions::Link::Gpib:
    case LoggerOptions::Link::Demo:
        steps = {QStringLiteral("GPIB")};
        break;
    case LoggerOptions::Link::Stored:
        steps = connectionSteps(s);
        break;
    }
    // Only the stored link can give no steps, hence the message about the settings file.
    if (steps.isEmpty()) {
        error(QStringLiteral("no connection is stored in %1: give --rs232 N, --gpib ADDR or --demo")
                  .arg(QDir::toNativeSeparators(ctx_.operationFile())));
        return Exit::BadArguments;
    }
    // Port and address are read back from the I/O objects, so the text names what is really in
    // effect, defaults included. Port 2 is entry 1 of the port table; a number outside 1 to 4
    // shows "?" instead of reading past the table.
    const int n = serial->portNumber();
    if (ctx_.demo)
        linkText_ = QStringLiteral("the virtual meter");
    else if (steps.constLast() == QLatin1String("RS232"))
        linkText_ =
            QStringLiteral("serial port %1 (%2)")
                .arg(n)
                .arg(n >= 1 && n <= 4 ? ctx_.io.serialPorts[std::size_t(n - 1)] : QStringLiteral("?"));
    else
        linkText_ = QStringLiteral("GPIB address %1 (%2)")
                        .arg(gpib->primaryAddress())
                        .arg(IoConfig::interfaceName(ctx_.io.gpibInterface));

    // Every step is applied in order, so the last one decides, and linkText_ above is built from
    // that one.
    for (const QString& method : steps)
        ctx_.Meter.setConnectMethod(method);
    // The first real exchange with the meter. The connection's own error is preferred for the
    // message, the driver's last error stands in when there is none.
    if (!ctx_.Meter.SESR_PON()) {
        QString reason = ctx_.Meter.connectError();
        if (reason.isEmpty())
            reason = ctx_.Meter.lastError();
        error(QStringLiteral("the meter did not answer on %1%2")
                  .arg(linkText_, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        return Exit::MeterSilent;
    }
    return std::nullopt;
}

// Chooses function and range from options and settings alone, without a meter, so that start() can
// call it early. chooseFunction() sends the choice to the meter later.
std::optional<int> LoggerSession::resolveFunction()
{
    const OperationSettings& s = ctx_.operationSettings;
    const MeterFunctions::Function* function = nullptr;
    if (!options_.function.isEmpty()) {
        function = MeterFunctions::find(options_.function);
    } else {
        // The stored name holds its first ten characters only.
        const QString stored = s.sLastFunction.value().trimmed();
        // Both sides are cut to ten characters. The loop does not stop at a match, so of two names
        // that begin alike the later one is taken. An empty stored name matches nothing and leads
        // to the DC voltage default below.
        for (const MeterFunctions::Function& f : MeterFunctions::all()) {
            if (!stored.isEmpty() && QString::fromUtf8(f.name).left(10) == stored.left(10))
                function = &f;
        }
        if (!function)
            function = MeterFunctions::find(QStringLiteral("cmdDCV"));
    }

    using Group = MeterFunctions::RangeGroup;
    double range = 0.0;
    // A range given on the command line must fit the function; without one, the range stored for
    // the function's own group is used. 0 stands for automatic, and is also what a function
    // without ranges keeps.
    if (!options_.range.isEmpty()) {
        const QString caption = QString::fromUtf8(function->caption);
        if (function->group == Group::None) {
            error(QStringLiteral("--range %1: %2 has no range").arg(options_.range, caption));
            return Exit::BadArguments;
        }
        const std::optional<double> chosen = MeterFunctions::findRange(*function, options_.range);
        if (!chosen) {
            error(QStringLiteral("--range %1: not a range of %2 (%3)")
                      .arg(options_.range, caption, MeterFunctions::rangeList(function->group)));
            return Exit::BadArguments;
        }
        range = *chosen;
    } else {
        switch (function->group) {
        case Group::Voltage:
            range = OperationSettings::rangeFromStored(s.iRangeVolt);
            break;
        case Group::Current:
            range = OperationSettings::rangeFromStored(s.iRangeCurr);
            break;
        case Group::Ohm:
            range = OperationSettings::rangeFromStored(s.iRangeOhm);
            break;
        case Group::Capacity:
            range = OperationSettings::rangeFromStored(s.iRangeCap);
            break;
        case Group::None:
            break;
        }
    }
    // Set only once both are settled, so a refused range leaves no half-made choice behind.
    function_ = function;
    range_ = range;
    return std::nullopt;
}

std::optional<int> LoggerSession::chooseFunction(MeterSession&)
{
    // select() returns the function's name, not whether it worked, so the driver has to be asked
    // separately.
    functionName_ = MeterFunctions::select(ctx_.Meter, *function_, range_);
    if (ctx_.Meter.lastCommandFailed()) {
        error(QStringLiteral("the meter did not answer on %1: %2").arg(linkText_, ctx_.Meter.lastError()));
        return Exit::MeterSilent;
    }
    return std::nullopt;
}

void LoggerSession::linkChanged(bool live)
{
    // Repeated reports of the same state print nothing, while the alarms and MQTT below are told
    // each time.
    if (live != live_ && started_)
        note(live ? QStringLiteral("the meter answers again") : QStringLiteral("the meter does not answer"));
    live_ = live;
    if (alarms_)
        alarms_->link(live);
    if (mqtt_)
        mqtt_->status(live ? QStringLiteral("LIVE") : QStringLiteral("DEAD"));
    progress();
}

// Takes one outcome of the recorder in the session's thread. taken_ counts samples due for
// storing, including those that wait, while stored_ counts only those that reached the database.
void LoggerSession::sampleStored(const SampleRecorder::Outcome& outcome)
{
    using Status = SampleRecorder::Outcome::Status;
    waiting_ = outcome.waiting;
    if (alarms_ && outcome.status != Status::Skipped)
        alarms_->storing(outcome.status == Status::Waiting, Database::errorText(outcome.error));
    // Earlier samples that have now been stored go out before the present one, which keeps the
    // outputs in the order of recording.
    for (const StoredSample& sample : outcome.writtenBack)
        sampleWritten(sample);
    // True only for the first loss of an episode: 1 dropped now and 1 in the episode gives the
    // message; at the next loss the episode stands at 2 and nothing is printed.
    if (outcome.droppedNow > 0 && outcome.droppedNow == outcome.droppedLately.count)
        error(
            QStringLiteral("the queue of samples waiting to be stored is full (%1): the oldest are dropped, "
                           "from %2 on")
                .arg(outcome.waitingLimit)
                .arg(TimeText::dateTime(outcome.droppedLately.first)));
    if (outcome.storingChanged)
        storingChanged(outcome);
    // A skipped reading is not due for storing, so it must not count towards --samples.
    if (outcome.status == Status::Skipped) {
        progress();
        return;
    }
    ++taken_;
    if (outcome.status == Status::Stored)
        sampleWritten(outcome.sample);
    progress();
    // Waiting samples count too, so a database that takes no writes cannot make the run endless.
    // The end is put off to the event loop, so that this method has returned before end() takes
    // the session apart.
    if (options_.samples && taken_ >= *options_.samples)
        QTimer::singleShot(0, this, [this] { finish(Exit::Done); });
}

// Called only when storing starts to fail or works again, and tells the two apart by whether
// anything is waiting.
void LoggerSession::storingChanged(const SampleRecorder::Outcome& outcome)
{
    if (outcome.waiting > 0 || outcome.status == SampleRecorder::Outcome::Status::Waiting) {
        // Once an episode: the run goes on and the samples wait in order.
        error(QStringLiteral("cannot store samples in %1 for now: %2; they wait (up to %3) and are stored "
                             "once it takes writes again")
                  .arg(QDir::toNativeSeparators(ctx_.databaseFile()), Database::reasonText(outcome.error))
                  .arg(outcome.waitingLimit));
        return;
    }
    storedAgain(outcome.unstored, outcome.droppedLately);
}

// Used both during the run and by settleWaiting() at its end. It prints through error(), as the
// message that storing failed did, so that a --quiet log shows both ends of the episode.
void LoggerSession::storedAgain(const SampleRecorder::Span& waited, const SampleRecorder::Span& dropped)
{
    QString text = QStringLiteral("stored again in %1: %2 sample(s) from %3 to %4 waited")
                       .arg(QDir::toNativeSeparators(ctx_.databaseFile()))
                       .arg(waited.count)
                       .arg(TimeText::dateTime(waited.first), TimeText::dateTime(waited.last));
    if (dropped.count > 0)
        text += QStringLiteral(", %1 of them from %2 to %3 were dropped (the queue was full)")
                    .arg(dropped.count)
                    .arg(TimeText::dateTime(dropped.first), TimeText::dateTime(dropped.last));
    error(text);
}

// The one way to the outputs, MQTT and the alarms, reached only by samples already in the
// database, whether at once, after waiting, or in the final settling.
void LoggerSession::sampleWritten(const StoredSample& sample)
{
    ++stored_;
    lastReading_ = sample.primary;
    if (mqtt_)
        mqtt_->reading(sample, functionName_, rangeText());
    if (alarms_) {
        // The reading is number and unit with a space between: "1.234 V" splits into "1.234" and
        // "V".
        const QString number = sample.primary.section(QLatin1Char(' '), 0, 0);
        alarms_->reading(Overload::readingValue(QStringView(number)), number,
                         sample.primary.section(QLatin1Char(' '), 1), sample.seqNo,
                         TimeText::parseDateTime(sample.recTime), conditions_.limMax, conditions_.limMin);
    }
    for (auto [output, path, option] :
         {std::tuple{&csv_, options_.csv, "--csv"}, std::tuple{&jsonl_, options_.jsonl, "--jsonl"}}) {
        // Closing a failed output makes isOpen() false, so its message appears once and later
        // samples pass it by. The other output goes on until the run ends.
        if (output->isOpen() && !output->write(sample)) {
            output->close();
            // A reader that went away (a pipe into head) ends the run as done; a file that
            // cannot take more is a failure.
            const bool stdOut = path == QLatin1String("-");
            error(QStringLiteral("%1 %2: cannot be written any more; the run ends")
                      .arg(QLatin1String(option), path));
            QTimer::singleShot(0, this,
                               [this, stdOut] { finish(stdOut ? Exit::Done : Exit::FolderUnusable); });
        }
    }
}

// Runs on the meter thread, where the recorder lives. Without receivers no run was made, and the
// empty result reads as nothing waiting and nothing lost.
SampleRecorder::Settled LoggerSession::settleOnMeter()
{
    if (!receivers_)
        return {};
    return receivers_->recorder.settle(lastTryMs, ctx_.appFolder, [this] { return ctx_.clock->now(); });
}

// The last chance for waiting samples. It must run after the run has stopped and before the
// outputs close and the record is saved, so that samples stored late are in both.
int LoggerSession::settleWaiting()
{
    const SampleRecorder::Settled settled = meter_->call([this](MeterSession&) { return settleOnMeter(); });
    for (const StoredSample& sample : settled.written)
        sampleWritten(sample);
    if (settled.storedAgain)
        storedAgain(settled.waited, settled.droppedLately);
    int exitCode = Exit::Done;
    const QString db = QDir::toNativeSeparators(ctx_.databaseFile());
    if (settled.left > 0) {
        // A file name means the rest was saved outside the database; without one, settled.why
        // holds the reason that failed too.
        if (!settled.file.isEmpty())
            error(
                QStringLiteral("%1 of %2 waiting sample(s) could not be stored in %3; they were saved in %4")
                    .arg(settled.left)
                    .arg(settled.waiting)
                    .arg(db, QDir::toNativeSeparators(settled.file)));
        else
            error(QStringLiteral("%1 waiting sample(s) could not be stored in %2, nor saved beside it: %3")
                      .arg(settled.left)
                      .arg(db, settled.why));
        exitCode = Exit::NotAllStored;
    }
    const SampleRecorder::Span& dropped = settled.droppedTotal;
    // Checked apart from what is left: a queue that emptied in the end may still have lost samples
    // earlier in the run.
    if (dropped.count > 0) {
        error(QStringLiteral("%1 sample(s) from %2 to %3 were dropped: the queue of waiting samples was full")
                  .arg(dropped.count)
                  .arg(TimeText::dateTime(dropped.first), TimeText::dateTime(dropped.last)));
        exitCode = Exit::NotAllStored;
    }
    return exitCode;
}

// Ends a running session and the event loop. When several reasons come together, such as the
// duration and the count, the first one sets the exit code and the others return here.
void LoggerSession::finish(int exitCode)
{
    if (finishing_ || !started_)
        return;
    QCoreApplication::exit(end(exitCode));
}

// Also serves a start that failed halfway, so each part is tested before use. The order matters:
// stop the run, deliver its last reports, settle the queue, save the record, and only then close
// things.
int LoggerSession::end(int exitCode)
{
    // Set first, because the events delivered below may ask for the end again.
    finishing_ = true;
    if (durationTimer_)
        durationTimer_->stop();
    if (meter_) {
        // The run's own stop (its timer, its end time), after the reading in flight.
        meter_->call([this](MeterSession& session) {
            // The call is a toggle: without the test for bRunning, a run that had already stopped
            // would be started again.
            if (session.run && ctx_.bRunning)
                session.run->cmdStart_Click();
        });
        // Every reading stored before the stop reaches the outputs and the count.
        QCoreApplication::sendPostedEvents(this);
    }
    // Draws the final figures and leaves that line standing; the messages that follow start on a
    // fresh one.
    if (progressShown_ && started_) {
        progress();
        std::fprintf(stderr, "\n");
    }
    if (started_ && meter_) {
        const int settled = settleWaiting();
        // An earlier failure keeps its own code; samples left over only change the result of a run
        // that was otherwise done.
        if (exitCode == Exit::Done)
            exitCode = settled;
    }

    // After a database failure no save is tried. Any other code, even an output that could not be
    // written, still lets the record be saved.
    if (started_ && exitCode != Exit::DatabaseFailed && options_.saveRecord && meter_)
        exitCode =
            meter_->call([this, exitCode](MeterSession& session) { return saveRecord(session, exitCode); });
    if (started_)
        note(QStringLiteral("%1 samples stored").arg(stored_));
    if (alarms_) {
        // A command started by the last alarm gets a moment to tell its person.
        alarms_->finish(5000);
        alarms_.reset();
    }
    if (mqtt_) {
        // Sent before the channel is stopped, while it can still be published.
        mqtt_->status(QStringLiteral("STOPPED"));
        mqtt_->stop();
        mqtt_.reset();
    }

    // Ending the meter thread closes the I/O objects (a GPIB meter goes back to local) and the
    // database connection.
    if (meter_) {
        meter_->stop();
        meter_.reset();
    }
    // The run, and the receivers with it, went with the meter thread.
    receivers_ = nullptr;
    csv_.close();
    jsonl_.close();
    // Last of all: the database and the output files are closed before the folder is given up.
    lock_.reset();
    exitCode_ = exitCode;
    return exitCode;
}

// Runs on the meter thread, which owns the store. It passes the given exit code through and
// replaces it only when the count or the save fails.
int LoggerSession::saveRecord(MeterSession& session, int exitCode)
{
    if (!session.store || !receivers_)
        return exitCode;
    QSqlError sqlError;
    // No value means the table could not be read, which is a failure; a count of 0 is an empty run
    // and leaves no record.
    const std::optional<qint64> count = session.store->count(&sqlError);
    TraceRecordHeader header;
    header.memo = *options_.saveRecord;
    header.startTime = TimeText::dateTime(receivers_->recorder.startTime);
    header.endTime =
        receivers_->endTime.isEmpty() ? TimeText::dateTime(ctx_.clock->now()) : receivers_->endTime;
    header.primaryUnit = receivers_->primaryUnit;
    header.secondUnit = receivers_->secondUnit;
    header.recStyle = QStringLiteral("0");
    header.meter = ctx_.Meter.identityForRecord();
    if (count && *count == 0) {
        note(QStringLiteral("no sample was stored: no record saved"));
    } else if (!count) {
        error(QStringLiteral("cannot save the trace as a record: %1").arg(Database::errorText(sqlError)));
        exitCode = Exit::DatabaseFailed;
    } else {
        // Should the save fail, or the logger be stopped while it waits for the server, the next
        // start recovers the trace with the memo asked for. Without it the save is still tried.
        session.store->keepMemo(header.memo);
        if (!saveTheRecord(header))
            exitCode = Exit::DatabaseFailed;
    }
    return exitCode;
}

bool LoggerSession::saveTheRecord(TraceRecordHeader& header)
{
    QSqlError sqlError;
    std::unique_ptr<RecordStore> records = makeRecordStore(ctx_);
    if (records->saveRecord(header, &sqlError)) {
        note(QStringLiteral("saved as trace record %1").arg(header.recNo));
        return true;
    }
    if (!records->isServer()) {
        // The trace stays in the working table: the next run (or the window program) keeps it.
        error(QStringLiteral("cannot save the trace as a record: %1").arg(records->failureText(sqlError)));
        return false;
    }
    // A server away for a moment (a restart, the network) is waited for, a bounded time with
    // back-off; then the record is kept in the local file rather than left as a bare trace.
    const QSettings ini(ctx_.iniFile(), QSettings::IniFormat);
    bool ok = false;
    // Read as text and then converted, so that a missing, negative or unreadable value falls back
    // to 180 s. 0 is accepted and means no second try: the loop below is not entered.
    int limitSec = ini.value(QStringLiteral("Records/SaveRetrySeconds")).toString().toInt(&ok);
    if (!ok || limitSec < 0)
        limitSec = 180;
    error(QStringLiteral("cannot save the trace on the records server: %1; trying again for up to %2 s")
              .arg(records->failureText(sqlError))
              .arg(limitSec));
    QElapsedTimer waited;
    waited.start();
    // The pause doubles from 1 s up to 30 s: 1, 2, 4, 8, 16, 30, 30. Each is cut to the time left,
    // so with a limit of 5 s and quick failures the pauses are 1, 2 and 2 s. The sleep holds up
    // the meter thread, whose run has already stopped.
    int pauseMs = 1000;
    while (waited.elapsed() < qint64(limitSec) * 1000) {
        QThread::msleep(
            std::min<qint64>(pauseMs, std::max<qint64>(0, qint64(limitSec) * 1000 - waited.elapsed())));
        pauseMs = std::min(pauseMs * 2, 30000);
        records = makeRecordStore(ctx_);
        if (records->saveRecord(header, &sqlError)) {
            note(QStringLiteral("saved as trace record %1 on the records server after %2 s")
                     .arg(header.recNo)
                     .arg(waited.elapsed() / 1000));
            return true;
        }
    }
    // Kept now, because the final message has to name the server's failure beside the local
    // outcome.
    const QString server = records->failureText(sqlError);
    LocalRecordStore local(ctx_.dbConnection);
    // A number left in the header by a try on the server must not be carried into the local file.
    header.recNo = 0;
    QSqlError localError;
    if (!local.saveRecord(header, &localError)) {
        error(QStringLiteral("cannot save the trace as a record on the server (%1) nor in %2: %3")
                  .arg(server, QDir::toNativeSeparators(ctx_.databaseFile()), local.failureText(localError)));
        return false;
    }
    // Counts as saved, so the exit code stays, but it goes through error() because the record is
    // not where the user asked for it.
    error(QStringLiteral(
              "the records server could not be reached for %1 s (%2): the trace was kept as record %3 "
              "of the local file %4; qtv5170 --move-records-to-server copies it to the server")
              .arg(limitSec)
              .arg(server)
              .arg(header.recNo)
              .arg(QDir::toNativeSeparators(ctx_.databaseFile())));
    return true;
}
