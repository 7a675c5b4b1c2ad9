#include "app/Dialog.h"
#include "app/frmAbout.h"
#include "app/frmSetting.h"
#include "app/mdiMain.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "coreui/Twips.h"
#include "panel/frmQTV5170.h"
#include "records/data/Database.h"
#include "records/report/FormPreview.h"
#include "records/report/ReportLinks.h"
#include "support/CapturedBoxes.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Every control of every window and dialog can be seen whole: inside its window, and its window
// inside the frame's work area (or reachable with the work area's scroll bars) or on the screen.
// ctest runs this on a 1024 x 768 screen, on the same at a scale factor of 2, and on a screen
// smaller than the frame (800 x 500 at a scale factor of 2).
class tst_WindowsFit : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppContext> ctx_;
    std::unique_ptr<mdiMain> frame_;
    CapturedBoxes boxes_;

    // The controls of window that a user sees now; the parts inside a composite control (a combo
    // box's line edit, a list's viewport) belong to it.
    static QList<QWidget*> shownControls(QWidget* window)
    {
        QList<QWidget*> controls;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window) || w->isWindow() || w->objectName().startsWith(u"qt_"))
                continue;
            bool inner = false;
            for (QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
                inner = inner || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                        qobject_cast<QAbstractScrollArea*>(p);
            if (!inner)
                controls << w;
        }
        return controls;
    }

    static QString where(const QWidget* window, const QWidget* control, const QRect& r, const QRect& room)
    {
        return QStringLiteral("%1/%2 (%3) at %4,%5 %6x%7 outside %8,%9 %10x%11")
            .arg(window->objectName(), control->objectName(),
                 QString::fromLatin1(control->metaObject()->className()))
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(room.x())
            .arg(room.y())
            .arg(room.width())
            .arg(room.height());
    }

    // Each shown control of an MDI child lies inside the child and inside the work area as far as
    // its scroll bars reach, and is no larger than the work area.
    void checkChild(QMdiSubWindow* sub)
    {
        QWidget* window = sub->widget();
        QMdiArea* area = frame_->mdiArea;
        const QRect view = area->viewport()->rect();
        const QScrollBar* h = area->horizontalScrollBar();
        const QScrollBar* v = area->verticalScrollBar();
        const QRect reach(view.left() - (h->value() - h->minimum()), view.top() - (v->value() - v->minimum()),
                          view.width() + h->maximum() - h->minimum(),
                          view.height() + v->maximum() - v->minimum());
        for (QWidget* control : shownControls(window)) {
            const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
            QVERIFY2(window->rect().contains(inWindow),
                     qPrintable(where(window, control, inWindow, window->rect())));
            const QRect inArea(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(reach.contains(inArea) && inArea.width() <= view.width() &&
                         inArea.height() <= view.height(),
                     qPrintable(where(window, control, inArea, reach)));
        }
    }

    // A dialog of its own: on the screen, its controls inside it.
    void checkDialog(QWidget* dialog)
    {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect screen = dialog->screen()->availableGeometry();
        QVERIFY2(screen.contains(dialog->frameGeometry()),
                 qPrintable(where(dialog, dialog, dialog->frameGeometry(), screen)));
        for (QWidget* control : shownControls(dialog)) {
            const QRect r(control->mapTo(dialog, QPoint(0, 0)), control->size());
            QVERIFY2(dialog->rect().contains(r), qPrintable(where(dialog, control, r, dialog->rect())));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The run is the one ctest says it is.
        const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                 ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                 : 1.0;
        QCOMPARE(qApp->devicePixelRatio(), scale);
    }

    void init()
    {
        QVERIFY(dir_.isValid());
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_.path();
        ctx_->io.gpibInterface = IoConfig::GpibInterface::Virtual;
        boxes_.clear();
        boxes_.otherwise = QMessageBox::Ok;
        boxes_.attach(ctx_->messageBoxes);
        frame_ = std::make_unique<mdiMain>(*ctx_);
        frame_->endProcess = [] {};
        QCOMPARE(frame_->MDIForm_Load(), QString());
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }

    void cleanup()
    {
        frame_.reset();
        if (ctx_ && !ctx_->dbConnection.isEmpty())
            Database::close(ctx_->dbConnection);
        ctx_.reset();
        for (const char* file : {"QTV-5170.Log", "QTV5170.db", "QTV5170.db-wal", "QTV5170.db-shm"})
            QFile::remove(dir_.filePath(QString::fromLatin1(file)));
    }

    void frameFitsTheScreen()
    {
        const QRect screen = frame_->screen()->availableGeometry();
        QVERIFY2(frame_->size().width() <= screen.width() && frame_->size().height() <= screen.height(),
                 qPrintable(where(frame_.get(), frame_.get(), frame_->geometry(), screen)));
        const QSize design(Twips::toPixels(mdiMain::fixedWidth), Twips::toPixels(mdiMain::fixedHeight));
        if (screen.width() >= design.width() && screen.height() >= design.height() + 40)
            QCOMPARE(frame_->size(), design);
    }

    void everyChildShowsItsControls_data()
    {
        QTest::addColumn<QString>("frame"); // "start": as the program starts
        QTest::newRow("default size") << "start";
        QTest::newRow("1024 x 768") << "1024x768";
        QTest::newRow("maximized") << "maximized";
    }
    void everyChildShowsItsControls()
    {
        QFETCH(QString, frame);
        if (frame == u"maximized")
            frame_->showMaximized();
        else if (frame == u"1024x768")
            frame_->resize(1024, 768);
        QTest::qWait(20);
        QCOMPARE(frame_->isMaximized(), frame == u"maximized");
        if (frame == u"start") {
            const QRect screen = frame_->screen()->availableGeometry();
            if (screen.height() >= Twips::toPixels(mdiMain::fixedHeight) + 40)
                QCOMPARE(frame_->size(),
                         QSize(Twips::toPixels(mdiMain::fixedWidth), Twips::toPixels(mdiMain::fixedHeight)));
        }
        frame_->mnuSetting->trigger();
        frame_->mnuConsole->trigger();
        QTest::qWait(20);
        frmQTV5170* panel = ctx_->frontPanel;
        for (QMdiSubWindow* sub : frame_->mdiArea->subWindowList()) {
            if (!sub->isVisible())
                continue;
            if (sub->widget() == panel) {
                // The range groups share one place; each in turn is in front.
                for (QFrame* group : {panel->Frame2, panel->Frame3, panel->Frame4, panel->Frame5}) {
                    panel->bringToFront(group);
                    checkChild(sub);
                }
            } else if (auto* setting = qobject_cast<frmSetting*>(sub->widget())) {
                for (int page = 0; page < setting->tabs->count(); ++page) {
                    setting->tabs->setCurrentIndex(page);
                    checkChild(sub);
                }
                // Its keys are in sight as it opens, without scrolling the work area.
                const QWidget* view = frame_->mdiArea->viewport();
                for (const QWidget* key :
                     {static_cast<QWidget*>(setting->OKButton), static_cast<QWidget*>(setting->cmdCancel)}) {
                    const QRect r(key->mapTo(view, QPoint(0, 0)), key->size());
                    QVERIFY2(view->rect().contains(r), qPrintable(where(setting, key, r, view->rect())));
                }
            } else {
                checkChild(sub);
            }
            if (QTest::currentTestFailed())
                return;
        }
    }

    void dialogsShowTheirControls()
    {
        frame_->mnuAbout->trigger();
        auto* about = frame_->findChild<frmAbout*>(QStringLiteral("frmAbout"));
        QVERIFY(about != nullptr);
        checkDialog(about);
        Dialog chooser(*ctx_, dir_.path(), frame_.get());
        checkDialog(&chooser);
        FormPreview preview(*ctx_, *makeReportLinks(*ctx_), frame_.get());
        checkDialog(&preview);
    }
};

QTEST_MAIN(tst_WindowsFit)
#include "tst_WindowsFit.moc"
