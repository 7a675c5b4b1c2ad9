// Figures for the report: rebuilding the preview's trace from datatemp, and writing a long
// sample table to a PDF file.

#include "BenchResult.h"
#include "coreui/AppContext.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/data/TraceStore.h"
#include "records/report/FormPreview.h"
#include "records/report/PreviewTrace.h"
#include "records/report/ReportPage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Adds rows from up to but not including to, in one transaction, so a million inserts do not each
// pay for their own commit. A failed insert returns before commit is reached. The caller passes
// the count already stored as from, which keeps the sequence numbers continuous.
bool fill(const QSqlDatabase& db, int from, int to)
{
    Database::Transaction transaction(db);
    QSqlQuery query(db);
    for (int i = from; i < to; ++i) {
        // The modulo runs on integers before the division, so the readings repeat every 1000 rows
        // between 0 and 9.99: row 1234 gives 234 / 100.0 and is stored as "2.34 V". The order of
        // the values has to match the placeholders of InsertTemp.
        if (!Database::run(query, Statements::InsertTemp,
                           {i, QStringLiteral("2026/01/02 10:00:00"),
                            QString::number(i % 1000 / 100.0) + QStringLiteral(" V"), QStringLiteral(""),
                            QStringLiteral("0"), i, 1}))
            return false;
    }
    return transaction.commit();
}

// A line of the figure table bench/run prints; a figure without a goal passes when it ran.
} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must be set first
    // for the run to need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    const QString connection = QStringLiteral("bench_Report");
    if (!Database::open(dir.filePath(QStringLiteral("QTV5170.db")), connection).isEmpty())
        return 1;
    ctx.dbConnection = connection;
    {
        // The handle lives in this block so that it is gone before the connection is closed at the
        // end of main.
        const QSqlDatabase db = QSqlDatabase::database(connection);

        int stored = 0;
        // These are table sizes, not amounts to add: the rounds insert 1000, then 99000, then
        // 900000 rows into the same table.
        for (int n : {1000, 100000, 1000000}) {
            if (!fill(db, stored, n))
                return 1;
            stored = n;
            // Each round starts with a new trace and new captions, so nothing built for a smaller
            // table shortens the rebuild.
            Report::PreviewTrace trace;
            std::array<QString, Report::labelCount> captions;
            QElapsedTimer timer;
            timer.start();
            trace.ReDraw(TraceStore(connection), {QStringLiteral("5"), QStringLiteral("1"), QString()},
                         captions);
            const double rebuild = timer.nsecsElapsed() / 1e6;
            timer.restart();
            {
                // The block ends before the clock is read, so the figure covers both building and
                // destroying the preview.
                PreviewSources sources;
                sources.showData = false;
                FormPreview preview(ctx, sources);
            }
            const double preview = timer.nsecsElapsed() / 1e6;
            std::printf("preview trace rebuild, %7d rows: %8.1f ms; whole preview load: %8.1f ms\n", n,
                        rebuild, preview);
            // Only the largest table has a time limit. For the smaller ones the condition is true
            // whatever the rebuild took.
            const bool million = n == 1000000;
            result(QStringLiteral("preview trace rebuild, %1 rows").arg(n), million ? "< 1000 ms" : "-",
                   millis(rebuild), !million || rebuild < 1000.0);
            result(QStringLiteral("whole preview load, %1 rows").arg(n), "-", millis(preview), true);
        }
    }

    for (int rows : {200, 2000}) {
        Report::ReportData page = Report::emptyReport();
        page.grid.font = QFont(QStringLiteral("DejaVu Sans"), 9);
        page.grid.widths = {1600, 1600, 1600, 1650, 1600, 2000};
        page.grid.rows = {{"Sampling Time", "Interval", "primary reading [ V ]", "second reading [  ] ",
                           "Condition", "    Comment   "}};
        page.grid.extraRows = rows;
        // Rows are made on request instead of being held in memory. The first column prints r - 1,
        // so r = 1 shows 0.
        page.grid.rowAt = [](qsizetype r) {
            return QStringList{QString::number(r - 1),    QStringLiteral("2026/01/02 10:00:00"),
                               QStringLiteral("1.234 V"), QString(),
                               QStringLiteral("Time"),    QString()};
        };
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        QElapsedTimer timer;
        timer.start();
        {
            // The writer is destroyed before the time and the file size are taken, so finishing
            // the file is part of both.
            QPdfWriter writer(file);
            Report::printReport(writer, page);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("PDF of a %5d-row table: %8.1f ms, %lld bytes\n", rows, ms, QFileInfo(file).size());
        result(QStringLiteral("PDF of a %1-row table").arg(rows), "-", millis(ms),
               QFileInfo(file).size() > 0);
    }
    // Fitting the printed columns to their texts reads and measures every row once; the floor is
    // reading the rows alone, as the printing does anyway.
    for (int rows : {100000, 1000000}) {
        Report::ReportGrid grid;
        grid.font = QFont(QStringLiteral("DejaVu Sans"), 8);
        grid.widths = {1600, 1600, 1600, 1650, 1600, 2000};
        grid.wrapColumn = 5;
        grid.rows = {{"Sampling Time", "Interval", "primary reading [ V ]", "second reading [ kHz ] ",
                      "Condition", "    Comment   "}};
        grid.extraRows = rows;
        // Texts vary in length so that the fit has something to measure: r = 1234 gives the
        // reading -2.66 and the time "10:20:34". Only one row in a hundred has a comment, so a few
        // rows decide how much room the last column wants.
        grid.rowAt = [](qsizetype r) {
            return QStringList{QString::number(r - 1),
                               QStringLiteral("2026/01/02 10:%1:%2").arg(r / 60 % 60).arg(r % 60),
                               QString::number(double(r % 1000) / 100.0 - 5.0),
                               QStringLiteral("48.880"),
                               QStringLiteral("Time"),
                               r % 100 == 0 ? QStringLiteral("probe moved") : QString()};
        };
        QElapsedTimer timer;
        timer.start();
        // The total is printed below, which gives the reading loop a result that is used.
        qsizetype characters = 0;
        for (qsizetype r = 0; r < grid.rowCount(); ++r)
            characters += grid.row(r).join(QString()).size();
        const double floor = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const Report::TableLayout layout = Report::layoutTable(grid, 10800);
        const double fit = timer.nsecsElapsed() / 1e6;
        std::printf("fitting the columns of a %7d-row table: %8.1f ms (reading the rows alone: %8.1f ms, "
                    "%lld characters)\n",
                    rows, fit, floor, static_cast<long long>(characters));
        // No time limit applies here; the line passes when the layout holds one width for each of
        // the six columns.
        result(QStringLiteral("column fit of a %1-row table (floor %2)").arg(rows).arg(millis(floor)), "-",
               millis(fit), layout.widths.size() == 6);
    }
    Database::close(connection);
    return 0;
}
