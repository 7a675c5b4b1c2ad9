/*
 * Lists the saved trace records or exports one of them, once, and gives back an exit code. run()
 * finds the application folder, opens the database and hands a store to listRecords() or
 * exportRecord(). Both collect text in a string buffer and pass it through Output, which writes it
 * in blocks and tells at the end whether all of it arrived. Messages go to standard error, so
 * standard output carries data alone.
 */
#include "logger/RecordsTask.h"

#include "core/AppFolder.h"
#include "core/CoreContext.h"
#include "core/SafeWrite.h"
#include "logger/SampleOutputs.h"
#include "records/data/CsvExport.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"
#include "records/data/RecordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <string>

using Exit = LoggerCommandLine::Exit;

namespace {

void error(const QString& text)
{
    std::fprintf(stderr, "qtv5170-log: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// The view borrows the bytes, so it must not outlive the array; a temporary such as text->toUtf8()
// lasts just until the call that uses the view returns.
std::string_view viewOf(const QByteArray& text)
{
    return std::string_view(text.constData(), std::size_t(text.size()));
}

// Where the output goes: a file replaced only when it is complete, or standard output.
class Output {
public:
    // After a false return device_ is still null, so write() and finish() must not be called.
    // path_ stays empty for standard output, which is what isFile() tests.
    bool open(const QString& path, QString* why)
    {
        if (path == QLatin1String("-")) {
            auto out = std::make_unique<QFile>();
            if (!out->open(stdout, QIODevice::WriteOnly)) {
                *why = QStringLiteral("standard output cannot be written: ") + out->errorString();
                return false;
            }
            device_ = std::move(out);
            return true;
        }
        // QSaveFile collects the text in a temporary file, so an older file at this path stays as
        // it was until the commit in finish().
        auto file = std::make_unique<QSaveFile>(path);
        if (!file->open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("%1 cannot be written: %2")
                       .arg(QDir::toNativeSeparators(path), file->errorString());
            return false;
        }
        path_ = path;
        device_ = std::move(file);
        return true;
    }
    bool isFile() const { return !path_.isEmpty(); }
    void write(std::string& buffer, bool always = false)
    {
        // Below 65536 bytes the text just stays in the buffer, so callers can call this after each
        // row; the last call needs always, or the rest would be lost.
        if (!always && buffer.size() < (1 << 16))
            return;
        // After the first failure the device is left alone, so its error text still tells the
        // first reason. The buffer is emptied all the same, which keeps memory bounded while the
        // remaining rows come in.
        if (written_ && device_->write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            written_ = false;
        buffer.clear();
    }
    // Empty text when everything arrived, else the reason.
    QString finish()
    {
        auto* file = dynamic_cast<QSaveFile*>(device_.get());
        const QString where = file ? QDir::toNativeSeparators(path_) : QStringLiteral("standard output");
        if (!written_) {
            // Taken before cancelWriting(), which puts its own error text in place of this one.
            const QString reason = device_->errorString();
            if (file)
                file->cancelWriting();
            return QStringLiteral("%1 cannot be written: %2").arg(where, reason);
        }
        if (file) {
            QString reason;
            return SafeWrite::commit(*file, &reason) ? QString() : reason;
        }
        auto* out = static_cast<QFile*>(device_.get());
        // A write can succeed while the bytes are still in a buffer, so a closed pipe or a full
        // disk may show only here.
        return out->flush() ? QString()
                            : QStringLiteral("%1 cannot be written: %2").arg(where, out->errorString());
    }
    // Only a file can be given up; blocks already sent to standard output stay there.
    void cancel()
    {
        if (auto* file = dynamic_cast<QSaveFile*>(device_.get()))
            file->cancelWriting();
    }

private:
    std::unique_ptr<QFileDevice> device_;
    QString path_;
    bool written_ = true;
};

int listRecords(RecordStore& store)
{
    std::vector<TraceRecordHeader> records;
    QSqlError sqlError;
    // All headers are read before the output is opened, so a failing store leaves standard output
    // empty. A store without records gives the header line alone and Done.
    if (!store.listRecords(records, &sqlError)) {
        error(store.failureText(sqlError));
        return Exit::DatabaseFailed;
    }
    Output out;
    QString why;
    if (!out.open(QStringLiteral("-"), &why)) {
        error(why);
        return Exit::FolderUnusable;
    }
    std::string buffer = "RecNo,StartTime,EndTime,Station,Memo\r\n";
    for (const TraceRecordHeader& h : records) {
        buffer.append(std::to_string(h.recNo));
        for (const QString* text : {&h.startTime, &h.endTime, &h.station, &h.memo}) {
            buffer.push_back(',');
            CsvExport::appendText(buffer, viewOf(text->toUtf8()));
        }
        buffer.append("\r\n");
        out.write(buffer);
    }
    out.write(buffer, true);
    why = out.finish();
    if (!why.isEmpty()) {
        error(why);
        return Exit::FolderUnusable;
    }
    return Exit::Done;
}

// Needs options.exportRecord to be set, as it is dereferenced unchecked. When both output options
// are given, CSV is the one used.
int exportRecord(RecordStore& store, const LoggerOptions& options)
{
    const bool csv = !options.csv.isEmpty();
    const QString path = csv ? options.csv : options.jsonl;
    const char* option = csv ? "--csv" : "--jsonl";
    Output out;
    QString why;
    // Opened before the store is read, so a bad path is told at once, without the work of reading
    // the record.
    if (!out.open(path, &why)) {
        error(QStringLiteral("%1 %2: %3").arg(QLatin1String(option), path, why));
        return Exit::BadArguments;
    }
    std::string buffer;
    if (csv) {
        // The same file as the window program's export of the record once loaded.
        if (out.isFile())
            buffer.append(CsvExport::byteOrderMark);
        buffer.append(CsvExport::header().join(QLatin1Char(',')).toStdString()).append("\r\n");
    }
    QSqlError sqlError;
    // Rows are written while the store visits them, which keeps a long record out of memory.
    // Whether the visit succeeded is known only from the returned header.
    const std::optional<TraceRecordHeader> header = store.visitRecord(
        *options.exportRecord,
        [&](const TraceRowView& row) {
            if (csv) {
                CsvExport::appendRow(buffer, row);
                buffer.append("\r\n");
            } else {
                buffer.append(viewOf(SampleOutput::jsonLine(row))).push_back('\n');
            }
            out.write(buffer);
        },
        &sqlError);
    if (!header) {
        // Drops the unfinished file, so an older export at the path survives a failed or mistaken
        // call.
        out.cancel();
        // Both cases come back without a header; only a valid SQL error tells a failing database
        // from a record number that does not exist.
        if (sqlError.isValid()) {
            error(store.failureText(sqlError));
            return Exit::DatabaseFailed;
        }
        error(QStringLiteral("--export-record %1: there is no such trace record").arg(*options.exportRecord));
        return Exit::BadArguments;
    }
    out.write(buffer, true);
    why = out.finish();
    if (!why.isEmpty()) {
        error(QStringLiteral("%1 %2: %3").arg(QLatin1String(option), path, why));
        return Exit::FolderUnusable;
    }
    return Exit::Done;
}

} // namespace

namespace RecordsTask {

int run(const LoggerOptions& options)
{
    CoreContext ctx;
    QString why;
    {
        // The window program's folder, resolved under its name as a run does.
        const QString own = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("qtv5170"));
        ctx.appFolder = AppFolder::resolve(options.appFolder, &why);
        QCoreApplication::setApplicationName(own);
    }
    if (ctx.appFolder.isEmpty()) {
        error(why);
        return Exit::FolderUnusable;
    }
    // An empty text means the database is open.
    why = Database::open(ctx);
    if (!why.isEmpty()) {
        error(why);
        return Exit::DatabaseFailed;
    }
    int exitCode = Exit::Done;
    {
        // The inner block destroys the store before the connections below are closed, so it never
        // outlives the connection it works on.
        const std::unique_ptr<RecordStore> store = makeRecordStore(ctx);
        exitCode = options.listRecords ? listRecords(*store) : exportRecord(*store, options);
    }
    PgRecordStore::closeConnection();
    Database::close(ctx.dbConnection);
    return exitCode;
}

} // namespace RecordsTask
