#include "acquisition/run/MeterThread.h"

#include "acquisition/run/SamplingRun.h"
#include "core/CoreContext.h"
#include "instrument/MeterIo.h"
#include "records/data/Database.h"
#include "records/data/SampleStoring.h"
#include "records/data/TraceStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

MeterSession::MeterSession(CoreContext& context)
    : ctx(context)
{
}

MeterSession::~MeterSession()
{
    // The run before the store it writes, the store before its connection, the driver's I/O
    // objects closed (a GPIB meter back to local) before they go.
    run.reset();
    storing.reset();
    store.reset();
    if (!dbConnection.isEmpty())
        Database::close(dbConnection);
    closeIo();
}

void MeterSession::closeIo()
{
    ctx.Meter.closeConnection();
    if (ctx.Meter.CWGPIB1 == gpib.get())
        ctx.Meter.CWGPIB1 = nullptr;
    if (ctx.Meter.CWSerial1 == serial.get())
        ctx.Meter.CWSerial1 = nullptr;
    gpib.reset();
    serial.reset();
}

QString MeterSession::openDatabase(const QString& connection)
{
    const QString why = Database::open(ctx.databaseFile(), connection);
    if (!why.isEmpty())
        return why;
    dbConnection = connection;
    // A run of weeks appends pages for ever, and SQLite keeps each one it wrote in the page cache
    // until the cache is full (2 MB by default): hours of growth in both programs. This connection
    // appends and reads the trace's ends, for which a few pages do. The cache only saves reads, so
    // a connection that refuses the bound is still used.
    QSqlQuery pragma(QSqlDatabase::database(connection, false));
    if (!pragma.exec(QStringLiteral("PRAGMA cache_size=-64")))
        qWarning("the page cache of %s keeps its default size: %s", qPrintable(connection),
                 qPrintable(pragma.lastError().text()));
    pragma.finish();
    return why;
}

MeterThread::MeterThread(CoreContext& ctx, QObject* parent)
    : QObject(parent)
    , ctx_(ctx)
    , thread_(new QThread)
    , worker_(new QObject)
    , session_(std::make_unique<MeterSession>(ctx))
{
    thread_->setObjectName(QStringLiteral("meter"));
    worker_->moveToThread(thread_);
    ctx_.Meter.moveToThread(thread_);
    thread_->start();
}

MeterThread::~MeterThread()
{
    stop();
}

bool MeterThread::onMeterThread() const
{
    return QThread::currentThread() == thread_;
}

void MeterThread::post(Job job)
{
    if (stopping_)
        return;
    QMetaObject::invokeMethod(
        worker_, [session = session_.get(), job = std::move(job)] { job(*session); }, Qt::QueuedConnection);
}

void MeterThread::runAndWait(const Job& job)
{
    if (stopping_)
        return;
    if (onMeterThread()) {
        job(*session_);
        return;
    }
    QMetaObject::invokeMethod(
        worker_, [session = session_.get(), &job] { job(*session); }, Qt::BlockingQueuedConnection);
}

void MeterThread::waitIdle()
{
    runAndWait([](MeterSession&) {});
}

bool MeterThread::stop(Job last, int waitMs)
{
    if (stopped_)
        return true;
    if (stopping_)
        return false;
    stopping_ = true;
    QThread* home = thread();
    // Queued behind every job asked so far, so that none is cut off: what the user pressed before
    // quitting still reaches the meter.
    QMetaObject::invokeMethod(
        worker_,
        [this, home, last = std::move(last)] {
            if (last)
                last(*session_);
            session_.reset();
            ctx_.Meter.moveToThread(home);
            worker_->moveToThread(home);
            thread_->quit();
        },
        Qt::QueuedConnection);
    if (!thread_->wait(QDeadlineTimer(waitMs))) {
        // A job that outlasts every time-out: the thread and what it owns are left to the end of the
        // process rather than destroyed under it.
        thread_ = nullptr;
        worker_ = nullptr;
        (void)session_.release();
        return false;
    }
    stopped_ = true;
    delete worker_;
    worker_ = nullptr;
    delete thread_;
    thread_ = nullptr;
    // The answers of the last jobs, posted to this object, still reach their receivers.
    QCoreApplication::sendPostedEvents(this);
    return true;
}
