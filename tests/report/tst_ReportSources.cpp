// What the preview reads from the sample table and the trend graph, and the page it then prints.

#include "ReportPdf.h"
#include "core/AppContext.h"
#include "core/QcpInclude.h"
#include "records/data/Database.h"
#include "records/data/Statements.h"
#include "records/frmDataTable.h"
#include "records/report/ReportLinks.h"
#include "views/frmGraphicRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString connectionName = QStringLiteral("tst_ReportSources");
}

class tst_ReportSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheWindowsAndPrintsTheirRows();
    void skipsWindowsNotLoaded();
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
        frmDataTable table(ctx);
        frmGraphicRecord graph(ctx);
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

        FormPreview preview(ctx);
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

void tst_ReportSources::skipsWindowsNotLoaded()
{
    AppContext ctx;
    const PreviewSources sources = makeReportLinks(ctx)->previewSources();
    QVERIFY(sources.showGraph && sources.showData);
    QCOMPARE(sources.grid.rowCount(), 0);
    FormPreview preview(ctx); // no database either: an empty trace
    QCOMPARE(preview.Label1[1]->text(), QStringLiteral("Total sample times:0"));
}

QTEST_MAIN(tst_ReportSources)
#include "tst_ReportSources.moc"
