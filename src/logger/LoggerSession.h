#pragma once

#include "acquisition/run/StoreReceivers.h"
#include "core/CoreContext.h"
#include "logger/LoggerOptions.h"
#include "logger/MeterFunctions.h"
#include "logger/SampleOutputs.h"
#include "telemetry/AlarmOutputs.h"
#include "telemetry/MqttChannel.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class FolderLock;
class MeterThread;
class QTimer;
struct MeterSession;

// One headless logging session: the application folder held, the settings and the database of
// the window program, the meter connected and set, a new working trace, the run until its
// duration, its sample count or a signal, and the end (record saved, meter back to local).
//
// Two threads: the session's own (options, outputs, progress, the duration) and the meter thread,
// where the driver, the run and the database connection live (ctx_ belongs to it from the start
// of the meter thread on). The run's reports come over as queued calls carrying values; the start
// and the end are calls the session waits for, having nothing else to do meanwhile.
class LoggerSession : public QObject {
    Q_OBJECT

public:
    explicit LoggerSession(LoggerOptions options, QObject* parent = nullptr);
    ~LoggerSession() override;

    // Everything up to the run's start. An exit code when the session ended already (it failed),
    // none while the run goes on; the session then ends the event loop with its exit code.
    std::optional<int> start();

    // Ends the run and the session with this exit code (a signal, the duration, the count).
    void finish(int exitCode);

private:
    class Receivers;
    friend class Receivers;

    void note(const QString& text) const;  // on standard error unless --quiet
    void error(const QString& text) const; // on standard error always
    void progress() const;
    std::optional<int> resolveFunction(); // the function and range to measure, checked
    // ---- on the meter thread ----
    std::optional<int> startOnMeter(MeterSession& session);
    std::optional<int> prepareMeter(MeterSession& session);
    std::optional<int> chooseFunction(MeterSession& session); // sent to the meter
    int saveRecord(MeterSession& session, int exitCode);
    // --save-record on the store of the settings; a records server away is waited for
    // ([Records] SaveRetrySeconds, default 180), then the record is kept in the local file.
    bool saveTheRecord(TraceRecordHeader& header);
    // The end's last try for samples still waiting, then the file beside the database.
    SampleRecorder::Settled settleOnMeter();
    // ----
    int end(int exitCode);

    void sampleStored(const SampleRecorder::Outcome& outcome);
    void sampleWritten(const StoredSample& sample); // in the database: counted and put out
    void storingChanged(const SampleRecorder::Outcome& outcome);
    void storedAgain(const SampleRecorder::Span& waited, const SampleRecorder::Span& dropped);
    // Done, or NotAllStored when some samples were saved beside the database or dropped.
    int settleWaiting();
    void linkChanged(bool live);
    void startMqtt();
    void startAlarms();
    QString rangeText() const;

    LoggerOptions options_;
    CoreContext ctx_; // the meter thread's once it runs
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<MeterThread> meter_;
    Receivers* receivers_ = nullptr; // the meter thread's, owned by its run
    double runStart_ = 0.0;          // copied from the run at its start
    QString intervalText_;           // the run's sampling interval, copied at its start
    QString identity_;               // the meter's, asked at the run's start
    QString iniFile_;                // QTV-5170.ini, for the settings read after the start
    SampleConditions conditions_;    // the run's limits and math (none: the logger sets none)
    SampleOutput csv_;
    SampleOutput jsonl_;
    std::unique_ptr<MqttChannel> mqtt_; // none: MQTT is off
    std::unique_ptr<AlarmWatch> alarms_;
    QTimer* durationTimer_ = nullptr;
    const MeterFunctions::Function* function_ = nullptr;
    double range_ = 0.0;
    QString linkText_;     // what the messages call the connection
    QString functionName_; // as the meter reports it
    QString lastReading_;  // "3.21 V"
    qint64 stored_ = 0;    // in the database
    qint64 taken_ = 0;     // stored or waiting
    qint64 waiting_ = 0;   // waiting to be stored, as the last reading's storing told
    static constexpr int lastTryMs = 5000;
    bool live_ = true;
    bool progressShown_ = false; // standard error is a terminal and --quiet is off
    bool started_ = false;       // the run is on (start() returned none)
    bool finishing_ = false;
    int exitCode_ = 0;
};
