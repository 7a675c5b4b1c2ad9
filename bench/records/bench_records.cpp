// Figures of the sample table and the trace records: the cost of one AppendData at 1,000,
// 100,000 and 1,000,000 stored samples, relisting, saving and loading a record of a million
// samples, start-up's check whether such a trace is saved, and the resident memory with a million
// rows listed.
//
//   bench_records [--rows N] [folder]
//     --rows N  the largest table measured (default 1,000,000); the smaller sizes are those of
//               1,000 and 100,000 below it, so a short run keeps the same shape
//     folder    where the database goes (a temporary folder when none is given; the disk
//               matters: every stored sample waits for its fsync)
// The RESULT lines judge AppendData with synchronous=FULL, the mode the program runs in; the
// synchronous=OFF line beside it shows what is left without the disk.

#include "BenchResult.h"
#include "core/AppContext.h"
#include "records/SampleTableModel.h"
#include "records/TraceRecordFrame.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"
#include "records/data/TraceRecovery.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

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

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A line of the figure table bench/run prints.
struct Options {
    qint64 rows = 1000000;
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

// Stored sizes at which AppendData is measured: 1,000 and 100,000 as far as they lie below the
// largest, then the largest.
std::vector<qint64> sizesUpTo(qint64 largest)
{
    std::vector<qint64> sizes;
    for (qint64 size : {1000LL, 100000LL})
        if (size < largest)
            sizes.push_back(size);
    sizes.push_back(largest);
    return sizes;
}

// Fills datatemp up to `rows` samples in one statement (fast; not what is being measured).
bool fill(const QSqlDatabase& db, qint64 from, qint64 rows)
{
    if (from >= rows)
        return true; // the recursive select would still add its first row
    QSqlQuery q(db);
    q.prepare(QStringLiteral("with recursive n(i) as (select ? union all select i + 1 from n where i + 1 < ?)"
                             " insert into datatemp select i, strftime('%Y/%m/%d %H:%M:%S', '2026-01-02 "
                             "10:00:00', '+' || i || ' seconds'),"
                             " printf('%.6f V', 1.0 + (i % 1000) / 1000.0), '50.01 kHz', case when i % 7 = 0 "
                             "then '1' else '0' end, '',"
                             " i, 1 from n"));
    q.addBindValue(from);
    q.addBindValue(rows);
    if (q.exec())
        return true;
    std::fprintf(stderr, "fill failed: %s\n", qPrintable(q.lastError().text()));
    return false;
}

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
    if (const QString reason = Database::open(ctx); !reason.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    const QSqlDatabase db = Database::connection(ctx);
    std::printf("database: %s\n", qPrintable(ctx.databaseFile()));
    const long rssStart = residentKiB();

    frmDataTable table(ctx);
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

    qint64 stored = 0;
    double tick = 0;
    struct AppendFigure {
        qint64 rows;
        double median;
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

        for (const char* mode : {"FULL", "OFF"}) {
            setSynchronous(mode);
            std::vector<double> costs;
            std::vector<double> withPaint;
            int failures = 0;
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
            }
            const qint64 before = stored;
            stored = Database::scalar(db, Statements::CountTemp).toLongLong();
            if (failures > 0 || stored - before != 300)
                std::printf("AppendData: %d of 300 calls failed, %lld samples stored\n", failures,
                            static_cast<long long>(stored - before));
            std::printf(
                "AppendData at %7lld rows, synchronous=%-4s: median %.3f ms, 90th %.3f ms, max %.3f ms;"
                " with the window's repaint after it: median %.3f ms\n",
                static_cast<long long>(target), mode, medianOf(costs), percentile(costs, 0.9),
                *std::max_element(costs.begin(), costs.end()), medianOf(withPaint));
            if (std::strcmp(mode, "FULL") == 0) {
                const double median = medianOf(costs);
                const bool sound = filled && failures == 0 && stored - before == 300;
                appendFigures.push_back({target, sound ? median : -1.0});
                result(QStringLiteral("AppendData median, %1 stored rows").arg(target), "< 1 ms",
                       sound ? millis(median, 3) : QStringLiteral("samples not stored"),
                       sound && median < 1.0);
            }
        }
        setSynchronous("FULL");
        std::vector<double> modelCosts;
        for (int i = 0; i < 300; ++i) {
            t.restart();
            table.model->append(-1, QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("1 V"),
                                QStringLiteral("0 kHz"), QStringLiteral("Time"), QString());
            modelCosts.push_back(msSince(t));
            app.processEvents();
        }
        std::printf("  of which adding a row to the grid model: median %.3f ms\n", medianOf(modelCosts));
        modelCosts.clear();
        for (int i = 0; i < 100; ++i) {
            table.model->append(-1, QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("1 V"),
                                QStringLiteral("0 kHz"), QStringLiteral("Time"), QString());
            t.restart();
            table.grdHelQuest->scrollTo(table.model->index(table.model->rows() - 2, 0),
                                        QAbstractItemView::PositionAtTop);
            modelCosts.push_back(msSince(t));
            app.processEvents();
        }
        std::printf("  of which scrolling the grid to the newest row: median %.3f ms\n",
                    medianOf(modelCosts));
        table.CmbSample_Click();
        std::printf("relisting %7lld rows (Total): %.1f ms\n", static_cast<long long>(target), relist);
    }

    if (appendFigures.size() > 1) {
        const AppendFigure& small = appendFigures.front();
        const AppendFigure& large = appendFigures.back();
        const bool sound = small.median > 0.0 && large.median >= 0.0;
        const double ratio = sound ? large.median / small.median : 0.0;
        result(QStringLiteral("AppendData flat: median at %1 / at %2 rows").arg(large.rows).arg(small.rows),
               "ratio < 2", sound ? QString::number(ratio, 'f', 2) : QStringLiteral("not measured"),
               sound && ratio < 2.0);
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
    result(QStringLiteral("relisting %1 rows (Total)").arg(stored), "< 1000 ms",
           allListed ? millis(medianOf(relists)) : QStringLiteral("%1 rows listed").arg(table.iCurrentRow),
           allListed && medianOf(relists) < 1000.0);
    app.processEvents();
    const long rssListed = residentKiB();
    std::printf("resident memory: %.1f MB at start, %.1f MB with %d rows listed (model %.1f MB)\n",
                double(rssStart) / 1024.0, double(rssListed) / 1024.0, table.iCurrentRow,
                double(table.model->memoryBytes()) / (1024.0 * 1024.0));
    result(QStringLiteral("resident memory, %1 rows listed").arg(table.iCurrentRow), "< 400 MB",
           rssListed < 0 ? QStringLiteral("unknown")
                         : QString::number(double(rssListed) / 1024.0, 'f', 1) + QStringLiteral(" MB"),
           rssListed >= 0 && rssListed < 400 * 1024);
    t.restart();
    table.CmbSample->setCurrentIndex(2); // "Over MAX"
    table.CmbSample_Click();
    std::printf("relisting filter Over MAX: %d rows in %.1f ms\n", table.iCurrentRow, msSince(t));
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

    TraceRecordFrame frame(ctx);
    ctx.messageBoxes.ask = [](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                              QMessageBox::StandardButtons) {
        std::printf("  message: %s\n", qPrintable(text));
        return QMessageBox::Yes;
    };
    const qint64 samples = Database::scalar(db, Statements::CountTemp).toLongLong();
    t.restart();
    frame.cmdSaveRecord_Click();
    const double saving = msSince(t);
    std::printf("saving a record of %lld samples: %.1f ms\n", static_cast<long long>(samples), saving);
    // Saved when it is in the record list with all its samples.
    auto recordedSamples = [&] {
        QSqlQuery q(db);
        const bool ok = q.exec(QStringLiteral("select count(*) from datadetail")) && q.next();
        const qint64 n = ok ? q.value(0).toLongLong() : -1;
        q.finish();
        return n;
    };
    const qint64 saved = recordedSamples();
    result(QStringLiteral("saving a record of %1 samples").arg(samples), "< 2000 ms",
           saved == samples ? millis(saving) : QStringLiteral("%1 samples saved").arg(saved),
           saved == samples && saving < 2000.0);
    // An update replaces the record's samples, so it can be repeated on the same record.
    std::vector<double> updates;
    qint64 updated = -1;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        frame.cmdSaveRecord_Click();
        updates.push_back(msSince(t));
        std::printf("updating that record: %.1f ms\n", updates.back());
        updated = recordedSamples();
        if (updated != samples)
            break;
    }
    result(QStringLiteral("updating that record of %1 samples").arg(samples), "< 2000 ms",
           updated == samples ? millis(medianOf(updates)) : QStringLiteral("%1 samples saved").arg(updated),
           updated == samples && medianOf(updates) < 2000.0);
    t.restart();
    frame.cmdLoadRecord_Click();
    std::printf("record list: %.1f ms\n", msSince(t));
    std::vector<double> loads;
    bool loadedAll = frame.List1->count() > 0;
    for (int run = 0; run < 3 && loadedAll; ++run) {
        t.restart();
        frame.List1_Click(frame.List1->item(0));
        loads.push_back(msSince(t));
        std::printf("loading that record (copy back and relist): %.1f ms, %d rows listed\n", loads.back(),
                    table.iCurrentRow);
        loadedAll = table.iCurrentRow == samples;
    }
    result(QStringLiteral("loading a record of %1 samples (copy back and relist)").arg(samples), "< 2000 ms",
           loadedAll ? millis(medianOf(loads)) : QStringLiteral("%1 rows listed").arg(table.iCurrentRow),
           loadedAll && medianOf(loads) < 2000.0);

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
        const double floor = msSince(t);
        std::printf("start-up check of %lld samples against the records: median %.1f ms (floor: one read of "
                    "them, %.1f ms)\n",
                    static_cast<long long>(samples), medianOf(checks), floor);
        result(QStringLiteral("start-up check of a loaded record of %1 samples").arg(samples),
               "< 3 x one read", recognised ? millis(medianOf(checks)) : QStringLiteral("not recognised"),
               recognised && medianOf(checks) < 3.0 * floor);
    }

    t.restart();
    table.ClearData();
    std::printf("ClearData of %lld samples: %.1f ms\n", static_cast<long long>(samples), msSince(t));
    return 0;
}
