#include "support/WholeText.h"
#include "views/CachedGroupBox.h"
#include "views/CaptionPanel.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

// The statistics strip repaints parts of itself at every sample in ways of its own; what they
// paint must be what Qt's own widgets paint.
class tst_PartialPaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cached box paints what a QGroupBox paints, also after whatever its look depends on has
    // changed since the cache was filled, and for a part of itself.
    void groupBoxPaintsAsAGroupBox_data();
    void groupBoxPaintsAsAGroupBox();
    // A caption panel whose text changed paints its contents as a QLabel of the same make.
    void captionPanelPaintsAsALabel_data();
    void captionPanelPaintsAsALabel();
};

void tst_PartialPaint::groupBoxPaintsAsAGroupBox_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRect>("part");

    const QRect whole;
    QTest::newRow("untitled") << QString() << QString() << whole;
    QTest::newRow("titled") << QStringLiteral("Cursor Information") << QString() << whole;
    QTest::newRow("resized") << QString() << QStringLiteral("resize") << whole;
    QTest::newRow("new title") << QStringLiteral("Cursor Information") << QStringLiteral("title") << whole;
    QTest::newRow("disabled") << QStringLiteral("Cursor Information") << QStringLiteral("disable") << whole;
    QTest::newRow("larger font") << QStringLiteral("Cursor Information") << QStringLiteral("font") << whole;
    QTest::newRow("part") << QString() << QString() << QRect(40, 30, 120, 50);
    QTest::newRow("part at the edge")
        << QStringLiteral("Cursor Information") << QString() << QRect(0, 0, 60, 40);
}

void tst_PartialPaint::groupBoxPaintsAsAGroupBox()
{
    QFETCH(QString, title);
    QFETCH(QString, change);
    QFETCH(QRect, part);

    CachedGroupBox cached(title);
    QGroupBox plain(title);
    for (QGroupBox* box : {static_cast<QGroupBox*>(&cached), &plain})
        box->resize(300, 120);
    cached.grab(); // fills the cache with the first look

    for (QGroupBox* box : {static_cast<QGroupBox*>(&cached), &plain}) {
        if (change == QLatin1String("resize"))
            box->resize(180, 200);
        else if (change == QLatin1String("title"))
            box->setTitle(QStringLiteral("Cursor Measurements"));
        else if (change == QLatin1String("disable"))
            box->setEnabled(false);
        else if (change == QLatin1String("font")) {
            QFont f = box->font();
            f.setPointSizeF(f.pointSizeF() * 2);
            box->setFont(f);
        }
    }
    const QRect rect = part.isNull() ? plain.rect() : part;
    const QImage expected = plain.grab(rect).toImage();
    const QImage painted = cached.grab(rect).toImage();
    QCOMPARE(painted.size(), expected.size());
    QVERIFY2(painted == expected, "the cached box paints differently");
}

void tst_PartialPaint::captionPanelPaintsAsALabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QSize>("size");

    const QSize wide(160, 22);
    QTest::newRow("statistic") << QStringLiteral("AVG:230.512") << true << wide;
    QTest::newRow("disabled") << QStringLiteral("SD:0.0123") << false << wide;
    QTest::newRow("right to left") << QStringLiteral("\u05de\u05e7\u05e1:9.5") << true << wide;
    // Cut with "…", never at a digit where it would read as a smaller number.
    QTest::newRow("longer than the panel")
        << QStringLiteral("Total Sampling:123456789012") << true << QSize(70, 22);
    QTest::newRow("taller than one line") << QStringLiteral("MAX:-1.5E+37 V") << true << QSize(160, 60);
}

void tst_PartialPaint::captionPanelPaintsAsALabel()
{
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(QSize, size);

    QWidget parent;
    CaptionPanel panel(QStringLiteral("pnlAvg"), QStringLiteral("AVG:"), &parent);
    QLabel label(&parent);
    label.setFrameStyle(panel.frameStyle());
    label.setIndent(panel.indent());
    label.setTextFormat(Qt::PlainText);
    for (QLabel* l : {static_cast<QLabel*>(&panel), &label}) {
        l->resize(size);
        l->setEnabled(enabled);
    }
    panel.setText(text);
    const int room = wholeTextArea(&panel).width();
    const bool cut = panel.fontMetrics().horizontalAdvance(text) > room;
    QCOMPARE(panel.elided(), cut);
    label.setText(cut ? panel.fontMetrics().elidedText(text, Qt::ElideRight, room) : text);
    QVERIFY(panel.contentsRect().isValid());
    // The part a new text damages: the panel paints it without its frame.
    const QImage expected = label.grab(label.contentsRect()).toImage();
    const QImage painted = panel.grab(panel.contentsRect()).toImage();
    QCOMPARE(painted.size(), expected.size());
    QVERIFY2(painted == expected, "the panel paints its text differently");
    // And whole, with its frame.
    QVERIFY(panel.grab().toImage() == label.grab().toImage());
}

QTEST_MAIN(tst_PartialPaint)
#include "tst_PartialPaint.moc"
