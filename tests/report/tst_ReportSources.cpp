// What the preview reads from the sample table and the trend graph, and the page it then prints.

#include "ReportPdf.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/RecordJobStart.h"
#include "records/RecordsLinks.h"
#include "records/SampleTableModel.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/frmDataTable.h"
#include "records/report/ReportLinks.h"
#include "views/ViewLinks.h"
#include "views/frmGraphicRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
const QString connectionName = QStringLiteral("tst_ReportSources");
}

class tst_ReportSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheWindowsAndPrintsTheirRows();
    void printedTableKeepsEveryTextWhole();
    void skipsWindowsNotLoaded();
    void longTableIsFittedAsAJob();
};

void tst_ReportSources::readsTheWindowsAndPrintsTheirRows()
{
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    QCOMPARE(Database::open(dir.filePath(QStringLiteral("QTV5170.db")), connectionName), QString());
    ctx.dbConnection = connectionName;
    {
        const QSqlDatabase db = QSqlDatabase::database(connectionName);
        for (int i = 0; i < 3; ++i) {
            QSqlQuery query(db);
            QVERIFY(Database::run(query, Statements::InsertTemp,
                                  {i, QStringLiteral("2026/01/02 10:00:0%1").arg(i),
                                   QStringLiteral("%1.25 V").arg(i), QStringLiteral(""), QStringLiteral("0"),
                                   i, i == 0 ? 0 : 1}));
        }
    }
    {
        frmDataTable table(ctx, makeRecordsLinks(ctx));
        frmGraphicRecord graph(ctx, makeViewLinks(ctx));
        ctx.dataTable = &table;
        ctx.graph = &graph;
        table.CmbSample_Click();
        table.txtDataDesc->setText(QStringLiteral("bench run"));
        table.txtStartTime->setText(QStringLiteral("2026/01/02 10:00:00"));
        graph.LimHigh.setText(QStringLiteral("2"));
        graph.CWGraph1->yAxis->setRange(-7, 7);

        const PreviewSources sources = makeReportLinks(ctx)->previewSources();
        QCOMPARE(sources.labelData[1], QStringLiteral("MEMO"));
        QCOMPARE(sources.memo, QStringLiteral("bench run"));
        QCOMPARE(sources.limits.limHigh, QStringLiteral("2"));
        QCOMPARE(sources.valueLower, -7.0);
        QCOMPARE(sources.grid.rowCount(), 4);
        QCOMPARE(sources.grid.row(0).value(0), QStringLiteral("Sampling Time"));
        QCOMPARE(sources.grid.row(3).value(2), QStringLiteral("2.25 V"));

        FormPreview preview(ctx, *makeReportLinks(ctx));
        QCOMPARE(preview.Label1[7]->text(), QStringLiteral("MEMObench run"));
        QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:3"));
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        preview.choosePrinter = [file](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        };
        preview.SSCommand1_Click();
        const ReportPdf::Result pdf = ReportPdf::read(file);
        QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
        const QStringList expected{"MEMObench run", "0.25 V", "1.25 V", "2.25 V"};
        QCOMPARE(ReportPdf::missingInOrder(pdf.text, expected), QString());
        ctx.dataTable = nullptr;
        ctx.graph = nullptr;
    }
    Database::close(connectionName);
}

// The sample table as a user's run leaves it, printed to a real PDF and read back: every
// sampling time, every reading, the headers with their units and a long comment come out whole.
void tst_ReportSources::printedTableKeepsEveryTextWhole()
{
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    ctx.Meter.sUnitPrimary = QStringLiteral("V");
    ctx.Meter.sUnitSecond = QStringLiteral("kHz");
    QCOMPARE(Database::open(dir.filePath(QStringLiteral("QTV5170.db")), connectionName), QString());
    ctx.dbConnection = connectionName;
    QStringList times;
    QStringList readings;
    // Wider than any page: it wraps in its column.
    const QString longComment = QStringLiteral(
        "lead resistance checked at both ends, then the probe was moved to the second terminal block of "
        "the test rig and the shield was grounded again");
    {
        const QSqlDatabase db = QSqlDatabase::database(connectionName);
        for (int i = 0; i < 40; ++i) {
            // Wide digits and a date late in the year: the widest texts a run writes.
            times << QStringLiteral("2026/12/28 20:%1:%2")
                         .arg(i / 60 + 48, 2, 10, QChar(u'0'))
                         .arg(i % 60, 2, 10, QChar(u'0'));
            readings << QStringLiteral("-1088.%1").arg(8880 + i);
            QSqlQuery query(db);
            QVERIFY(Database::run(query, Statements::InsertTemp,
                                  {i, times.last(), readings.last(), QStringLiteral("48.880"),
                                   QStringLiteral("0"), i, i == 0 ? 0 : 1}));
        }
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "update datatemp set Comment='probe moved to the second terminal' where SeqNo=7")));
        QVERIFY(query.exec(QStringLiteral("update datatemp set Comment='") + longComment +
                           QStringLiteral("' where SeqNo=20")));
    }
    {
        frmDataTable table(ctx, makeRecordsLinks(ctx));
        frmGraphicRecord graph(ctx, makeViewLinks(ctx));
        ctx.dataTable = &table;
        ctx.graph = &graph;
        table.CmbSample_Click();

        FormPreview preview(ctx, *makeReportLinks(ctx));
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        preview.choosePrinter = [file](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            return true;
        };
        preview.SSCommand1_Click();
        const ReportPdf::Result pdf = ReportPdf::read(file);
        QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
        for (const QString& header :
             {QStringLiteral("Sampling Time"), QStringLiteral("Interval"),
              QStringLiteral("primary reading [ V ]"), QStringLiteral("second reading [ kHz ]"),
              QStringLiteral("Condition"), QStringLiteral("Comment")})
            QVERIFY2(pdf.text.contains(header), qPrintable(header + QStringLiteral(" in\n") + pdf.text));
        for (int i = 0; i < times.size(); ++i) {
            QVERIFY2(pdf.text.contains(times[i]), qPrintable(times[i]));
            QVERIFY2(pdf.text.contains(readings[i]), qPrintable(readings[i]));
        }
        QVERIFY(pdf.text.contains(QStringLiteral("probe moved to the second terminal")));
        QCOMPARE(ReportPdf::missingInOrder(pdf.text, longComment.split(u' ')), QString());
        QVERIFY(ReportPdf::renders(file, dir.path()));
        QCOMPARE(ReportPdf::missingInOrder(pdf.text, times), QString());
        ctx.dataTable = nullptr;
        ctx.graph = nullptr;
    }
    Database::close(connectionName);
}

void tst_ReportSources::skipsWindowsNotLoaded()
{
    AppContext ctx;
    const PreviewSources sources = makeReportLinks(ctx)->previewSources();
    QVERIFY(sources.showGraph && sources.showData);
    QCOMPARE(sources.grid.rowCount(), 0);
    FormPreview preview(ctx, *makeReportLinks(ctx)); // no database either: an empty trace
    QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:0"));
}

void tst_ReportSources::longTableIsFittedAsAJob()
{
    QTemporaryDir dir;
    AppContext ctx;
    ctx.appFolder = dir.path();
    QCOMPARE(Database::open(dir.filePath(QStringLiteral("QTV5170.db")), connectionName), QString());
    ctx.dbConnection = connectionName;
    // A long table whose widest reading is far down: the fit must read every row to find it.
    const int samples = int(Report::backgroundPreviewSamples) + 50000;
    const int widest = samples - 10;
    {
        const QSqlDatabase db = QSqlDatabase::database(connectionName);
        Database::Transaction transaction(db);
        QSqlQuery query(db);
        for (int i = 0; i < samples; ++i)
            QVERIFY(
                Database::run(query, Statements::InsertTemp,
                              {i, QStringLiteral("2026/01/02 10:00:00"),
                               i == widest ? QStringLiteral("-123456789.123456789 V") : QStringLiteral("1 V"),
                               QString(), QStringLiteral("0"), i, 1}));
        QVERIFY(transaction.commit());
    }
    {
        QObject owner;
        RecordJobs& jobs = recordJobs(ctx, &owner);
        frmDataTable table(ctx, makeRecordsLinks(ctx));
        ctx.dataTable = &table;
        QVERIFY(table.ContinueTrace());
        const std::unique_ptr<ReportLinks> links = makeReportLinks(ctx);
        PreviewSources sources = links->previewSources();
        sources.showGraph = false;
        QCOMPARE(sources.grid.rowCount(), samples + 1);
        // The fit made here from the table's own rows, to compare with.
        const PreviewSources here = sources;
        FormPreview reference(ctx, here);
        const std::optional<Report::TableLayout> expected = reference.sources().grid.layout;
        QVERIFY(expected.has_value());
        QVERIFY(expected->widths.value(SampleTableModel::ColPrimary) > 1600); // widened by that row

        std::optional<Report::TableLayout> fitted;
        QTimer look;
        connect(&look, &QTimer::timeout, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* preview = qobject_cast<FormPreview*>(widget);
                if (preview != nullptr && preview != &reference && preview->isVisible()) {
                    fitted = preview->sources().grid.layout;
                    preview->reject();
                }
            }
        });
        look.start(5);
        Report::showPreview(ctx, *links, sources, nullptr);
        QVERIFY(jobs.busy()); // the rows are read on the worker
        QTRY_VERIFY_WITH_TIMEOUT(fitted.has_value(), 60000);
        QCOMPARE(fitted->pointSize, expected->pointSize);
        QCOMPARE(fitted->widths, expected->widths);
        ctx.dataTable = nullptr;
    }
    Database::close(connectionName);
}

QTEST_MAIN(tst_ReportSources)
#include "tst_ReportSources.moc"
