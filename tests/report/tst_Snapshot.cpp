// The Shutter key: file names, the folder checks, the picture written and the failures told.

#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"
#include "records/report/Snapshot.h"
#include "support/CapturedBoxes.h"
#include "support/SmallDisk.h"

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
    void twoPressesInOneSecondKeepBoth();
    void missingFolderIsToldAndNothingWritten();
    void emptySettingUsesWorkingFolder();
    void failedWriteIsToldAndLeavesNoFile_data();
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

void tst_Snapshot::twoPressesInOneSecondKeepBoth()
{
    GraphWindow graph;
    graph.plot->axisRect()->setBackground(QBrush(Qt::red));
    const QString first = Snapshot::shoot(*ctx_, &graph.window);
    clock_->advance(0.5);
    graph.plot->axisRect()->setBackground(QBrush(Qt::blue));
    const QString second = Snapshot::shoot(*ctx_, &graph.window);
    // The clock set back: the name of the first comes again.
    clock_->advance(-0.5);
    graph.plot->axisRect()->setBackground(QBrush(Qt::green));
    const QString third = Snapshot::shoot(*ctx_, &graph.window);

    QCOMPARE(first, dir_->filePath(QStringLiteral("20260304_050607.jpg")));
    QCOMPARE(second, dir_->filePath(QStringLiteral("20260304_050607_2.jpg")));
    QCOMPARE(third, dir_->filePath(QStringLiteral("20260304_050607_3.jpg")));
    QVERIFY(told_.isEmpty());
    QVERIFY(centreColour(first).red() > 200);
    QVERIFY(centreColour(second).blue() > 200);
    QVERIFY(centreColour(third).green() > 200);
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

void tst_Snapshot::failedWriteIsToldAndLeavesNoFile_data()
{
    QTest::addColumn<int>("freeKiB");
    QTest::newRow("full disk") << 0;
    QTest::newRow("room for part of it") << 8;
}

void tst_Snapshot::failedWriteIsToldAndLeavesNoFile()
{
    QFETCH(int, freeKiB);
    SmallDisk disk(256);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    GraphWindow graph;
    ctx_->operationSettings.sShutterDir = disk.path();
    const QString earlier = Snapshot::shoot(*ctx_, &graph.window);
    QVERIFY(!earlier.isEmpty());
    QFile earlierFile(earlier);
    QVERIFY(earlierFile.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = earlierFile.readAll();
    QVERIFY(earlierBytes.size() > 8 * 1024);
    disk.fill(qint64(freeKiB) * 1024);

    clock_->advance(1.0);
    QCOMPARE(Snapshot::shoot(*ctx_, &graph.window), QString());
    QCOMPARE(told_.size(), 1);
    QCOMPARE(told_[0].title, QStringLiteral("Warning"));
    const QString target = disk.filePath(QStringLiteral("20260304_050608.jpg"));
    QVERIFY2(told_[0].text.contains(target), qPrintable(told_[0].text));
    // The cause in words, not the image writer's "Unknown error".
    QVERIFY2(told_[0].text.contains(QLatin1String("No space left on device")), qPrintable(told_[0].text));
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{QFileInfo(earlier).fileName()});
    QFile again(earlier);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), earlierBytes);
}

QTEST_MAIN(tst_Snapshot)
#include "tst_Snapshot.moc"
