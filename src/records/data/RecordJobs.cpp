/*
 * Runs record jobs one at a time on a worker thread and hands each outcome back through the event
 * loop of the thread that owns the object. start() posts the job to a Runner living on the worker,
 * with a context holding the cancel flag, the progress callback and access to the worker's
 * connections. busy_, label_ and serial_ belong to the owner's thread; the two threads share the
 * atomic cancel flag and Body, whose mutex guards running.
 */
#include "records/data/RecordJobs.h"

#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

// The connections of the worker, one name per worker object (a test may run two).
QString localName(const void* runner)
{
    return QStringLiteral("QTV5170-job-%1").arg(quintptr(runner), 0, 16);
}

QString serverName(const void* runner)
{
    return QString::fromLatin1(PgRecordStore::connectionName) +
           QStringLiteral("-job-%1").arg(quintptr(runner), 0, 16);
}

// Lives on the worker thread: what it opened is closed there too.
class Runner : public QObject {
public:
    QString openFile;
    QString connection;

    // Must run on the worker thread, since a Qt SQL connection may be used only by the thread that
    // made it.
    void closeAll()
    {
        if (!connection.isEmpty())
            Database::close(connection);
        connection.clear();
        openFile.clear();
        Database::close(serverName(this));
    }
};

} // namespace

QString RecordJobContext::localConnection(const QString& databaseFile, QString* why)
{
    auto* runner = static_cast<Runner*>(runner_);
    const QString file = QFileInfo(databaseFile).absoluteFilePath();
    // Compared as absolute paths, so a relative and a full spelling of one file share the
    // connection. Another file reuses the same connection name, so the old one is closed first; a
    // failed open leaves both fields empty and the next call tries again.
    if (runner->openFile == file && QSqlDatabase::contains(runner->connection))
        return runner->connection;
    runner->closeAll();
    const QString name = localName(runner);
    const QString reason = Database::open(file, name);
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return {};
    }
    runner->connection = name;
    runner->openFile = file;
    return name;
}

QString RecordJobContext::serverConnection() const
{
    return serverName(runner_);
}

RecordJobs::RecordJobs(QObject* parent)
    : QObject(parent)
    , thread_(new QThread(this))
    , runner_(new Runner)
{
    static const int registered = qRegisterMetaType<RecordJobResult>();
    Q_UNUSED(registered);
    thread_->setObjectName(QStringLiteral("record jobs"));
    // Possible because the Runner has no parent: Qt refuses to move an object that has one.
    runner_->moveToThread(thread_);
    connect(thread_, &QThread::finished, runner_, &QObject::deleteLater);
    thread_->start();
}

RecordJobs::~RecordJobs()
{
    // Set before the blocking call below, which would otherwise wait for the whole job.
    cancel();
    auto* runner = static_cast<Runner*>(runner_);
    // Queued behind a running job, so it waits for the job's end (a cancelled job stops at its next
    // chunk; a server statement is bounded by its time-out).
    QMetaObject::invokeMethod(
        runner, [runner] { runner->closeAll(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool RecordJobs::start(const QString& label, RecordJob job, std::function<void(const RecordJobResult&)> done)
{
    // Stays true until the result has been delivered here, so start() still refuses right after
    // waitIdle() returns true.
    if (busy_)
        return false;
    busy_ = true;
    label_ = label;
    const quint64 serial = ++serial_;
    // A new flag for each job: a late cancel of the previous one cannot stop this one.
    cancel_ = std::make_shared<std::atomic_bool>(false);
    Q_EMIT busyChanged(true);

    RecordJobContext context;
    context.cancel_ = cancel_;
    QPointer<RecordJobs> self(this);
    context.progress_ = [self, serial](qint64 doneCount, qint64 total) {
        // Runs on the worker; the lambda below runs on this object's thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, serial, doneCount, total] {
                if (self && self->busy_ && self->serial_ == serial)
                    Q_EMIT self->progress(doneCount, total);
            },
            Qt::QueuedConnection);
    };
    auto* runner = static_cast<Runner*>(runner_);
    context.runner_ = runner;
    {
        // Set before the job is posted, so a waitIdle() straight after start() waits for it.
        const std::lock_guard lock(body_->mutex);
        body_->running = true;
    }
    QMetaObject::invokeMethod(
        runner,
        [self, serial, context, body = body_, job = std::move(job), done = std::move(done)]() mutable {
            RecordJobResult result;
            try {
                result = job(context);
            } catch (const std::exception& e) {
                result = RecordJobResult::failed(QString::fromLocal8Bit(e.what()));
            }
            {
                const std::lock_guard lock(body->mutex);
                body->running = false;
            }
            body->ended.notify_all();
            // A job stopped by the flag may report an ordinary failure; one that finished Ok
            // despite the flag stays Ok.
            if (result.status == RecordJobResult::Status::Failed && context.cancelled())
                result = RecordJobResult::cancelled();
            QMetaObject::invokeMethod(
                self.data(),
                [self, serial, result = std::move(result), done = std::move(done)] {
                    if (!self || self->serial_ != serial)
                        return;
                    // Cleared before done runs, so that done can start the next job.
                    self->busy_ = false;
                    self->label_.clear();
                    Q_EMIT self->finished(result);
                    Q_EMIT self->busyChanged(false);
                    if (done)
                        done(result);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void RecordJobs::cancel()
{
    if (cancel_)
        cancel_->store(true);
}

bool RecordJobs::waitIdle(int timeoutMs)
{
    std::unique_lock lock(body_->mutex);
    // Returns true at once when nothing runs; the predicate also absorbs spurious wake-ups.
    return body_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [this] { return !body_->running; });
}
