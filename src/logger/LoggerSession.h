#pragma once

#include "acquisition/run/StoreReceivers.h"
#include "core/CoreContext.h"
#include "logger/LoggerOptions.h"
#include "logger/MeterFunctions.h"
#include "logger/SampleOutputs.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class GpibIo;
class FolderLock;
class QTimer;
class SamplingRun;
class SerialIo;
class TraceStore;
struct TraceRecordHeader;

// One headless logging session: the application folder held, the settings and the database of
// the window program, the meter connected and set, a new working trace, the run until its
// duration, its sample count or a signal, and the end (record saved, meter back to local).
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
    std::optional<int> prepareMeter();
    std::optional<int> resolveFunction(); // the function and range to measure, checked
    std::optional<int> chooseFunction();  // sent to the meter
    int end(int exitCode);

    void sampleStored(const SampleRecorder::Outcome& outcome);
    void sampleWritten(const StoredSample& sample); // in the database: counted and put out
    void storingChanged(const QSqlError& why);
    // The end's last try for samples still waiting, then the file beside the database. Done, or
    // NotAllStored when some were saved beside or dropped.
    int settleWaiting();
    // --save-record: on the store of the settings; a records server away is waited for
    // ([Records] SaveRetrySeconds, default 180), then the record is kept in the local file.
    bool saveTheRecord(TraceRecordHeader& header);
    void linkChanged(bool live);

    LoggerOptions options_;
    CoreContext ctx_;
    std::unique_ptr<FolderLock> lock_;
    std::unique_ptr<SerialIo> serial_;
    std::unique_ptr<GpibIo> gpib_;
    std::unique_ptr<TraceStore> store_;
    std::unique_ptr<SamplingRun> run_;
    Receivers* receivers_ = nullptr; // owned by run_
    SampleOutput csv_;
    SampleOutput jsonl_;
    QTimer* durationTimer_ = nullptr;
    const MeterFunctions::Function* function_ = nullptr;
    double range_ = 0.0;
    QString linkText_;     // what the messages call the connection
    QString functionName_; // as the meter reports it
    QString primaryUnit_;  // the trace's units, those of its first sample
    QString secondUnit_;
    QString lastReading_; // "3.21 V"
    qint64 stored_ = 0;   // in the database
    qint64 taken_ = 0;    // stored or waiting
    static constexpr int lastTryMs = 5000;
    bool live_ = true;
    bool progressShown_ = false; // standard error is a terminal and --quiet is off
    bool started_ = false;       // the run is on (start() returned none)
    bool finishing_ = false;
    int exitCode_ = 0;
};
