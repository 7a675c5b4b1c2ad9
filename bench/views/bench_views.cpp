// Figures of the trend graph: rebuilding 1,000,000 stored rows (ReDraw and its replot), one live
// sample with its replot on top of 1,000,000 points, and the resident memory that costs.
// Run without a display: QT_QPA_PLATFORM=offscreen bench_views [rows]

#include "BareSqlite.h"
#include "BenchResult.h"
#include "ProcessMemory.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/data/Statements.h"
#include "views/ViewLinks.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// A line of the figure table bench/run prints.
bool fill(const QString& connection, int rows)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(Statements::CreateDataTemp)))
        return false;
    db.transaction();
    if (!q.prepare(QString::fromLatin1(Statements::InsertTemp)))
        return false;
    for (int i = 0; i < rows; ++i) {
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("2026/12/31 05:00:00"));
        q.addBindValue(QString::number(230.0 + 5.0 * std::sin(i / 300.0), 'g', 6) + QStringLiteral(" V"));
        q.addBindValue(QStringLiteral(""));
        q.addBindValue(QStringLiteral("0"));
        q.addBindValue(i);
        q.addBindValue(1);
        if (!q.exec()) {
            std::printf("insert failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// The floor of a live update: a bare QCustomPlot of the same size holding the same visible points
// on the same axis ranges (one graph; no limit lines, captions, cursors or custom ticks),
// replotted. It is handed the program's points and ranges after each update, so it follows the
// strip chart as the program's plot does.
class BarePlot {
public:
    explicit BarePlot(const QSize& size)
    {
        plot_.resize(size);
        plot_.show();
        // Until its window is exposed it has no backing store, and a replot would paint nothing:
        // the floor must paint and flush as the program's plot does.
        QElapsedTimer exposing;
        exposing.start();
        while (!(plot_.windowHandle() && plot_.windowHandle()->isExposed()) && exposing.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::processEvents();
        graph_ = plot_.addGraph();
    }
    // Kept out of line so that a profile tells the floor's replot from the program's.
    [[gnu::noinline]] double replotLike(frmGraphicRecord& g,
                                        frmGraphicRecord::Plot p = frmGraphicRecord::PlotValues)
    {
        graph_->data()->set(*g.plot(p)->data());
        graph_->setLineStyle(g.plot(p)->lineStyle());
        graph_->setScatterStyle(g.plot(p)->scatterStyle());
        plot_.xAxis->setRange(g.CWGraph1->xAxis->range());
        plot_.yAxis->setRange(g.CWGraph1->yAxis->range());
        QElapsedTimer t;
        t.start();
        plot_.replot(QCustomPlot::rpImmediateRefresh);
        return double(t.nsecsElapsed()) / 1e6;
    }

private:
    QCustomPlot plot_;
    QCPGraph* graph_ = nullptr;
};

void liveFigures(frmGraphicRecord& g, const char* view, int samples, int rows)
{
    std::vector<double> ms, own, floor;
    BarePlot bare(g.CWGraph1->size());
    QElapsedTimer t;
    for (int i = 0; i < samples; ++i) {
        g.Value.setText(QString::number(230.0 + (i % 7) * 0.1));
        t.start();
        g.ShowGraph();
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        g.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        floor.push_back(bare.replotLike(g));
    }
    std::printf("live ShowGraph + replot, %s, %d samples (%d points handed to the plot): median %.3f ms "
                "(ShowGraph alone %.3f ms), p95 %.3f ms, max %.3f ms; floor (bare QCustomPlot replot of the "
                "same points): median %.3f ms\n",
                view, samples, int(g.plot(frmGraphicRecord::PlotValues)->data()->size()), percentile(ms, 0.5),
                percentile(own, 0.5), percentile(ms, 0.95), percentile(ms, 1.0), percentile(floor, 0.5));
    resultBesideFloor(
        QStringLiteral("live ShowGraph + replot, %1 rows, %2").arg(rows).arg(QLatin1StringView(view)),
        percentile(ms, 0.5), percentile(floor, 0.5), 1.5, 5.0, 3);
}

// A full queue of readings waiting to be stored (a day at one a second, the store refusing all
// along): each reading drops the oldest and adds itself, and the tail is drawn again. The floor is
// a bare replot of the same hollow markers.
void waitingFigures(frmGraphicRecord& g, int waiting, int ticks)
{
    for (int i = 0; i < waiting; ++i)
        g.ShowWaiting(QStringLiteral("%1 V").arg(230.0 + (i % 7) * 0.1));
    std::vector<double> ms, own, floor;
    BarePlot bare(g.CWGraph1->size());
    QElapsedTimer t;
    for (int i = 0; i < ticks; ++i) {
        t.start();
        g.waitingGone(1);
        g.ShowWaiting(QStringLiteral("%1 V").arg(230.0 + (i % 7) * 0.1));
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        g.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        floor.push_back(bare.replotLike(g, frmGraphicRecord::PlotWaiting));
    }
    std::printf(
        "full waiting queue of %d readings, one dropped and one added + replot, whole run shown: median "
        "%.3f ms (without the replot %.3f ms), max %.3f ms; floor (bare replot of the same markers): "
        "median %.3f ms\n",
        waiting, percentile(ms, 0.5), percentile(own, 0.5), percentile(ms, 1.0), percentile(floor, 0.5));
    resultBesideFloor(QStringLiteral("full waiting queue of %1, per reading").arg(waiting),
                      percentile(ms, 0.5), percentile(floor, 0.5), 1.5, 20.0, 3);
    g.waitingGone(-1);
}

// The floor of ReDraw: the same rows' readings read by a bare prepared statement in SeqNo order,
// each turned into its number.
double bareRead(const QString& file, int runs, qint64& rows)
{
    BareSqlite db(file);
    std::vector<double> ms;
    QElapsedTimer t;
    for (int run = 0; run < runs; ++run) {
        t.start();
        BareSqlite::Statement q(db.handle(), "select PVal from datatemp order by SeqNo");
        double sum = 0.0;
        rows = 0;
        while (sqlite3_step(q.get()) == SQLITE_ROW) {
            sum += bareReading(q.get(), 0);
            ++rows;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (sum == -1.0)
            std::printf("(never)\n");
    }
    return percentile(ms, 0.5);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;

    QTemporaryDir dir;
    const QString connection = QStringLiteral("bench_views");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("QTV5170.db")));
        if (!db.open())
            return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!fill(connection, rows))
        return 1;
    std::printf("filled datatemp with %d rows in %.0f ms\n", rows, double(t.elapsed()));

    AppContext ctx;
    ctx.dbConnection = connection;
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    frmGraphicRecord g(ctx, makeViewLinks(ctx));
    g.resize(900, 700);
    g.show();
    QApplication::processEvents();
    g.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
    const long before = residentKiB();

    std::vector<double> redraw, replot, total;
    for (int run = 0; run < 5; ++run) {
        t.start();
        g.ReDraw();
        const double a = double(t.nsecsElapsed()) / 1e6;
        g.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
        redraw.push_back(a);
        replot.push_back(double(t.nsecsElapsed()) / 1e6 - a);
        total.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    qint64 bareRows = 0;
    const double floor = bareRead(dir.filePath(QStringLiteral("QTV5170.db")), 5, bareRows);
    std::printf(
        "ReDraw of %d rows: median %.0f ms (min %.0f) + replot median %.1f ms => %.0f ms; floor (bare "
        "prepared read of the same %lld rows): median %.0f ms\n",
        rows, percentile(redraw, 0.5), percentile(redraw, 0.0), percentile(replot, 0.5),
        percentile(redraw, 0.5) + percentile(replot, 0.5), static_cast<long long>(bareRows), floor);
    const long after = residentKiB();
    resultBesideFloor(QStringLiteral("ReDraw of %1 rows with its replot").arg(rows), percentile(total, 0.5),
                      floor, 1.5, 1000.0, 0);

    liveFigures(g, "first 100 s shown", 500, rows);
    g.ZoomOut->click(); // first 100 s
    g.ZoomOut->click(); // the whole run
    liveFigures(g, "whole run shown", 500, rows);
    waitingFigures(g, 90000, 200);

    std::printf("resident memory: %.1f MB before, %.1f MB with %d points plotted (+%.1f MB)\n",
                before / 1024.0, after / 1024.0, rows, (after - before) / 1024.0);
    // The goal holds with the sample table listed as well; this is the graph's share on its own.
    result(QStringLiteral("resident memory, %1 points plotted, no table").arg(rows), "< 400 MB",
           QString::number(after / 1024.0, 'f', 1) + QStringLiteral(" MiB"),
           after >= 0 && after / 1024.0 < 400.0);
    QSqlDatabase::removeDatabase(connection);
    return 0;
}
