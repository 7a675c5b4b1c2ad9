/*
 * Builds the real main window under Fusion with a dark palette and checks that colours the program
 * fixes stay readable. The palette is set once; each data row then gets a fresh context and frame,
 * is put into one state, and has its widgets compared with the application palette. Only roles
 * that differ from that palette are measured, since the rest follow the theme. The frame works on
 * the context by reference, so it is built after it and destroyed before it.
 */
#include "acquisition/NumericDisplay.h"
#include "app/frmAbout.h"
#include "app/frmSetting.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "panel/frmState.h"
#include "records/data/Database.h"
#include "support/CapturedBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Under a dark desktop theme (Fusion with a dark palette, as qt6ct gives), every control whose
// background colour the program fixes keeps a text colour that reads on it (at least 4.5:1), and
// the coloured keys a focus ring that shows on them (at least 3:1).
class tst_DarkPalette : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<mdiMain> frame_;
    CapturedBoxes boxes_;

    // Each background role the widget's own palette fixes (differs from the theme's), with the
    // role of the text drawn on it.
    static void checkWidget(const QWidget* w, const QPalette& theme)
    {
        const struct {
            QPalette::ColorRole background;
            QPalette::ColorRole text;
        } pairs[] = {{QPalette::Window, QPalette::WindowText},
                     {QPalette::Base, QPalette::Text},
                     {QPalette::Button, QPalette::ButtonText}};
        // Palettes are read for the Active group, so the result does not depend on which window
        // has the focus when the check runs.
        const QPalette& p = w->palette();
        for (const auto& pair : pairs) {
            const QColor background = p.color(QPalette::Active, pair.background);
            if (background == theme.color(QPalette::Active, pair.background))
                continue;
            const QColor text = p.color(QPalette::Active, pair.text);
            const double ratio = FixedColours::contrast(background, text);
            QVERIFY2(ratio >= 4.5,
                     qPrintable(QStringLiteral("%1 (%2): %3 on %4 is %5:1")
                                    .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                                         text.name(), background.name())
                                    .arg(ratio, 0, 'f', 2)));
            // Reached only when the button colour differs from the theme's. A widget that cannot
            // take the focus draws no ring, so its highlight colour does not matter.
            if (pair.background == QPalette::Button && w->focusPolicy() != Qt::NoFocus) {
                const double ring =
                    FixedColours::contrast(background, p.color(QPalette::Active, QPalette::Highlight));
                QVERIFY2(ring >= 3.0,
                         qPrintable(w->objectName() + QStringLiteral(": focus ring %1:1").arg(ring)));
            }
        }
        // A display blanked on purpose (digits the colour of their ground: no secondary reading)
        // has nothing to read.
        const auto* display = qobject_cast<const NumericDisplay*>(w);
        // A display keeps its digit and ground colours apart from the palette pairs above, so it
        // is measured through its own accessors.
        if (display != nullptr && display->foreColor() != display->backColor())
            QVERIFY2(FixedColours::contrast(display->foreColor(), display->backColor()) >= 4.5,
                     qPrintable(w->objectName()));
    }

    void checkAll(const QWidget* top)
    {
        const QPalette theme = QApplication::palette();
        checkWidget(top, theme);
        for (const QWidget* w : top->findChildren<QWidget*>()) {
            checkWidget(w, theme);
            // A failed QVERIFY2 in checkWidget returns only from checkWidget. Without this test
            // the loop would go on and report further widgets after the first failure.
            if (QTest::currentTestFailed())
                return;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        // setColor without a colour group sets the role for all groups, so the Active colours that
        // checkWidget compares are covered.
        dark.setColor(QPalette::Window, QColor(45, 45, 45));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(53, 53, 53));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
    }

    void init()
    {
        QVERIFY(dir_.isValid());
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_.path();
        ctx_->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        // boxes_ lives as long as the test object while the context is new for each row, so it is
        // emptied and attached again, before the frame is built and loaded.
        boxes_.clear();
        boxes_.otherwise = QMessageBox::Ok;
        boxes_.attach(ctx_->messageBoxes);
        frame_ = std::make_unique<mdiMain>(*ctx_);
        // Replaced before the load, so that a call to it from the frame does nothing to the test
        // process.
        frame_->endProcess = [] {};
        QCOMPARE(frame_->MDIForm_Load(), QString());
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }

    void cleanup()
    {
        // The order matters: the frame refers to the context, and the connection name is read from
        // the context before that goes.
        frame_.reset();
        if (ctx_ && !ctx_->dbConnection.isEmpty())
            Database::close(ctx_->dbConnection);
        ctx_.reset();
        // dir_ is shared by all rows, so what one row wrote is removed or the next would start
        // from it. The -wal and -shm files are SQLite's companions to the database.
        for (const char* file : {"QTV-5170.Log", "QTV5170.db", "QTV5170.db-wal", "QTV5170.db-shm"})
            QFile::remove(dir_.filePath(QString::fromLatin1(file)));
    }

    // The connection field in each of its states, the Start key idle and running, an invalid
    // GPIB address: the colours that change at run time too.
    void fixedColoursReadUnderADarkTheme_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("at start") << "";
        QTest::newRow("LIVE") << "LIVE";
        QTest::newRow("DEAD") << "DEAD";
        QTest::newRow("NOT STORED") << "NOT STORED";
        QTest::newRow("running") << "running";
    }
    void fixedColoursReadUnderADarkTheme()
    {
        QFETCH(QString, state);
        // Guards the premise: the palette's window text is grey 230, lightness 230, above 128.
        // Under a light theme the text would be dark and the row would prove nothing.
        QVERIFY(QApplication::palette().color(QPalette::WindowText).lightness() > 128);
        // "running" is not a text for the connection field: it presses the Start key. The other
        // non-empty states are written into the field, and the empty one leaves the window as
        // loaded.
        if (state == u"running")
            frame_->findChild<QAbstractButton*>(QStringLiteral("cmdStart"))->click();
        else if (!state.isEmpty())
            ctx_->state->txtConn->setText(state);
        frame_->mnuSetting->trigger();
        QVERIFY(ctx_->setting != nullptr);
        // GPIB primary addresses end at 30, so 99 puts the field into its invalid colours before
        // the check.
        ctx_->setting->findChild<QLineEdit*>(QStringLiteral("txtGPIBAddr"))->setText(QStringLiteral("99"));
        frame_->mnuAbout->trigger();
        checkAll(frame_.get());
        if (auto* about = frame_->findChild<frmAbout*>(QStringLiteral("frmAbout")))
            checkAll(about);
    }
};

QTEST_MAIN(tst_DarkPalette)
#include "tst_DarkPalette.moc"
