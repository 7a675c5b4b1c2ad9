// Figures of the sample table and the trace records, each beside its floor: the cost of one
// AppendData at 1,000 to 10,000,000 stored samples, relisting, rebuilding the graph, saving and
// loading a record of ten million samples, start-up's check whether such a trace is saved, and the
// resident memory with them listed and plotted.
//
//   bench_records [--rows N] [folder]
//     --rows N  the largest table measured (default 10,000,000); the smaller sizes are those of
//               1,000, 100,000 and 1,000,000 below it, so a short run keeps the same shape
//     folder    where the database goes (a temporary folder when none is given; the disk
//               matters: every stored sample waits for its fsync)
// The RESULT lines judge AppendData with synchronous=FULL, the mode the program runs in; the
// synchronous=OFF line beside it shows what is left without the disk.

#include "BareSqlite.h"
#include "BenchResult.h"
#include "ProcessMemory.h"
#include "StallProbe.h"
#include "TraceFill.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/RecordsLinks.h"
#include "records/SampleTableModel.h"
#include "records/TraceRecordFrame.h"
#include "records/data/Database.h"
#include "records/data/RecordJobs.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceRecovery.h"
#include "records/frmDataTable.h"
#include "records/report/FormPreview.h"
#include "records/report/ReportLinks.h"
#include "views/ViewLinks.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Runs the window's event loop until the record job that a click started has ended; the job's
// time in ms, and in *stall the window thread's longest stall meanwhile.
double untilJobEnds(RecordJobs* jobs, const QElapsedTimer& since, StallProbe& probe, double* stall)
{
    while (jobs != nullptr && jobs->busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = double(since.nsecsElapsed()) / 1e6;
    *stall = probe.stop();
    return ms;
}

// Shows the print preview of sources as the report does (read as a record job, painted here) and
// runs the event loop until it is shown: the time in ms, or -1 when it never showed, and in *stall
// the window thread's longest stall meanwhile. onShown runs with the shown preview, which is closed
// after it.
double previewShown(AppContext& ctx, ReportLinks& links, const PreviewSources& sources, StallProbe& probe,
                    double* stall, const std::function<void(FormPreview&)>& onShown = {})
{
    double shownAfter = -1.0;
    QElapsedTimer t;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<FormPreview*>(widget);
            if (preview == nullptr || !preview->isVisible() || shownAfter >= 0)
                continue;
            shownAfter = double(t.nsecsElapsed()) / 1e6;
            *stall = probe.stop();
            if (onShown)
                onShown(*preview);
            preview->reject();
        }
    });
    look.start(1);
    probe.start();
    t.start();
    Report::showPreview(ctx, links, sources, nullptr);
    while (shownAfter < 0 && t.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return shownAfter;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(double(v.size()) * p))];
}

// A line of the figure table bench/run prints.
struct Options {
    qint64 rows = 10000000;
    QString folder;
};

// The arguments after the program name (Qt's own options already taken out by QApplication);
// none when they do not make sense.
std::optional<Options> parseArguments(QStringList args)
{
    Options options;
    bool folderGiven = false;
    while (!args.isEmpty()) {
        QString arg = args.takeFirst();
        QString value;
        if (arg.startsWith(QLatin1String("--rows="))) {
            value = arg.mid(7);
        } else if (arg == QLatin1String("--rows")) {
            if (args.isEmpty())
                return std::nullopt;
            value = args.takeFirst();
        } else if (!arg.startsWith(QLatin1Char('-')) && !folderGiven) {
            options.folder = arg;
            folderGiven = true;
            continue;
        } else {
            return std::nullopt;
        }
        bool ok = false;
        options.rows = value.toLongLong(&ok);
        // The table's row counter is an int.
        if (!ok || options.rows < 1 || options.rows > 100000000)
            return std::nullopt;
    }
    return options;
}

// Stored sizes at which AppendData is measured: 1,000, 100,000 and 1,000,000 as far as they lie
// below the largest, then the largest.
std::vector<qint64> sizesUpTo(qint64 largest)
{
    std::vector<qint64> sizes;
    for (qint64 size : {1000LL, 100000LL, 1000000LL})
        if (size < largest)
            sizes.push_back(size);
    sizes.push_back(largest);
    return sizes;
}

// Fills datatemp up to `rows` samples.
bool fill(const QSqlDatabase& db, qint64 from, qint64 rows)
{
    if (from >= rows)
        return true; // the recursive select would still add its first row
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(TraceFillSql));
    q.addBindValue(from);
    q.addBindValue(rows);
    if (q.exec())
        return true;
    std::fprintf(stderr, "fill failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

// The floor of AppendData: a database of its own in the same folder, with the program's pragmas
// and schema and as many rows, and one prepared one-row insert committed on its own.
class AppendFloor {
public:
    explicit AppendFloor(const QString& file)
        : db_(file)
    {
        db_.exec(Statements::CreateDataTemp);
        db_.exec(Statements::CreateTempReasonIndex);
        insert_ = std::make_unique<BareSqlite::Statement>(db_.handle(), Statements::InsertTemp);
    }
    bool fillTo(qint64 rows)
    {
        if (stored_ >= rows)
            return true;
        BareSqlite::Statement q(db_.handle(), TraceFillSql);
        sqlite3_bind_int64(q.get(), 1, stored_);
        sqlite3_bind_int64(q.get(), 2, rows);
        const bool ok = sqlite3_step(q.get()) == SQLITE_DONE;
        stored_ = rows;
        return ok;
    }
    // One sample stored and committed; its time in ms, negative when it failed.
    double insertOne(double value)
    {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* q = insert_->get();
        const QByteArray primary = QByteArray::number(value, 'g', 6) + " V";
        sqlite3_bind_int64(q, 1, stored_);
        sqlite3_bind_text(q, 2, "2026/01/02 10:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 3, primary.constData(), int(primary.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(q, 4, "0 kHz", -1, SQLITE_STATIC);
        sqlite3_bind_text(q, 5, "0", -1, SQLITE_STATIC);
        sqlite3_bind_int64(q, 6, stored_);
        sqlite3_bind_int64(q, 7, 1);
        const bool ok = sqlite3_step(q) == SQLITE_DONE;
        sqlite3_reset(q);
        ++stored_;
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    }
    void setSynchronous(const char* mode)
    {
        db_.exec(QByteArray("PRAGMA synchronous=").append(mode).constData());
    }

private:
    BareSqlite db_;
    std::unique_ptr<BareSqlite::Statement> insert_;
    qint64 stored_ = 0;
};

// The floor of saving, updating and loading a record: the same rows copied by one bare
// insert…select in one transaction, into a table of the same shape in the same database.
class CopyFloor {
public:
    explicit CopyFloor(const QString& file)
        : db_(file)
    {
    }
    // datatemp into an empty table shaped like datadetail (a save), or into one holding the same
    // rows already, which the copy replaces (an update).
    double save(bool replacing)
    {
        if (!replacing) {
            db_.exec("drop table if exists floordetail");
            db_.exec("create table floordetail (recno integer not null, SeqNo integer not null,"
                     " RecTime text, PVal text, SVal text, Reason text, Comment text, TimeTick integer,"
                     " DiffLastTime integer, primary key (recno, SeqNo)) without rowid");
        }
        QElapsedTimer t;
        t.start();
        bool ok = db_.exec("begin");
        if (replacing)
            ok = ok && db_.exec("delete from floordetail where recno=1");
        ok = ok && db_.exec("insert into floordetail select 1,SeqNo,RecTime,PVal,SVal,Reason,Comment,"
                            "TimeTick,DiffLastTime from datatemp");
        ok = db_.exec("commit") && ok;
        return ok ? msSince(t) : -1.0;
    }
    // The record's rows back into a table shaped like datatemp, replacing what it holds (a load).
    double load()
    {
        db_.exec("create table if not exists floortemp as select * from datatemp where 0");
        for (const char* sql : {"create index if not exists floortemp_reason on floortemp (Reason)"})
            db_.exec(sql);
        QElapsedTimer t;
        t.start();
        bool ok = db_.exec("begin") && db_.exec("delete from floortemp") &&
                  db_.exec("insert into floortemp select SeqNo,RecTime,PVal,SVal,Reason,Comment,TimeTick,"
                           "DiffLastTime from floordetail where recno=1 order by SeqNo");
        ok = db_.exec("commit") && ok;
        return ok ? msSince(t) : -1.0;
    }
    void drop()
    {
        db_.exec("drop table if exists floordetail");
        db_.exec("drop table if exists floortemp");
    }

private:
    static double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
    BareSqlite db_;
};

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::optional<Options> options = parseArguments(app.arguments().mid(1));
    if (!options) {
        std::fprintf(stderr, "usage: bench_records [--rows N] [folder]   (N from 1 to 100000000, "
                             "default 1000000)\n");
        return 2;
    }
    QTemporaryDir tmp;
    AppContext ctx;
    ctx.appFolder = options->folder.isEmpty() ? tmp.path() : options->folder;
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    ctx.Meter.sUnitSecond = QStringLiteral("kHz");
    QFile::remove(ctx.databaseFile());
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(QDir(ctx.appFolder).filePath(QStringLiteral("floor.db") + QLatin1String(suffix)));
    if (const QString reason = Database::open(ctx); !reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    const QSqlDatabase db = Database::connection(ctx);
    std::printf("database: %s\n", qPrintable(ctx.databaseFile()));
    const long rssStart = residentKiB();

    frmDataTable table(ctx, makeRecordsLinks(ctx));
    ctx.dataTable = &table;
    table.conditionSource = [] { return SampleConditions{10.0, -10.0, QString()}; };
    table.resize(800, 600);
    table.show();
    table.ClearData();
    table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
    table.txtTimerSample->setText(QStringLiteral("1"));

    auto setSynchronous = [&](const char* mode) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA synchronous=%1").arg(QString::fromLatin1(mode)));
        q.finish();
    };

    AppendFloor floor(QDir(ctx.appFolder).filePath(QStringLiteral("floor.db")));
    qint64 stored = 0;
    double tick = 0;
    struct AppendFigure {
        qint64 rows;
        double ratio; // median / floor's median; negative when not measured
    };
    std::vector<AppendFigure> appendFigures;
    for (qint64 size : sizesUpTo(options->rows)) {
        const bool filled = fill(db, stored, size);
        stored = Database::scalar(db, Statements::CountTemp).toLongLong();
        const qint64 target = stored; // above size when the samples of the size before passed it
        QElapsedTimer t;
        t.start();
        table.CmbSample_Click();
        const double relist = msSince(t);
        app.processEvents();

        const bool floorFilled = floor.fillTo(target);
        for (const char* mode : {"FULL", "OFF"}) {
            setSynchronous(mode);
            floor.setSynchronous(mode);
            std::vector<double> costs;
            std::vector<double> withPaint;
            std::vector<double> floorCosts;
            int failures = 0;
            // The program's sample and the bare one in turns, so both see the same disk.
            for (int i = 0; i < 300; ++i) {
                table.ReadValue = 1.0 + (i % 10) / 10.0;
                tick += 1.0;
                ctx.LastReadTime = tick;
                t.restart();
                if (!table.AppendData())
                    ++failures;
                costs.push_back(msSince(t));
                app.processEvents(); // the grid repaints as in a run
                withPaint.push_back(msSince(t));
                const double bare = floor.insertOne(table.ReadValue);
                if (bare < 0.0)
                    ++failures;
                floorCosts.push_back(bare);
            }
            const qint64 before = stored;
            stored = Database::scalar(db, Statements::CountTemp).toLongLong();
            if (failures > 0 || stored - before != 300)
                std::printf("AppendData: %d of 600 calls failed, %lld samples stored\n", failures,
                            static_cast<long long>(stored - before));
            const double median = medianOf(costs);
            const double floorMedian = medianOf(floorCosts);
            std::printf(
                "AppendData at %7lld rows, synchronous=%-4s: median %.3f ms, 90th %.3f ms, max %.3f ms;"
                " with the window's repaint after it: median %.3f ms; floor (bare insert and commit):"
                " median %.3f ms, 90th %.3f ms\n",
                static_cast<long long>(target), mode, median, percentile(costs, 0.9),
                *std::max_element(costs.begin(), costs.end()), medianOf(withPaint), floorMedian,
                percentile(floorCosts, 0.9));
            if (std::strcmp(mode, "FULL") == 0) {
                const bool sound = filled && floorFilled && failures == 0 && stored - before == 300;
                appendFigures.push_back({target, sound && floorMedian > 0.0 ? median / floorMedian : -1.0});
                resultBesideFloor(QStringLiteral("AppendData median, %1 stored rows").arg(target), median,
                                  floorMedian, 1.5, 0.0, 3,
                                  sound ? QString() : QStringLiteral("samples not stored"));
            }
        }
        floor.setSynchronous("FULL");
        setSynchronous("FULL");
        table.CmbSample_Click();
        std::printf("relisting %7lld rows (Total): %.1f ms\n", static_cast<long long>(target), relist);
    }

    // Flat: the ratio to the floor stays where it was at the smallest size (the disk's own time
    // moves with what else the machine does; the ratio does not).
    if (appendFigures.size() > 1) {
        const AppendFigure& small = appendFigures.front();
        const AppendFigure& large = appendFigures.back();
        const bool sound = small.ratio > 0.0 && large.ratio >= 0.0;
        const double ratio = sound ? large.ratio / small.ratio : 0.0;
        result(QStringLiteral("AppendData flat: its floor ratio at %1 / at %2 rows")
                   .arg(large.rows)
                   .arg(small.rows),
               "< 1.5", sound ? QString::number(ratio, 'f', 2) : QStringLiteral("not measured"),
               sound && ratio < 1.5);
    }

    QElapsedTimer t;
    std::vector<double> relists;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        table.CmbSample_Click();
        relists.push_back(msSince(t));
        std::printf("relisting %lld rows (Total): %.1f ms\n", static_cast<long long>(table.iCurrentRow),
                    relists.back());
    }
    const bool allListed = table.iCurrentRow == stored;
    result(QStringLiteral("relisting %1 rows (Total)").arg(stored), "< 2000 ms",
           allListed ? millis(medianOf(relists)) : QStringLiteral("%1 rows listed").arg(table.iCurrentRow),
           allListed && medianOf(relists) < 2000.0);
    // The newest rows shown, as in a run.
    table.grdHelQuest->scrollTo(table.model->index(table.iCurrentRow - 1, 0));
    app.processEvents();
    const long rssListed = residentKiB();
    std::printf("resident memory: %.1f MB at start, %.1f MB with %d rows listed (listing %.3f MB)\n",
                double(rssStart) / 1024.0, double(rssListed) / 1024.0, table.iCurrentRow,
                double(table.model->memoryBytes()) / (1024.0 * 1024.0));

    // The trend graph of the same trace, rebuilt beside the listed table (the whole program's
    // share of both in one process).
    frmGraphicRecord graph(ctx, makeViewLinks(ctx));
    graph.resize(900, 700);
    graph.show();
    app.processEvents();
    std::vector<double> redraws;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        const bool drawn = graph.ReDraw();
        graph.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
        redraws.push_back(drawn ? msSince(t) : -1.0);
        std::printf("ReDraw of %lld rows with its replot: %.1f ms\n", static_cast<long long>(stored),
                    redraws.back());
    }
    // Its floor: the same readings read by a bare prepared statement in SeqNo order and parsed.
    std::vector<double> bareReads;
    {
        BareSqlite bare(ctx.databaseFile());
        for (int run = 0; run < 3; ++run) {
            t.restart();
            BareSqlite::Statement q(bare.handle(), "select PVal from datatemp order by SeqNo");
            double sum = 0.0;
            while (sqlite3_step(q.get()) == SQLITE_ROW)
                sum += bareReading(q.get(), 0);
            bareReads.push_back(msSince(t));
            std::printf("bare read of the same readings: %.1f ms (sum %g)\n", bareReads.back(), sum);
        }
    }
    resultBesideFloor(QStringLiteral("ReDraw of %1 rows with its replot").arg(stored), medianOf(redraws),
                      medianOf(bareReads), 1.5, 2000.0, 0,
                      medianOf(redraws) >= 0.0 ? QString() : QStringLiteral("not drawn"));
    app.processEvents();
    const long rssBoth = residentKiB();
    std::printf("resident memory with %d rows listed and %lld plotted: %.1f MB\n", table.iCurrentRow,
                static_cast<long long>(stored), double(rssBoth) / 1024.0);
    result(QStringLiteral("resident memory, %1 rows listed and plotted").arg(stored), "< 400 MB",
           rssBoth < 0 ? QStringLiteral("unknown")
                       : QString::number(double(rssBoth) / 1024.0, 'f', 1) + QStringLiteral(" MB"),
           rssBoth >= 0 && rssBoth < 400 * 1024);
    t.restart();
    table.CmbSample->setCurrentIndex(2); // "Over MAX"
    table.CmbSample_Click();
    const double filtered = msSince(t);
    std::printf("relisting filter Over MAX: %d rows in %.1f ms\n", table.iCurrentRow, filtered);
    // Every seventh sample of the fill is over MAX.
    result(QStringLiteral("relisting %1 rows, filter Over MAX").arg(stored), "< 2000 ms",
           table.iCurrentRow > 0 ? millis(filtered) : QStringLiteral("nothing listed"),
           table.iCurrentRow > 0 && filtered < 2000.0);
    table.CmbSample->setCurrentIndex(0);

    qint64 visited = 0;
    t.restart();
    TraceReader::visit(
        db, QString(), [&](const TraceRowView&) { ++visited; }, nullptr, TraceReader::Path::QtSql);
    std::printf("reading %lld rows through Qt SQL (for comparison): %.1f ms\n",
                static_cast<long long>(visited), msSince(t));
    visited = 0;
    t.restart();
    TraceReader::visit(db, QString(), [&](const TraceRowView&) { ++visited; });
    std::printf("reading %lld rows through SQLite directly: %.1f ms\n", static_cast<long long>(visited),
                msSince(t));

    TraceRecordFrame frame(ctx, makeRecordsLinks(ctx));
    ctx.messageBoxes.ask = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                              QMessageBox::StandardButtons) {
        std::printf("  message: %s\n", qPrintable(text));
        return QMessageBox::Yes;
    };
    const qint64 samples = Database::scalar(db, Statements::CountTemp).toLongLong();
    CopyFloor copyFloor(ctx.databaseFile());
    // Saved when it is in the record list with all its samples.
    auto recordedSamples = [&] {
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("select count(*) from datadetail")) && q.next();
        const qint64 n = ok ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    };
    // The floor of the stalls: the same window idle for a while, its timer alone.
    StallProbe probe;
    probe.start();
    {
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double idleStall = probe.stop();
    std::printf("window thread idle for 1 s: longest stall %.1f ms\n", idleStall);
    std::vector<double> stalls;
    double stall = 0.0;

    const double saveFloor = copyFloor.save(false);
    probe.start();
    t.restart();
    frame.cmdSaveRecord_Click();
    const double saving = untilJobEnds(ctx.recordJobs, t, probe, &stall);
    std::printf("window thread's longest stall during that save: %.1f ms\n", stall);
    stalls.push_back(stall);
    std::printf("saving a record of %lld samples: %.1f ms; floor (bare insert…select in one transaction): "
                "%.1f ms\n",
                static_cast<long long>(samples), saving, saveFloor);
    const qint64 saved = recordedSamples();
    resultBesideFloor(QStringLiteral("saving a record of %1 samples").arg(samples), saving, saveFloor, 1.5,
                      0.0, 1, saved == samples ? QString() : QStringLiteral("%1 samples saved").arg(saved));
    // An update replaces the record's samples, so it can be repeated on the same record.
    std::vector<double> updates;
    std::vector<double> updateFloors;
    qint64 updated = -1;
    for (int run = 0; run < 3; ++run) {
        updateFloors.push_back(copyFloor.save(true));
        probe.start();
        t.restart();
        frame.cmdSaveRecord_Click();
        updates.push_back(untilJobEnds(ctx.recordJobs, t, probe, &stall));
        stalls.push_back(stall);
        std::printf("updating that record: %.1f ms; floor (bare delete and insert…select in one "
                    "transaction): %.1f ms\n",
                    updates.back(), updateFloors.back());
        updated = recordedSamples();
        if (updated != samples)
            break;
    }
    resultBesideFloor(QStringLiteral("updating that record of %1 samples").arg(samples), medianOf(updates),
                      medianOf(updateFloors), 1.5, 0.0, 1,
                      updated == samples ? QString() : QStringLiteral("%1 samples saved").arg(updated));
    t.restart();
    frame.cmdLoadRecord_Click();
    probe.start();
    std::printf("record list: %.1f ms\n", untilJobEnds(ctx.recordJobs, t, probe, &stall));
    std::vector<double> loads;
    std::vector<double> loadFloors;
    bool loadedAll = frame.List1->count() > 0;
    for (int run = 0; run < 3 && loadedAll; ++run) {
        const double copy = copyFloor.load();
        // Before it drops the trace, the load makes sure no record lacks it: at least one read.
        t.restart();
        TraceReader::visit(db, QString(), [&](const TraceRowView&) { ++visited; });
        const double check = msSince(t);
        probe.start();
        t.restart();
        frame.List1_Click(frame.List1->item(0));
        loads.push_back(untilJobEnds(ctx.recordJobs, t, probe, &stall));
        std::printf("window thread's longest stall during that load (relisting after it "
                    "included): %.1f ms\n",
                    stall);
        stalls.push_back(stall);
        loadedAll = table.iCurrentRow == samples;
        // The load relists the table; its floor is that read, the bare copy and the relisting.
        t.restart();
        table.model->relist(QString(), QString());
        const double relist = msSince(t);
        loadFloors.push_back(check + copy + relist);
        std::printf("loading that record (check, copy back and relist): %.1f ms, %d rows listed; floor "
                    "(one read of the trace %.1f ms + bare delete and insert…select in one transaction "
                    "%.1f ms + relisting %.1f ms): %.1f ms\n",
                    loads.back(), table.iCurrentRow, check, copy, relist, loadFloors.back());
    }
    copyFloor.drop();
    const double worst = stalls.empty() ? 0.0 : *std::max_element(stalls.begin(), stalls.end());
    std::printf("window thread's longest stall during the saves and loads: %.1f ms; idle: %.1f ms\n", worst,
                idleStall);
    result(QStringLiteral("window thread's longest stall, save/update/load of %1 samples (idle: %2)")
               .arg(samples)
               .arg(millis(idleStall)),
           "< 50 ms", millis(worst), !stalls.empty() && worst < 50.0);
    resultBesideFloor(
        QStringLiteral("loading a record of %1 samples (floor: a read, copy + relisting)").arg(samples),
        medianOf(loads), medianOf(loadFloors), 1.5, 0.0, 1,
        loadedAll ? QString() : QStringLiteral("%1 rows listed").arg(table.iCurrentRow));

    // Start-up's question whether the trace is unsaved: the loaded record is the worst case, every
    // row compared with the record's. The floor beside it is one plain read of the same rows.
    if (loadedAll) {
        std::vector<double> checks;
        bool recognised = true;
        for (int run = 0; run < 3; ++run) {
            t.restart();
            QSqlError error;
            recognised = !TraceRecovery::find(table.store, &error) && !error.isValid() && recognised;
            checks.push_back(msSince(t));
        }
        visited = 0;
        t.restart();
        TraceReader::visit(db, QString(), [&](const TraceRowView&) { ++visited; });
        const double readFloor = msSince(t);
        std::printf("start-up check of %lld samples against the records: median %.1f ms (floor: one read of "
                    "them, %.1f ms)\n",
                    static_cast<long long>(samples), medianOf(checks), readFloor);
        result(QStringLiteral("start-up check of a loaded record of %1 samples").arg(samples),
               "< 3 x one read", recognised ? millis(medianOf(checks)) : QStringLiteral("not recognised"),
               recognised && medianOf(checks) < 3.0 * readFloor);
    }

    // A filter chosen on the long trace: "Time" selects six samples in seven, the longest scan of
    // the reason index. As a record job, beside the same relisting done here as it was before.
    if (loadedAll) {
        const int time = table.CmbSample->findText(QStringLiteral("Time"));
        t.restart();
        table.model->relist(QStringLiteral("0"), QStringLiteral("Time"));
        const double here = msSince(t);
        const int timeRows = table.model->rows();
        table.model->relist(QString(), QString());
        table.CmbSample->setCurrentIndex(time);
        probe.start();
        t.restart();
        table.CmbSample_Click();
        const bool asJob = ctx.recordJobs != nullptr && ctx.recordJobs->busy();
        const double relistJob = untilJobEnds(ctx.recordJobs, t, probe, &stall);
        std::printf("relisting %d rows by the filter Time as a record job: %.1f ms (%s), window thread's "
                    "longest stall %.1f ms (idle: %.1f ms); on the window thread as before: %.1f ms\n",
                    table.iCurrentRow, relistJob, asJob ? "on the worker" : "NOT on the worker", stall,
                    idleStall, here);
        const bool same = asJob && table.iCurrentRow == timeRows;
        result(QStringLiteral("window thread's longest stall, relisting %1 samples by a filter (idle: %2)")
                   .arg(samples)
                   .arg(millis(idleStall)),
               "< 50 ms", same ? millis(stall) : QStringLiteral("%1 rows listed").arg(table.iCurrentRow),
               same && stall < 50.0);
        resultBesideFloor(
            QStringLiteral("relisting %1 samples by a filter as a job (floor: the same on the window)")
                .arg(samples),
            relistJob, here, 1.5, 0.0, 1,
            same ? QString() : QStringLiteral("%1 rows listed").arg(table.iCurrentRow));
        table.CmbSample->setCurrentIndex(0);
        table.ContinueTrace();

        // The print preview of the whole trace (its graph): read and thinned as a record job, then
        // painted here; beside it the preview built here from every sample, as it was before.
        const std::unique_ptr<ReportLinks> reportLinks = makeReportLinks(ctx);
        PreviewSources shown;
        shown.showData = false;
        shown.timeUpper = double(samples);
        t.restart();
        double before = 0.0;
        double pdfBefore = 0.0;
        const QString pdfFile = QDir(ctx.appFolder).filePath(QStringLiteral("bench-report.pdf"));
        {
            FormPreview preview(ctx, shown);
            before = msSince(t);
            preview.printer().setOutputFormat(QPrinter::PdfFormat);
            preview.printer().setOutputFileName(pdfFile);
            t.restart();
            preview.PrintOut();
            pdfBefore = msSince(t);
        }
        double pdfAfter = 0.0;
        int points = 0;
        double shownAfter = previewShown(ctx, *reportLinks, shown, probe, &stall, [&](FormPreview& preview) {
            points = preview.CWGraph1->graph(0)->dataCount();
            preview.printer().setOutputFormat(QPrinter::PdfFormat);
            preview.printer().setOutputFileName(pdfFile);
            QElapsedTimer pdf;
            pdf.start();
            preview.PrintOut();
            pdfAfter = msSince(pdf);
        });
        std::printf("print preview of %lld samples: shown after %.1f ms as a record job (%d points "
                    "plotted), window thread's longest stall %.1f ms (idle: %.1f ms); built on the window "
                    "thread as before: %.1f ms\n",
                    static_cast<long long>(samples), shownAfter, points, stall, idleStall, before);
        std::printf("PDF of that preview: %.1f ms; of the preview built as before: %.1f ms\n", pdfAfter,
                    pdfBefore);
        const QString missing = shownAfter < 0 ? QStringLiteral("not shown") : QString();
        result(QStringLiteral("window thread's longest stall, print preview of %1 samples (idle: %2)")
                   .arg(samples)
                   .arg(millis(idleStall)),
               "< 50 ms", missing.isEmpty() ? millis(stall) : missing, missing.isEmpty() && stall < 50.0);
        resultBesideFloor(
            QStringLiteral("print preview of %1 samples as a job (floor: built on the window)").arg(samples),
            shownAfter, before, 1.5, 0.0, 1, missing);
        resultBesideFloor(QStringLiteral("PDF of that preview (floor: of the preview built on the window)"),
                          pdfAfter, pdfBefore, 1.5, 0.0, 1, missing);

        // The preview with the sample table: its printed columns fitted to every row, read on the
        // worker; beside it the same fit made here through the table's model, as it was before.
        PreviewSources withTable = reportLinks->previewSources();
        withTable.showGraph = false;
        t.restart();
        {
            FormPreview preview(ctx, withTable);
            before = msSince(t);
        }
        shownAfter = previewShown(ctx, *reportLinks, withTable, probe, &stall);
        std::printf("print preview with the table of %lld samples: shown after %.1f ms as a record job, "
                    "window thread's longest stall %.1f ms (idle: %.1f ms); built on the window thread as "
                    "before: %.1f ms\n",
                    static_cast<long long>(samples), shownAfter, stall, idleStall, before);
        const QString notShown = shownAfter < 0 ? QStringLiteral("not shown") : QString();
        result(
            QStringLiteral("window thread's longest stall, preview with the table of %1 samples (idle: %2)")
                .arg(samples)
                .arg(millis(idleStall)),
            "< 50 ms", notShown.isEmpty() ? millis(stall) : notShown, notShown.isEmpty() && stall < 50.0);
        resultBesideFloor(
            QStringLiteral("preview with the table of %1 samples as a job (floor: built on the window)")
                .arg(samples),
            shownAfter, before, 1.5, 0.0, 1, notShown);
    }

    t.restart();
    table.ClearData();
    std::printf("ClearData of %lld samples: %.1f ms\n", static_cast<long long>(samples), msSince(t));
    return 0;
}
