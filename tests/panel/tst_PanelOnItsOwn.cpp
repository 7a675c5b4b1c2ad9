/*
 * Builds the front panel with recording links in place of the application's, so that what the
 * panel asks of other windows can be read back as a list of names. The links write into an Asked
 * that the test owns, while the panel owns the links. A test therefore declares Asked before the
 * panel, clicks a key and then looks at what was noted.
 */
#include "coreui/AppContext.h"
#include "panel/PanelLinks.h"
#include "panel/frmQTV5170.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

// What the panel asked of the other windows, as names ("shutter", "showPrintPreview") in order.
struct Asked {
    QStringList calls;
    // Stays null until a print preview is asked for.
    QWidget* previewParent = nullptr;
    // Belongs to the panel, its parent widget, so the pointer is good while that panel lives.
    QWidget* frame = nullptr;
};

// Gives runReceivers a real object to return; whatever a run reports ends here and leaves no trace
// in Asked.
class QuietReceivers final : public RunReceivers {
public:
    void connection(bool) override {}
    void communicationError() override {}
    void timeDisplay(const QDateTime&) override {}
    void changeBase(double) override {}
    void primaryDisplay(double) override {}
    void secondaryDisplay(const QString&) override {}
    void storeSample(double, std::optional<double>) override {}
    void analogMeter(const QString&) override {}
    void graph(const QString&) override {}
    void triggerInterval(const QString&) override {}
    void runStarted(const QString&, const QString&) override {}
    void runStopped(const QString&) override {}
};

class RecordingLinks final : public PanelLinks {
public:
    explicit RecordingLinks(Asked& asked)
        : a_(asked)
    {
    }
    // The comma expression notes the call first and then yields true as the result.
    bool loadOperation() override { return note("loadOperation"), true; }
    void restoreSetting() override { note("restoreSetting"); }
    QString primaryFormat() const override { return QStringLiteral("0.0000 V"); }
    void setPrimaryFormat(const QString&) override { note("setPrimaryFormat"); }
    void setSecondaryFormat(const QString&) override { note("setSecondaryFormat"); }
    void setSecondaryValue(double) override { note("setSecondaryValue"); }
    void setSecondaryColour(const QColor&) override { note("setSecondaryColour"); }
    void showNoReading() override { note("showNoReading"); }
    void showValue(const QString&) override { note("showValue"); }
    void changeBase(double) override { note("changeBase"); }
    void viewsChangeBase(double) override { note("viewsChangeBase"); }
    void setViewsLimHigh(const QString&, const QString&) override { note("setViewsLimHigh"); }
    void setViewsLimLow(const QString&, const QString&) override { note("setViewsLimLow"); }
    void setViewsRel(const QString&) override { note("setViewsRel"); }
    void setGraphValueAxisCaption(const QString&) override { note("setGraphValueAxisCaption"); }
    void showPrintPreview(QWidget* parent) override
    {
        a_.previewParent = parent;
        note("showPrintPreview");
    }
    void shutter() override { note("shutter"); }
    void quit() override { note("quit"); }
    std::unique_ptr<RunReceivers> runReceivers(QAbstractButton*) override
    {
        return std::make_unique<QuietReceivers>();
    }
    // The frame is created as a child of the panel, which shows it and deletes it; the requested
    // rectangle is ignored.
    RecordFrame makeRecordFrame(QWidget* panel, const QRect&) override
    {
        RecordFrame frame;
        frame.widget = a_.frame = new QWidget(panel);
        frame.continuous = new QRadioButton(frame.widget);
        return frame;
    }

private:
    void note(const char* call) { a_.calls << QString::fromLatin1(call); }
    // A reference, because the links are handed over to the panel while the test goes on reading
    // the record.
    Asked& a_;
};

} // namespace

// The front panel built on its own library with links of the test's: the keys that leave the
// panel reach the links they name, and the records frame shown is the one the links made.
class tst_PanelOnItsOwn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysReachTheirLinks_data();
    void keysReachTheirLinks();
    void showsTheFrameItWasHanded();
};

void tst_PanelOnItsOwn::keysReachTheirLinks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("call");
    QTest::newRow("Print") << "cmdPrint"
                           << "showPrintPreview";
    QTest::newRow("Shutter") << "cmdShutter"
                             << "shutter";
    QTest::newRow("Quit") << "cmdQuit"
                          << "quit";
}

void tst_PanelOnItsOwn::keysReachTheirLinks()
{
    QFETCH(QString, key);
    QFETCH(QString, call);
    AppContext ctx;
    Asked asked;
    frmQTV5170 panel(ctx, std::make_unique<RecordingLinks>(asked));
    auto* button = panel.findChild<QPushButton*>(key);
    QVERIFY(button != nullptr);
    // Calls made while the panel was being built are dropped, so the comparison sees the click
    // alone.
    asked.calls.clear();
    button->click();
    // Comparing the whole list also catches a key that reaches a second link or the same one
    // twice.
    QCOMPARE(asked.calls, QStringList{call});
    if (call == QStringLiteral("showPrintPreview"))
        QCOMPARE(asked.previewParent, &panel);
}

void tst_PanelOnItsOwn::showsTheFrameItWasHanded()
{
    // Destruction runs backwards: the panel goes first with its links, then the record they refer
    // to, then the context.
    AppContext ctx;
    Asked asked;
    frmQTV5170 panel(ctx, std::make_unique<RecordingLinks>(asked));
    QVERIFY(asked.frame != nullptr);
    QCOMPARE(panel.Frame1, asked.frame);
    QCOMPARE(asked.frame->parentWidget(), &panel);
}

QTEST_MAIN(tst_PanelOnItsOwn)
#include "tst_PanelOnItsOwn.moc"
