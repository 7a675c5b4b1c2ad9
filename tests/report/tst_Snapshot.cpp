// The Shutter key: file names, the folder checks, the picture written and the failures told.

#include "core/AppContext.h"
#include "core/QcpInclude.h"
#include "records/report/Snapshot.h"
#include "support/CapturedBoxes.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A stand-in for the trend graph window: a plot in a frame.
struct GraphWindow {
    QWidget window;
    QCustomPlot* plot;
    GraphWindow()
        : plot(new QCustomPlot(&window))
    {
        window.resize(320, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plot);
        window.show();
        QCoreApplication::processEvents();
        plot->replot();
    }
};

QColor centreColour(const QString& file)
{
    const QImage image(file);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class tst_Snapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void fileNameHasOneSeparator_data();
    void fileNameHasOneSeparator();
    void writesTheWindowAsJpeg();
    void twoPressesInOneSecondOverwriteOneFile();
    void missingFolderIsToldAndNothingWritten();
    void emptySettingUsesWorkingFolder();
    void failedWriteIsToldAndLeavesNoFile();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<ManualClock> clock_;
    CapturedBoxes boxes_;
    QList<CapturedBoxes::Box>& told_ = boxes_.boxes;
};

void tst_Snapshot::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    ctx_ = std::make_unique<AppContext>();
    clock_ = std::make_unique<ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    ctx_->clock = clock_.get();
    ctx_->appFolder = dir_->filePath(QStringLiteral("app"));
    QDir().mkpath(ctx_->appFolder);
    ctx_->operationSettings.sShutterDir = dir_->path();
    boxes_.clear();
    boxes_.otherwise = QMessageBox::Ok;
    boxes_.attach(ctx_->messageBoxes);
}

void tst_Snapshot::fileNameHasOneSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "/data/shots";
    QTest::newRow("final slash") << "/data/shots/";
    QTest::newRow("final backslash") << "/data/shots\\";
}

void tst_Snapshot::fileNameHasOneSeparator()
{
    QFETCH(QString, folder);
    QCOMPARE(Snapshot::fileName(folder, QDateTime(QDate(2026, 3, 4), QTime(15, 6, 7))),
             QStringLiteral("/data/shots/20260304_150607.jpg"));
}

void tst_Snapshot::writesTheWindowAsJpeg()
{
    GraphWindow graph;
    // Changed after the last replot: the picture must show it all the same.
    graph.plot->axisRect()->setBackground(QBrush(Qt::red));
    ctx_->operationSettings.sShutterDir = QString(dir_->path() + u'/');

    const QString path = Snapshot::shoot(*ctx_, &graph.window);
    QCOMPARE(path, dir_->filePath(QStringLiteral("20260304_050607.jpg")));
    QVERIFY(told_.isEmpty());
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), graph.window.size());
    const QColor centre = centreColour(path);
    QVERIFY2(centre.red() > 200 && centre.green() < 60, qPrintable(centre.name()));
}

void tst_Snapshot::twoPressesInOneSecondOverwriteOneFile()
{
    GraphWindow graph;
    graph.plot->axisRect()->setBackground(QBrush(Qt::red));
    const QString first = Snapshot::shoot(*ctx_, &graph.window);
    clock_->advance(0.5);
    graph.plot->axisRect()->setBackground(QBrush(Qt::blue));
    const QString second = Snapshot::shoot(*ctx_, &graph.window);

    QCOMPARE(second, first);
    QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
    QVERIFY(centreColour(second).blue() > 200);
}

void tst_Snapshot::missingFolderIsToldAndNothingWritten()
{
    GraphWindow graph;
    const QString missing = dir_->filePath(QStringLiteral("missing"));
    ctx_->operationSettings.sShutterDir = missing;

    QCOMPARE(Snapshot::shoot(*ctx_, &graph.window), QString());
    QCOMPARE(told_.size(), 1);
    QCOMPARE(told_[0].title, QStringLiteral("Warning"));
    QCOMPARE(told_[0].text, QStringLiteral("Directory Error!"));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files).size(), 0);
}

void tst_Snapshot::emptySettingUsesWorkingFolder()
{
    GraphWindow graph;
    ctx_->operationSettings.sShutterDir = QString();

    const QString path = Snapshot::shoot(*ctx_, &graph.window);
    QCOMPARE(path, ctx_->appFolder + QStringLiteral("/Working/20260304_050607.jpg"));
    QVERIFY(QFileInfo(path).isFile());
    QVERIFY(told_.isEmpty());
}

void tst_Snapshot::failedWriteIsToldAndLeavesNoFile()
{
    GraphWindow graph;
    // A folder where the picture should go: the write cannot succeed.
    const QString target = dir_->filePath(QStringLiteral("20260304_050607.jpg"));
    QVERIFY(QDir().mkpath(target));

    QCOMPARE(Snapshot::shoot(*ctx_, &graph.window), QString());
    QCOMPARE(told_.size(), 1);
    QCOMPARE(told_[0].title, QStringLiteral("Warning"));
    QVERIFY2(told_[0].text.contains(target), qPrintable(told_[0].text));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QVERIFY(QFileInfo(target).isDir());
}

QTEST_MAIN(tst_Snapshot)
#include "tst_Snapshot.moc"
