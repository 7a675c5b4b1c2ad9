// Figures of the sample table and the trace records: the cost of one AppendData at 1,000,
// 100,000 and 1,000,000 stored samples, relisting, saving and loading a record of a million
// samples, and the resident memory with a million rows listed.
//
//   bench_records [folder]   (a temporary folder when none is given; the disk matters: every
//                             stored sample waits for its fsync)

#include "app/core/AppContext.h"
#include "records/Database.h"
#include "records/SampleTableModel.h"
#include "records/Statements.h"
#include "records/TraceReader.h"
#include "records/TraceRecordFrame.h"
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

// Fills datatemp up to `rows` samples in one statement (fast; not what is being measured).
void fill(const QSqlDatabase& db, qint64 from, qint64 rows)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("with recursive n(i) as (select ? union all select i + 1 from n where i + 1 < ?)"
                             " insert into datatemp select i, strftime('%Y/%m/%d %H:%M:%S', '2026-01-02 "
                             "10:00:00', '+' || i || ' seconds'),"
                             " printf('%.6f V', 1.0 + (i % 1000) / 1000.0), '50.01 kHz', case when i % 7 = 0 "
                             "then '1' else '0' end, '',"
                             " i, 1 from n"));
    q.addBindValue(from);
    q.addBindValue(rows);
    if (!q.exec())
        std::fprintf(stderr, "fill failed: %s\n", qPrintable(q.lastError().text()));
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    AppContext ctx;
    ctx.appFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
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
    table.conditionSource = [] {
        return SampleConditions{QStringLiteral("10"), QStringLiteral("-10"), QString()};
    };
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
    for (qint64 target : {1000LL, 100000LL, 1000000LL}) {
        fill(db, stored, target);
        stored = target;
        QElapsedTimer t;
        t.start();
        table.CmbSample_Click();
        const double relist = msSince(t);
        app.processEvents();

        for (const char* mode : {"FULL", "OFF"}) {
            setSynchronous(mode);
            std::vector<double> costs;
            std::vector<double> withPaint;
            for (int i = 0; i < 300; ++i) {
                table.ReadValue = 1.0 + (i % 10) / 10.0;
                tick += 1.0;
                ctx.LastReadTime = tick;
                t.restart();
                table.AppendData();
                costs.push_back(msSince(t));
                app.processEvents(); // the grid repaints as in a run
                withPaint.push_back(msSince(t));
            }
            stored += 300;
            std::printf(
                "AppendData at %7lld rows, synchronous=%-4s: median %.3f ms, 90th %.3f ms, max %.3f ms;"
                " with the window's repaint after it: median %.3f ms\n",
                static_cast<long long>(target), mode, medianOf(costs), percentile(costs, 0.9),
                *std::max_element(costs.begin(), costs.end()), medianOf(withPaint));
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

    QElapsedTimer t;
    t.start();
    table.CmbSample_Click();
    std::printf("relisting %lld rows (Total): %.1f ms\n", static_cast<long long>(table.iCurrentRow),
                msSince(t));
    app.processEvents();
    std::printf("resident memory: %.1f MB at start, %.1f MB with %d rows listed (model %.1f MB)\n",
                double(rssStart) / 1024.0, double(residentKiB()) / 1024.0, table.iCurrentRow,
                double(table.model->memoryBytes()) / (1024.0 * 1024.0));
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
    std::printf("saving a record of %lld samples: %.1f ms\n", static_cast<long long>(samples), msSince(t));
    t.restart();
    frame.cmdSaveRecord_Click();
    std::printf("updating that record: %.1f ms\n", msSince(t));
    t.restart();
    frame.cmdLoadRecord_Click();
    std::printf("record list: %.1f ms\n", msSince(t));
    t.restart();
    frame.List1_Click(frame.List1->item(0));
    std::printf("loading that record (copy back and relist): %.1f ms, %d rows listed\n", msSince(t),
                table.iCurrentRow);

    t.restart();
    table.ClearData();
    std::printf("ClearData of %lld samples: %.1f ms\n", static_cast<long long>(samples), msSince(t));
    return 0;
}
