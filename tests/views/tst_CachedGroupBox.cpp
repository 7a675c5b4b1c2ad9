/*
 * Compares CachedGroupBox with a plain QGroupBox pixel by pixel. Both boxes get the same title and
 * size, the cached one is painted once, the row's change is applied to both, and then both are
 * grabbed and their images compared. The order matters: a change made before the first grab would
 * not meet a filled cache.
 */
#include "views/CachedGroupBox.h"

#include <QImage>
#include <QPixmap>
#include <QTest>

// The cached box must paint what a QGroupBox paints, also after whatever its look depends on
// has changed since the cache was filled, and for a part of itself.
class tst_CachedGroupBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paintsAsAGroupBox_data();
    void paintsAsAGroupBox();
};

void tst_CachedGroupBox::paintsAsAGroupBox_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRect>("part");

    // A null rectangle stands for the whole box.
    const QRect whole;
    QTest::newRow("untitled") << QString() << QString() << whole;
    QTest::newRow("titled") << QStringLiteral("Cursor Information") << QString() << whole;
    QTest::newRow("resized") << QString() << QStringLiteral("resize") << whole;
    QTest::newRow("new title") << QStringLiteral("Cursor Information") << QStringLiteral("title") << whole;
    QTest::newRow("disabled") << QStringLiteral("Cursor Information") << QStringLiteral("disable") << whole;
    QTest::newRow("larger font") << QStringLiteral("Cursor Information") << QStringLiteral("font") << whole;
    // Lies away from the origin, where a cached picture drawn at the wrong offset would show.
    QTest::newRow("part") << QString() << QString() << QRect(40, 30, 120, 50);
    QTest::newRow("part at the edge")
        << QStringLiteral("Cursor Information") << QString() << QRect(0, 0, 60, 40);
}

void tst_CachedGroupBox::paintsAsAGroupBox()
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
    // Read after the change, so the "resized" row compares 180 by 200 pixels, not the first 300 by
    // 120.
    const QRect rect = part.isNull() ? plain.rect() : part;
    const QImage expected = plain.grab(rect).toImage();
    const QImage painted = cached.grab(rect).toImage();
    QCOMPARE(painted.size(), expected.size());
    QVERIFY2(painted == expected, "the cached box paints differently");
}

// Widgets need a QApplication, which the guiless main of the other tests does not create.
QTEST_MAIN(tst_CachedGroupBox)
#include "tst_CachedGroupBox.moc"
