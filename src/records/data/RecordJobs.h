#pragma once

#include <QObject>
#include <QSqlError>
#include <QString>

#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// How a record job ended. value carries what the job made (a record header, a found trace), handed
// to the window thread with the result; it is never touched by both threads.
struct RecordJobResult {
    enum class Status { Ok, Cancelled, Failed };
    Status status = Status::Ok;
    QString error; // the message to show when Failed
    std::any value;

    bool ok() const { return status == Status::Ok; }
    static RecordJobResult failed(QString text)
    {
        RecordJobResult r;
        r.status = Status::Failed;
        r.error = std::move(text);
        return r;
    }
    static RecordJobResult cancelled()
    {
        RecordJobResult r;
        r.status = Status::Cancelled;
        return r;
    }
};
Q_DECLARE_METATYPE(RecordJobResult)

// What a job may use on the worker thread: the cancel flag to poll between chunks, the progress
// to report, and the worker's own connections (made on this thread, used only here).
class RecordJobContext {
public:
    bool cancelled() const { return cancel_->load(); }
    // Queued to the window thread; cheap enough to call once a chunk.
    void progress(qint64 done, qint64 total) const { progress_(done, total); }
    // The worker's own connection to this SQLite file, opened on first use and kept while the
    // file stays the same. Empty with *why set when it cannot be opened.
    QString localConnection(const QString& databaseFile, QString* why = nullptr);
    // The connection name this worker's records-server store uses (one per worker: Qt's names
    // are the process's).
    QString serverConnection() const;

private:
    friend class RecordJobs;
    std::shared_ptr<std::atomic_bool> cancel_;
    std::function<void(qint64, qint64)> progress_;
    QObject* runner_ = nullptr;
};

using RecordJob = std::function<RecordJobResult(RecordJobContext&)>;

// The record-job worker: one thread, one job at a time, its own database connections. Lives on the
// thread that made it (the window's); jobs run on its thread and talk back only through queued
// signals carrying values.
class RecordJobs : public QObject {
    Q_OBJECT

public:
    explicit RecordJobs(QObject* parent = nullptr);
    // Cancels a running job and waits for it to end (it rolls back), then closes the worker's
    // connections on its own thread.
    ~RecordJobs() override;

    // Starts job unless one is running (then false). done runs on this object's thread when the
    // job has ended, after finished().
    bool start(const QString& label, RecordJob job, std::function<void(const RecordJobResult&)> done = {});
    bool busy() const { return busy_; }
    QString label() const { return label_; }
    // Asks the running job to stop at its next chunk.
    void cancel();
    // Waits, without running this thread's events, until the running job has ended on the worker
    // (a cancelled save has rolled back); false when it timed out. Its done still comes through
    // this thread's event loop.
    bool waitIdle(int timeoutMs);

Q_SIGNALS:
    void busyChanged(bool busy);
    void progress(qint64 done, qint64 total);
    void finished(const RecordJobResult& result);

private:
    QThread* thread_ = nullptr;
    QObject* runner_ = nullptr; // lives on thread_
    bool busy_ = false;
    QString label_;
    quint64 serial_ = 0;
    std::shared_ptr<std::atomic_bool> cancel_;
    // Whether a job's body is running on the worker, for waitIdle.
    struct Body {
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;
    };
    std::shared_ptr<Body> body_ = std::make_shared<Body>();
};
