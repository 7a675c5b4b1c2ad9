// Figures of the trend graph: rebuilding 1,000,000 stored rows (ReDraw and its replot), one live
// sample with its replot on top of 1,000,000 points, and the resident memory that costs.
// Run without a display: QT_QPA_PLATFORM=offscreen bench_views [rows]

#include "BenchResult.h"
#include "core/AppContext.h"
#include "core/QcpInclude.h"
#include "records/data/Statements.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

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

void liveFigures(frmGraphicRecord& g, const char* view, int samples, int rows)
{
    std::vector<double> ms, own;
    QElapsedTimer t;
    for (int i = 0; i < samples; ++i) {
        g.Value.setText(QString::number(230.0 + (i % 7) * 0.1));
        t.start();
        g.ShowGraph();
        own.push_back(double(t.nsecsElapsed()) / 1e6);
        g.CWGraph1->replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("live ShowGraph + replot, %s, %d samples (%d points handed to the plot): median %.3f ms "
                "(ShowGraph alone %.3f ms), p95 %.3f ms, max %.3f ms\n",
                view, samples, int(g.plot(frmGraphicRecord::PlotValues)->data()->size()), percentile(ms, 0.5),
                percentile(own, 0.5), percentile(ms, 0.95), percentile(ms, 1.0));
    const double median = percentile(ms, 0.5);
    result(QStringLiteral("live ShowGraph + replot, %1 rows, %2").arg(rows).arg(QLatin1StringView(view)),
           "< 5 ms", QString::number(median, 'f', 3) + QStringLiteral(" ms"), median < 5.0);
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
    frmGraphicRecord g(ctx);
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
    std::printf("ReDraw of %d rows: median %.0f ms (min %.0f) + replot median %.1f ms => %.0f ms\n", rows,
                percentile(redraw, 0.5), percentile(redraw, 0.0), percentile(replot, 0.5),
                percentile(redraw, 0.5) + percentile(replot, 0.5));
    const long after = residentKiB();
    result(QStringLiteral("ReDraw of %1 rows with its replot").arg(rows), "< 1000 ms",
           QString::number(percentile(total, 0.5), 'f', 0) + QStringLiteral(" ms"),
           percentile(total, 0.5) < 1000.0);

    liveFigures(g, "first 100 s shown", 500, rows);
    g.ZoomOut->click(); // first 100 s
    g.ZoomOut->click(); // the whole run
    liveFigures(g, "whole run shown", 500, rows);

    std::printf("resident memory: %.1f MB before, %.1f MB with %d points plotted (+%.1f MB)\n",
                before / 1024.0, after / 1024.0, rows, (after - before) / 1024.0);
    // The goal holds with the sample table listed as well; this is the graph's share on its own.
    result(QStringLiteral("resident memory, %1 points plotted, no table").arg(rows), "< 400 MB",
           QString::number(after / 1024.0, 'f', 1) + QStringLiteral(" MiB"),
           after >= 0 && after / 1024.0 < 400.0);
    QSqlDatabase::removeDatabase(connection);
    return 0;
}
