#include "E2e.h"
#include "ProgramWindows.h"
#include "coreui/QcpInclude.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/SampleTableModel.h"
#include "records/TraceRecordFrame.h"
#include "records/frmDataTable.h"
#include "records/report/FormPreview.h"
#include "support/MeterSim.h"
#include "views/frmGraphicRecord.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <tuple>

namespace {

// Reads QTV5170.db through a connection of its own, beside the program's.
class DbCheck {
public:
    explicit DbCheck(const QString& file)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        db.setDatabaseName(file);
        db.open();
    }
    ~DbCheck() { QSqlDatabase::removeDatabase(name()); }

    // The first column of every row of the query, as text; {"error: ..."} when it failed.
    QStringList column(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(name()));
        if (!q.exec(sql))
            return {QStringLiteral("error: ") + q.lastError().text()};
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    int count(const QString& table) const
    {
        return column(QStringLiteral("select count(*) from ") + table).value(0).toInt();
    }

private:
    static QString name() { return QStringLiteral("e2e-check"); }
};

// Clicks the cell of a table view as a user would.
void clickCell(QTableView* view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Runs act while a modal FormPreview is up: act gets the preview, the preview is closed after.
bool withPreview(const std::function<void()>& open, const std::function<void(FormPreview&)>& act)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* preview = qobject_cast<FormPreview*>(w);
            if (preview != nullptr && preview->isVisible() && !seen) {
                seen = true;
                act(*preview);
                preview->reject();
            }
        }
    });
    poll.start();
    open();
    poll.stop();
    return seen;
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The whole program in this process against qtv5170-sim over a pseudo-terminal, driven through
// its keys: function and range, limits, a continuous run, a comment, save, clear, load, export,
// report, snapshot and quit; then every file it leaves and every command the meter received.
class tst_Walkthrough : public QObject {
    Q_OBJECT

    static QStringList scpi()
    {
        return {QStringLiteral("--dialect"), QStringLiteral("scpi"), QStringLiteral("--idn"),
                QStringLiteral("QTV-5170 V1.0")};
    }
    static void addDialects()
    {
        QTest::addColumn<QStringList>("dialect");
        QTest::newRow("native") << QStringList{};
        QTest::newRow("scpi") << scpi();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFile::exists(MeterSim::program()), "qtv5170-sim is not built"); }

    // Our own meter, and one that answers as common SCPI meters do (CR LF, signed exponent
    // numbers, '+0,"No error"', an identity without commas).
    void fullSession_data() { addDialects(); }
    void fullSession()
    {
        QFETCH(QStringList, dialect);
        MeterSim sim;
        QVERIFY2(sim.start(dialect), qPrintable(sim.error()));
        QTemporaryDir folder;
        QVERIFY(E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings()));

        ProgramWindows program;
        const QString why = program.start(folder.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        QVERIFY(ctx.frontPanel && ctx.state && ctx.dataTable && ctx.graph);
        frmQTV5170& panel = *ctx.frontPanel;
        frmState& state = *ctx.state;
        frmDataTable& table = *ctx.dataTable;
        TraceRecordFrame& trace = *ctx.traceRecords;

        // Start-up reached the meter and the first activation chose DC voltage.
        QTRY_COMPARE_WITH_TIMEOUT(state.txtFunction->text(), QStringLiteral("DC Voltage"), 10000);
        QCOMPARE(state.txtConn->text(), QStringLiteral("LIVE"));

        // Function and range.
        panel.cmdACV->click();
        panel.OptVolSetting[2]->click(); // "50V"
        program.settle();
        QCOMPARE(state.txtFunction->text(), QStringLiteral("AC Voltage"));
        QCOMPARE(state.txtRange2->text(), QStringLiteral("50"));

        // Limits, each taken with Enter.
        state.txtLimMax->setFocus();
        state.txtLimMax->setText(QStringLiteral("40"));
        QTest::keyClick(state.txtLimMax, Qt::Key_Return);
        state.txtLimMin->setFocus();
        state.txtLimMin->setText(QStringLiteral("-40"));
        QTest::keyClick(state.txtLimMin, Qt::Key_Return);

        // A continuous run of a few seconds on the real timer.
        table.txtDataDesc->setText(QStringLiteral("walkthrough, bench 3"));
        const qsizetype readsBefore = sim.commands().count(QStringLiteral(":READ?"));
        panel.cmdStart->click();
        program.settle();
        QVERIFY(ctx.bRunning);
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= 4, 15000);
        panel.cmdStart->click();
        program.settle();
        QVERIFY(!ctx.bRunning);
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Start"));
        QVERIFY(!table.txtEndTime->text().isEmpty());
        const int samples = table.iCurrentRow;
        // The stop rebuilt the trend graph from the stored samples.
        QCOMPARE(ctx.graph->plot(frmGraphicRecord::PlotValues)->dataCount(), samples);
        const QStringList sent = sim.commands();
        const QByteArray seen = sent.join(QStringLiteral(" | ")).toUtf8();
        QVERIFY2(sent.count(QStringLiteral(":READ?")) - readsBefore >= samples, seen.constData());

        // A comment on the second sample only.
        clickCell(table.grdHelQuest, 1, SampleTableModel::ColComment);
        QVERIFY(table.pnlDataComment->isVisible());
        table.txtDataComment->setText(QStringLiteral("spike, probe moved"));
        table.cmdProcOK->click();
        // Written where the samples are stored, and listed once it is.
        QTRY_COMPARE(table.model->text(1, SampleTableModel::ColComment),
                     QStringLiteral("spike, probe moved"));

        // Save as record 1, answering "Are you sure?".
        trace.cmdSaveRecord->click();
        program.settle();                                         // the meter's identity for it
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.recordJobs->busy(), 30000); // a record job
        QCOMPARE(program.messagesWith(QStringLiteral("Are you sure?")), 1);
        QCOMPARE(table.txtRecno.text(), QStringLiteral("1"));

        // Clear, answering "Abandon record?".
        trace.cmdClear->click();
        QCOMPARE(program.messagesWith(QStringLiteral("Abandon record?")), 1);
        QCOMPARE(table.iCurrentRow, 0);
        QVERIFY(table.txtRecno.text().isEmpty());
        QCOMPARE(ctx.graph->plot(frmGraphicRecord::PlotValues)->dataCount(), 0);

        // Load it back through the record list.
        trace.cmdLoadRecord->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.recordJobs->busy(), 30000); // a record job
        QVERIFY(trace.List1->isVisible());
        QCOMPARE(trace.List1->count(), 1);
        QVERIFY(trace.List1->item(0)->text().startsWith(QStringLiteral("1 ")));
        QTest::mouseClick(trace.List1->viewport(), Qt::LeftButton, {},
                          trace.List1->visualItemRect(trace.List1->item(0)).center());
        // The load starts once what was asked of the storing side before it is done.
        QTRY_COMPARE_WITH_TIMEOUT(table.txtRecno.text(), QStringLiteral("1"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.recordJobs->busy(), 30000); // a record job
        QVERIFY(!trace.List1->isVisible());
        QTRY_COMPARE(table.iCurrentRow, samples); // listed once the storing side took it up
        QCOMPARE(table.txtDataDesc->text(), QStringLiteral("walkthrough, bench 3"));
        QCOMPARE(table.model->text(1, SampleTableModel::ColComment), QStringLiteral("spike, probe moved"));
        QCOMPARE(ctx.graph->plot(frmGraphicRecord::PlotValues)->dataCount(), samples);

        // Export CSV.
        program.saveAs = folder.filePath(QStringLiteral("trace.csv"));
        trace.cmdExport->click();
        QTRY_VERIFY_WITH_TIMEOUT(!ctx.recordJobs->busy(), 30000); // a record job
        QFile csv(program.saveAs);
        QVERIFY2(csv.open(QIODevice::ReadOnly), "no CSV written");
        const QStringList csvLines =
            QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(csvLines.size(), samples + 1);
        QVERIFY(csvLines.at(0).startsWith(QStringLiteral("SeqNo,")));
        QVERIFY(csvLines.at(2).contains(QStringLiteral("\"spike, probe moved\"")));

        // Preview and print the report to a PDF file.
        const QString pdf = folder.filePath(QStringLiteral("report.pdf"));
        const qsizetype messagesBefore = program.messages.size();
        const bool previewShown = withPreview([&] { panel.cmdPrint->click(); },
                                              [&](FormPreview& preview) {
                                                  preview.choosePrinter = [&pdf](QPrinter& printer) {
                                                      printer.setOutputFormat(QPrinter::PdfFormat);
                                                      printer.setOutputFileName(pdf);
                                                      return true;
                                                  };
                                                  preview.SSCommand1->click();
                                              });
        QVERIFY2(previewShown, "the Print key showed no preview");
        QVERIFY2(program.messages.size() == messagesBefore, qPrintable(program.messages.join(u'\n')));
        const QString reportText = pdfText(pdf);
        QVERIFY2(reportText.contains(QStringLiteral("walkthrough, bench 3")), qPrintable(reportText));
        QVERIFY2(reportText.contains(table.txtStartTime->text()), qPrintable(reportText));
        QVERIFY2(reportText.contains(QStringLiteral("spike, probe moved")), qPrintable(reportText));

        // Snapshot of the trend graph.
        panel.cmdShutter->click();
        const QDir shots(folder.filePath(QStringLiteral("Working")));
        const QStringList jpegs = shots.entryList({QStringLiteral("*.jpg")}, QDir::Files);
        QCOMPARE(jpegs.size(), 1);
        QImageReader jpeg(shots.filePath(jpegs.first()));
        QCOMPARE(jpeg.format(), QByteArray("jpeg"));
        const QImage picture = jpeg.read();
        QVERIFY2(!picture.isNull() && picture.width() > 100, qPrintable(jpeg.errorString()));

        // Quit with the transmit-log option on.
        ctx.bTransmitLog = true;
        const QString execLog = ctx.meterLink->call([](clsQTV5710& meter) { return meter.ExecLog.text(); });
        program.frame->mnuQuit->trigger();
        QVERIFY(program.ended);

        // The operation file holds the function and range in use.
        OperationSettings saved;
        QVERIFY(OperationFile::read(ctx.operationFile(), saved));
        QCOMPARE(saved.sLastFunction.value(), QStringLiteral("AC Voltage"));
        QCOMPARE(saved.iRangeVolt, std::int16_t(50));
        QCOMPARE(saved.iComPort, std::int16_t(1));
        QCOMPARE(saved.sUseSerial.value(), QStringLiteral("1"));

        // The execution log: the driver's lines and one more line end.
        QFile log(ctx.executionLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logBytes = log.readAll();
        QVERIFY(logBytes.startsWith(execLog.left(200).toLocal8Bit()));
        QVERIFY(logBytes.endsWith("\r\n\r\n"));
        QVERIFY(logBytes.contains("[:READ?]"));
        QVERIFY(logBytes.contains("[:CONF:VOLT:AC 50]"));

        // The database: one record with the memo, its samples, the comment on one sample.
        {
            DbCheck db(ctx.databaseFile());
            QCOMPARE(db.column(QStringLiteral("select RecNo from datamain")),
                     QStringList{QStringLiteral("1")});
            QCOMPARE(db.column(QStringLiteral("select Comment from datamain")),
                     QStringList{QStringLiteral("walkthrough, bench 3")});
            QCOMPARE(db.count(QStringLiteral("datadetail")), samples);
            QCOMPARE(db.count(QStringLiteral("datatemp")), samples);
            QCOMPARE(db.column(QStringLiteral("select SeqNo from datadetail where Comment <> ''")),
                     QStringList{QStringLiteral("1")});
            // No reading was stored as an empty or failed value.
            QCOMPARE(
                db.column(QStringLiteral("select count(*) from datadetail where PVal is null or PVal = ''")),
                QStringList{QStringLiteral("0")});
        }

        // What the meter was told: function and range, limits, one ":READ?" per tick, each
        // single reading followed by its ":VALUE?".
        const QStringList all = sim.commands();
        const QByteArray allSeen = all.join(QStringLiteral(" | ")).toUtf8();
        const qsizetype acv = E2e::indexFrom(all, QStringLiteral(":CONF:VOLT:AC 0"));
        const qsizetype acv50 = E2e::indexFrom(all, QStringLiteral(":CONF:VOLT:AC 50"));
        QVERIFY2(acv >= 0 && acv50 > acv, allSeen.constData());
        const qsizetype upper = E2e::indexFrom(all, QStringLiteral(":CALC:LIM:UPP 40"), acv50);
        const qsizetype lower = E2e::indexFrom(all, QStringLiteral(":CALC:LIM:LOW -40"), upper);
        QVERIFY2(upper > acv50 && lower > upper, allSeen.constData());
        const qsizetype firstRead = E2e::indexFrom(all, QStringLiteral(":READ?"));
        QVERIFY2(firstRead > lower, allSeen.constData());
        for (qsizetype i = firstRead; i < all.size(); ++i) {
            if (all.at(i) == u":READ?")
                QVERIFY2(i + 1 < all.size() && all.at(i + 1) == u":VALUE?", allSeen.constData());
        }
    }

    // The program started from another folder, its port table naming the meter's link relative to
    // the application folder: start-up and Start both reach the meter.
    void startFromAnotherFolder()
    {
        MeterSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QVERIFY(E2e::writeAppFolder(folder.path(), QDir(folder.path()).relativeFilePath(sim.link()),
                                    E2e::serialSettings(), 300));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        struct Back {
            QString path;
            ~Back() { QDir::setCurrent(path); }
        } back{before};

        ProgramWindows program;
        const QString why = program.start(folder.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        QTRY_COMPARE_WITH_TIMEOUT(ctx.state->txtFunction->text(), QStringLiteral("DC Voltage"), 10000);
        QCOMPARE(ctx.state->txtConn->text(), QStringLiteral("LIVE"));
        ctx.frontPanel->cmdStart->click();
        program.settle();
        QVERIFY(ctx.bRunning);
        QTRY_VERIFY_WITH_TIMEOUT(ctx.dataTable->iCurrentRow >= 2, 15000);
        ctx.frontPanel->cmdStart->click();
        program.settle();
        QCOMPARE(program.messagesWith(QStringLiteral("Communication Error!")), 0);
    }

    // Another connection holds the database's write lock for 5 s in the middle of a run: the
    // readings taken meanwhile wait and are all stored once it goes, in order, each with its own
    // time. A quit during the lock leaves them in the file beside the database instead.
    void storeLockMidRun_data()
    {
        QTest::addColumn<bool>("quitDuringLock");
        QTest::newRow("lock released") << false;
        QTest::newRow("quit during the lock") << true;
    }
    void storeLockMidRun()
    {
        QFETCH(bool, quitDuringLock);
        MeterSim sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir folder;
        QVERIFY(E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings()));
        ProgramWindows program;
        const QString why = program.start(folder.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        frmState& state = *ctx.state;
        frmDataTable& table = *ctx.dataTable;
        QTRY_COMPARE_WITH_TIMEOUT(state.txtConn->text(), QStringLiteral("LIVE"), 10000);
        ctx.frontPanel->cmdStart->click();
        QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= 3, 15000);

        qsizetype waited = 0;
        {
            const QString other = QStringLiteral("other program");
            QSqlDatabase lockDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            lockDb.setDatabaseName(ctx.databaseFile());
            QVERIFY(lockDb.open());
            QSqlQuery q(lockDb);
            QVERIFY(q.exec(QStringLiteral("begin exclusive")));
            QVERIFY(q.exec(QStringLiteral("insert into datamain (RecNo, Comment) values (900, 'other')")));
            QTRY_VERIFY_WITH_TIMEOUT(state.txtConn->text().startsWith(QLatin1String("NOT STORED: ")), 5000);
            QTest::qWait(5000);
            waited = table.waitingCount();
            QVERIFY(waited >= 3);
            QCOMPARE(state.txtConn->text(), QStringLiteral("NOT STORED: %1 waiting").arg(waited));
            if (quitDuringLock) {
                program.frame->mnuQuit->trigger();
                QVERIFY(program.ended);
            }
            QVERIFY(q.exec(QStringLiteral("rollback")));
            q.finish();
            lockDb.close();
            lockDb = QSqlDatabase();
            QSqlDatabase::removeDatabase(other);
        }
        if (!quitDuringLock) {
            QTRY_COMPARE_WITH_TIMEOUT(state.txtConn->text(), QStringLiteral("LIVE"), 5000);
            QVERIFY2(state.txtConn->toolTip().startsWith(QLatin1String("Stored again")),
                     qPrintable(state.txtConn->toolTip()));
            ctx.frontPanel->cmdStart->click();
            program.settle();
            // Listed and plotted like any other.
            QCOMPARE(ctx.graph->plot(frmGraphicRecord::PlotValues)->dataCount(), table.iCurrentRow);
        }

        // Every reading of the run, in the database or beside it, once, each one second on.
        DbCheck db(ctx.databaseFile());
        QStringList rows = db.column(QStringLiteral("select SeqNo || ',' || RecTime || ',' || TimeTick from "
                                                    "datatemp order by SeqNo"));
        if (!quitDuringLock)
            QCOMPARE(rows.size(), table.iCurrentRow);
        const QStringList beside = QDir(folder.path()).entryList({QStringLiteral("QTV5170-unstored-*.csv")});
        QCOMPARE(beside.size(), quitDuringLock ? 1 : 0);
        if (quitDuringLock) {
            QCOMPARE(program.messagesWith(beside[0]), 1);
            QFile file(folder.filePath(beside[0]));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QList<QByteArray> lines = file.readAll().split('\n');
            lines.removeFirst();
            lines.removeAll(QByteArray());
            QCOMPARE(qsizetype(lines.size()), waited);
            for (const QByteArray& line : lines) {
                const QList<QByteArray> f = line.split(',');
                rows << QString::fromUtf8(f.value(0) + ',' + f.value(1) + ',' + f.value(5));
            }
        }
        QVERIFY(rows.size() >= 3 + waited);
        const QDateTime first =
            QDateTime::fromString(rows[0].section(u',', 1, 1), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].section(u',', 0, 0).toLongLong(), qint64(i));
            QCOMPARE(rows[i].section(u',', 2, 2).toLongLong(), qint64(i));
            QCOMPARE(first.secsTo(QDateTime::fromString(rows[i].section(u',', 1, 1),
                                                        QStringLiteral("yyyy/MM/dd HH:mm:ss"))),
                     qint64(i));
        }
    }

    // The meter goes away in the middle of a run and comes back: "DEAD" and nothing stored while
    // it is away, "LIVE" again and the run goes on by itself.
    void meterAwayMidRun_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("away"); // "silence", "power" (off and on again) or "hang-up"
        QTest::newRow("silent meter") << QStringList{} << "silence";
        QTest::newRow("silent SCPI meter") << scpi() << "silence";
        QTest::newRow("meter switched off and on") << QStringList{} << "power";
        QTest::newRow("SCPI meter switched off and on") << scpi() << "power";
        // The pseudo-terminal vanishes for 2.5 s and comes back under the same link.
        QTest::newRow("link hang-up") << QStringList{QStringLiteral("--hangup-after"), QStringLiteral("24"),
                                                     QStringLiteral("--hangup-down"), QStringLiteral("2500")}
                                      << "hang-up";
    }
    void meterAwayMidRun()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, away);
        const bool silence = away != u"hang-up";
        const bool power = away == u"power";

        MeterSim sim;
        QVERIFY2(sim.start(simOptions), qPrintable(sim.error()));
        QTemporaryDir folder;
        // A short time-out keeps the ticks near their second while the meter is silent.
        QVERIFY(E2e::writeAppFolder(folder.path(), sim.link(), E2e::serialSettings(), 300));

        ProgramWindows program;
        const QString why = program.start(folder.path());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        AppContext& ctx = program.ctx;
        frmState& state = *ctx.state;
        frmDataTable& table = *ctx.dataTable;
        QTRY_COMPARE_WITH_TIMEOUT(state.txtFunction->text(), QStringLiteral("DC Voltage"), 10000);
        if (power) {
            ctx.frontPanel->cmdACV->click();
            ctx.frontPanel->OptVolSetting[2]->click(); // "50V"
            program.settle();
            QCOMPARE(state.txtFunction->text(), QStringLiteral("AC Voltage"));
        }
        auto switchAway = [&] { return power ? sim.togglePower() : sim.toggleSilent(); };

        ctx.frontPanel->cmdStart->click();
        program.settle();
        QVERIFY(ctx.bRunning);
        QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= 2, 15000);

        if (silence)
            QVERIFY(switchAway());
        QTRY_COMPARE_WITH_TIMEOUT(state.txtConn->text(), QStringLiteral("DEAD"), 15000);
        const int storedWhenDead = table.iCurrentRow;
        // Two more ticks while the meter is away store nothing.
        QTest::qWait(2100);
        // A hang-up may end within that time; a silent meter stays away until told otherwise.
        if (silence)
            QCOMPARE(state.txtConn->text(), QStringLiteral("DEAD"));
        if (state.txtConn->text() == u"DEAD")
            QCOMPARE(table.iCurrentRow, storedWhenDead);
        if (silence)
            QVERIFY(switchAway());

        QTRY_COMPARE_WITH_TIMEOUT(state.txtConn->text(), QStringLiteral("LIVE"), 15000);
        QVERIFY(ctx.bRunning);
        QTRY_VERIFY_WITH_TIMEOUT(table.iCurrentRow >= storedWhenDead + 2, 15000);
        ctx.frontPanel->cmdStart->click();
        program.settle();
        if (power) {
            // Back in its power-on state, the meter was given the panel's ACV 50 V again.
            const QStringList sent = sim.commands();
            const qsizetype resent = sent.lastIndexOf(QStringLiteral(":CONF:VOLT:AC 50"));
            QVERIFY2(resent > sent.indexOf(QStringLiteral(":CONF:VOLT:AC 50")),
                     qPrintable(sent.mid(sent.size() - 40).join(" | ")));
            // The driver is asked where it lives.
            const auto [function, range, log] = ctx.meterLink->call([](clsQTV5710& meter) {
                return std::tuple{meter.Func(), meter.Range(), meter.ExecLog.text()};
            });
            QCOMPARE(function, QStringLiteral("AC Voltage"));
            QCOMPARE(range, 50.0);
            QVERIFY(log.contains(QStringLiteral("Meter Back: answered again after ")));
        }

        // Every stored sample holds a reading, none a failed one stored as 0.
        DbCheck db(ctx.databaseFile());
        QCOMPARE(db.count(QStringLiteral("datatemp")), table.iCurrentRow);
        QCOMPARE(db.column(QStringLiteral("select count(*) from datatemp where PVal is null or PVal = ''")),
                 QStringList{QStringLiteral("0")});
        // The time the meter was away shows as a gap between two stored samples.
        QVERIFY(db.column(QStringLiteral("select max(DiffLastTime) from datatemp")).value(0).toInt() >= 3);
    }
};

QTEST_MAIN(tst_Walkthrough)
#include "tst_Walkthrough.moc"
