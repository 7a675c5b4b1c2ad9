/*
 * Drives the state panel by writing to its fields the way the rest of the program does, then
 * checks what follows in the front frame, the digital display, the analog meter, the graph, the
 * commands sent and the messages shown. A test builds its own rig, and the data-driven ones build
 * a fresh one per row, so no state passes between cases. StateRig adds the three other windows and
 * enters them in the shared context, through which the panel's changes reach them. The order of
 * calls matters: the function comes first, then the range, then the limit or reference, because
 * the accepted bounds follow from the first two.
 */
#include "PanelRig.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/QcpInclude.h"
#include "coreui/Twips.h"
#include "support/WholeText.h"
#include "views/ViewLinks.h"
#include "views/frmANALOGMETER.h"
#include "views/frmGraphicRecord.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// The rig with the digital display and the analog meter loaded as well.
struct StateRig : PanelRig {
    // These members own the windows, while the context holds plain pointers to them. They go away
    // in reverse order of declaration, and the context in the base rig outlives them.
    std::unique_ptr<frmDIGITALMETERMaster> digital;
    std::unique_ptr<frmANALOGMETER> analog;
    std::unique_ptr<frmGraphicRecord> graph;

    // The base rig is complete before this body runs, so the context can be handed to the
    // constructors. Each window enters the context as soon as it exists, which means the graph is
    // already there when the two meters are built.
    StateRig()
    {
        graph = std::make_unique<frmGraphicRecord>(ctx, makeViewLinks(ctx));
        ctx.graph = graph.get();
        digital = std::make_unique<frmDIGITALMETERMaster>(ctx);
        ctx.digitalMeter = digital.get();
        analog = std::make_unique<frmANALOGMETER>(ctx, makeViewLinks(ctx));
        ctx.analogMeter = analog.get();
    }
    // This body runs before the unique_ptr members are destroyed. Clearing the pointers here keeps
    // the context from naming a window that is going or gone while the remaining windows and the
    // base rig shut down.
    ~StateRig()
    {
        ctx.analogMeter = nullptr;
        ctx.digitalMeter = nullptr;
        ctx.graph = nullptr;
    }

    // A new function as the function keys report it.
    void newFunction(const QString& primary, const QString& second, const QString& name)
    {
        // The units have to be in place before the name is written, because the change of
        // txtFunction is what sets off the panel's work, and it runs inside setText.
        ctx.Meter.sUnitPrimary = primary;
        ctx.Meter.sUnitSecond = second;
        state->txtFunction->setText(name);
    }

    // Writing the text and pressing Return are two separate steps: setText replaces the whole
    // content but does not count as an entry, so a limit takes effect only with the key.
    void enter(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data fills the table for
// the test of the same name. Names and types in QFETCH must match the addColumn calls; a mismatch
// shows up only at run time.
class tst_frmState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void panelsAndFields()
    {
        PanelRig rig(false);
        frmState& s = *rig.state;
        QCOMPARE(s.objectName(), QStringLiteral("frmState"));
        QCOMPARE(s.pnlLimit->title(), QStringLiteral("LimH:       L:"));
        QCOMPARE(s.pnlRefOhm->title(), QStringLiteral("dBm ref        ohm:"));
        // One group title captions two fields, so each field needs its own half of it as
        // accessible name.
        QCOMPARE(s.txtLimMax->accessibleName(), QStringLiteral("LimH:"));
        QCOMPARE(s.txtLimMin->accessibleName(), QStringLiteral("L:"));
        QCOMPARE(s.txtRange2->text(), QStringLiteral("20000"));
        QCOMPARE(s.txtRange1->text(), QStringLiteral("-20000"));
        // Read-only stops the user's typing but not setText, which is how these fields are filled
        // here and in the tests below.
        for (QLineEdit* locked :
             {s.txtFunction, s.txtUnit, s.txtRange1, s.txtRange2, s.txtMath, s.txtRefOhm, s.txtConn})
            QVERIFY2(locked->isReadOnly(), qPrintable(locked->objectName()));
        for (QLineEdit* open : {s.txtRel, s.txtLimMax, s.txtLimMin})
            QVERIFY2(!open->isReadOnly(), qPrintable(open->objectName()));
        // Index 20 is the last entry in use and index 21 holds 0, so the maximum of UpDown3 has to
        // stay at 20. A higher one would let the arrows pick a reference of 0 ohm.
        QCOMPARE(s.iRefOhm[0], std::int16_t(2));
        QCOMPARE(s.iRefOhm[20], std::int16_t(8000));
        QCOMPARE(s.iRefOhm[21], std::int16_t(0));
        QCOMPARE(s.UpDown3->maximum(), 20);

        // Only the text is written here, yet both colours are checked: they have to fit the text
        // without a call to showConnection.
        s.txtConn->setText(QStringLiteral("LIVE"));
        QCOMPARE(s.txtConn->palette().color(QPalette::Base), QColor(Qt::blue));
        QCOMPARE(s.txtConn->palette().color(QPalette::Text), QColor(Qt::white));
        // The call has to change the text and both colours together.
        s.showConnection(false);
        QCOMPARE(s.txtConn->text(), QStringLiteral("DEAD"));
        QCOMPARE(s.txtConn->palette().color(QPalette::Base), QColor(Qt::red));
        // White on pure red is below 4.5:1; black reads on it.
        QCOMPARE(s.txtConn->palette().color(QPalette::Text), QColor(Qt::black));
    }

    // A unit leads to the text shown, the frame in front, the state of the dBm button and the
    // display format. In these rows the button is enabled exactly when Frame2 is in front.
    void functionChanged_data()
    {
        // An empty prior means that no function is shown beforehand, while "(none)" shows one
        // whose unit is empty.
        QTest::addColumn<QString>("prior"); // unit of a function shown before ("(none)": no unit)
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("dbm");
        QTest::addColumn<QString>("format");

        QTest::newRow("V") << ""
                           << "V"
                           << "V"
                           << "Frame2" << true << ".##0 \"V\"";
        // A missing unit leaves an empty pair of quotes in the format; the quotes themselves stay,
        // so a later unit still has its place.
        QTest::newRow("no unit") << ""
                                 << ""
                                 << ""
                                 << "Frame2" << true << ".##0 \"\"";
        QTest::newRow("mA") << ""
                            << "mA"
                            << "mA"
                            << "Frame3" << false << ".##0 \"mA\"";
        // The unit arrives as "kohm" but is shown with the ohm sign, and the display format and
        // the graph's caption use the shown form too.
        QTest::newRow("kohm") << ""
                              << "kohm"
                              << "kΩ"
                              << "Frame4" << false << ".##0 \"kΩ\"";
        QTest::newRow("nF") << ""
                            << "nF"
                            << "nF"
                            << "Frame5" << false << ".##0 \"nF\"";
        QTest::newRow("mA back to V") << "mA"
                                      << "V"
                                      << "V"
                                      << "Frame2" << true << ".##0 \"V\"";
        QTest::newRow("kohm to nF") << "kohm"
                                    << "nF"
                                    << "nF"
                                    << "Frame5" << false << ".##0 \"nF\"";
        // The unit comes back after a function without one (ripple) or with another one.
        QTest::newRow("ripple back to V") << "(none)"
                                          << "V"
                                          << "V"
                                          << "Frame2" << true << ".##0 \"V\"";
        QTest::newRow("dBm back to V") << "dBm"
                                       << "V"
                                       << "V"
                                       << "Frame2" << true << ".##0 \"V\"";
        // No group for other units: the one in front stays.
        QTest::newRow("kHz keeps frame") << "mA"
                                         << "kHz"
                                         << "kHz"
                                         << "Frame3" << false << ".##0 \"kHz\"";
    }
    void functionChanged()
    {
        QFETCH(QString, prior);
        QFETCH(QString, unit);
        QFETCH(QString, unitText);
        QFETCH(QString, frame);
        QFETCH(bool, dbm);
        QFETCH(QString, format);

        StateRig rig;
        // The display starts with a unit already in the quotes. The rows with another unit then
        // prove that just the quoted part is exchanged and the number pattern in front of it
        // survives.
        rig.digital->DigVM->setFormat(QStringLiteral(".##0 \"V\""));
        // The names "before" and "after" must differ, since writing the same name twice runs
        // nothing, as sameFunctionRunsNothing checks.
        if (!prior.isEmpty())
            rig.newFunction(prior == u"(none)" ? QString() : prior, QString(), QStringLiteral("before"));
        rig.newFunction(unit, QString(), QStringLiteral("after"));
        QCOMPARE(rig.state->txtUnit->text(), unitText);
        QCOMPARE(rig.panel->frontFrame()->objectName(), frame);
        QCOMPARE(rig.panel->cmdDBM->isEnabled(), dbm);
        QCOMPARE(rig.digital->DigVM->format(), format);
        // The unit becomes the trend graph's value axis caption.
        if (!unitText.isEmpty())
            QCOMPARE(rig.graph->CWGraph1->yAxis->label(), unitText);
    }

    // A second unit gives the small display its own format and an orange colour; a function
    // without one has to put format, value and colour back.
    void secondaryDisplay()
    {
        StateRig rig;
        NumericDisplay* second = rig.digital->DigSecondM;
        rig.newFunction(QStringLiteral("V"), QStringLiteral("kHz"), QStringLiteral("ACV + Frequence"));
        QCOMPARE(second->format(), QStringLiteral("#.00 \"kHz\""));
        QCOMPARE(second->foreColor(), QColor(0xFF, 0x80, 0x00));

        // A value other than 0 is needed here, or the check for 0.0 below would pass even if
        // nothing reset the display.
        second->setValue(12.5);
        rig.newFunction(QStringLiteral("V"), QString(), QStringLiteral("DC Voltage"));
        QCOMPARE(second->format(), QStringLiteral("0 "));
        QCOMPARE(second->value(), 0.0);
        QCOMPARE(second->foreColor(), QColor(Qt::black));
    }

    // QLineEdit reports a text change only when the text differs. Frame5 is brought forward by
    // hand as a marker: a second run for mA would put Frame3 back in front.
    void sameFunctionRunsNothing()
    {
        StateRig rig;
        rig.newFunction(QStringLiteral("mA"), QString(), QStringLiteral("DC Current"));
        rig.panel->bringToFront(rig.panel->Frame5);
        rig.newFunction(QStringLiteral("mA"), QString(), QStringLiteral("DC Current"));
        QCOMPARE(rig.panel->frontFrame(), rig.panel->Frame5);
    }

    // The lower end is the range text with a minus sign before it, which is why "0" gives "-0".
    // The arrows' limit is the range as a whole number, or the function's top range when the range
    // is 0.
    void rangeChanged_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("range1");
        QTest::addColumn<int>("limit");
        // Halves go to the even neighbour: 0.5 becomes 0 and 2.5 becomes 2, where rounding halves
        // up would give 1 and 3.
        QTest::newRow("0.5 rounds to even") << "V"
                                            << "0.5"
                                            << "-0.5" << 0;
        QTest::newRow("2.5 rounds to even") << "V"
                                            << "2.5"
                                            << "-2.5" << 2;
        // Auto range takes the function's top range.
        QTest::newRow("auto, volts") << "V"
                                     << "0"
                                     << "-0" << 1200;
        QTest::newRow("auto, current") << "mA"
                                       << "0"
                                       << "-0" << 20000;
        QTest::newRow("1200") << "V"
                              << "1200"
                              << "-1200" << 1200;
    }
    void rangeChanged()
    {
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QString, range1);
        QFETCH(int, limit);

        StateRig rig;
        // The function must be set before the range, because a range of "0" is resolved through
        // the function's unit: 1200 for V, 20000 for mA.
        rig.newFunction(unit, QString(), QStringLiteral("function in ") + unit);
        // 1500 lies outside the limits of all rows but the one for current. A spin box pulls its
        // value inside new bounds, and its value changes are normally written to the field, so the
        // text could be lost when the range moves.
        rig.state->txtLimMax->setText(QStringLiteral("1500"));
        rig.state->txtRange2->setText(range);
        QCOMPARE(rig.state->txtRange1->text(), range1);
        // The bounds are symmetric and the same for both pairs of arrows.
        for (QSpinBox* upDown : {rig.state->UpDown1, rig.state->UpDown2}) {
            QCOMPARE(upDown->maximum(), limit);
            QCOMPARE(upDown->minimum(), -limit);
        }
        // Moving the bounds does not rewrite what was typed.
        QCOMPARE(rig.state->txtLimMax->text(), QStringLiteral("1500"));
    }

    // Upper limits in fixed and auto ranges: what reaches the meter and the views, the message of
    // a refused one, and the bounds the fields tell.
    void upperLimit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("refused"); // with the message of the bounds
        QTest::addColumn<QString>("bounds");
        // The text of LimHigh in both views afterwards. The test seeds it with "x", so "x" here
        // means that the views were left alone.
        QTest::addColumn<QString>("limHigh");

        const QString f20000 = QStringLiteral("-20000 and 20000");
        // 100 lies between -20000 and 20000, so it goes out as a command and into both views, and
        // no message appears.
        QTest::newRow("accepted") << "V"
                                  << "20000"
                                  << "100" << QStringList{":CALC:LIM:UPP 100"} << false << f20000 << "100";
        // The bounds themselves are excluded: 20000 in the 20000 range is refused.
        QTest::newRow("at the top") << "V"
                                    << "20000"
                                    << "20000" << QStringList{} << true << f20000 << "x";
        QTest::newRow("below the bottom") << "V"
                                          << "50"
                                          << "-51" << QStringList{} << true << "-50 and 50"
                                          << "x";
        // The meter gets 0 for an empty field, but the views get the empty text and not "0".
        QTest::newRow("empty sends 0") << "V"
                                       << "20000"
                                       << "" << QStringList{":CALC:LIM:UPP 0"} << false << f20000 << "";
        // Text that is no number is dropped without a message, unlike a number outside the bounds.
        QTest::newRow("not a number") << "V"
                                      << "20000"
                                      << "1x" << QStringList{} << false << f20000 << "x";
        // 1e999 is too large for a double. It still has to be refused with the message of the
        // bounds, not dropped silently like "1x".
        QTest::newRow("not finite") << "V"
                                    << "20000"
                                    << "1e999" << QStringList{} << true << f20000 << "x";
        // In auto range the field reads "0", which must not be taken as bounds of 0: volts use
        // 1200, so 1000 passes.
        QTest::newRow("auto, volts, accepted")
            << "V"
            << "0"
            << "1000" << QStringList{":CALC:LIM:UPP 1000"} << false << "-1200 and 1200"
            << "1000";
        QTest::newRow("auto, volts, at the top") << "V"
                                                 << "0"
                                                 << "1200" << QStringList{} << true << "-1200 and 1200"
                                                 << "x";
        // A function without a unit is bounded like volts. The row also shows that an upper limit
        // may be negative.
        QTest::newRow("auto, ripple, accepted")
            << ""
            << "0"
            << "-3" << QStringList{":CALC:LIM:UPP -3"} << false << "-1200 and 1200"
            << "-3";
        QTest::newRow("auto, current, accepted")
            << "mA"
            << "0"
            << "15000" << QStringList{":CALC:LIM:UPP 15000"} << false << f20000 << "15000";
        QTest::newRow("auto, resistance, at the top") << "kohm"
                                                      << "0"
                                                      << "20000" << QStringList{} << true << f20000 << "x";
        // Capacitance has the highest top range in this table: 40000 is accepted here and would be
        // refused for current or resistance at 20000.
        QTest::newRow("auto, capacitance, accepted")
            << "nF"
            << "0"
            << "40000" << QStringList{":CALC:LIM:UPP 40000"} << false << "-50000 and 50000"
            << "40000";
        QTest::newRow("auto, not finite") << "V"
                                          << "0"
                                          << "-1e999" << QStringList{} << true << "-1200 and 1200"
                                          << "x";
    }
    void upperLimit()
    {
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QString, text);
        QFETCH(QStringList, commands);
        QFETCH(bool, refused);
        QFETCH(QString, bounds);
        QFETCH(QString, limHigh);

        StateRig rig;
        rig.newFunction(unit, QString(), QStringLiteral("function in ") + unit);
        // Both views start with a text that no row enters, so an untouched view can be told from a
        // written one.
        rig.analog->LimHigh.setText(QStringLiteral("x"));
        rig.graph->LimHigh.setText(QStringLiteral("x"));
        rig.state->txtRange2->setText(range);
        // The mark comes after the setup, so that sent() is compared with the commands of the
        // entry alone.
        rig.markLog();
        rig.enter(rig.state->txtLimMax, text);
        const QString message = QStringLiteral("Input Value should between ") + bounds;
        QCOMPARE(rig.sent(), commands);
        // A refusal must give exactly one message; the other rows give none, including the one
        // that is not a number.
        QCOMPARE(rig.messages, refused ? QStringList{message} : QStringList{});
        QCOMPARE(rig.analog->LimHigh.text(), limHigh);
        QCOMPARE(rig.graph->LimHigh.text(), limHigh);
        // The field keeps what was typed, and tells what it takes.
        QCOMPARE(rig.state->txtLimMax->text(), text);
        // Both fields carry the same sentence as the message, in accepted rows as well, so the
        // tooltip follows function and range and does not wait for a refusal.
        QCOMPARE(rig.state->txtLimMax->toolTip(), message);
        QCOMPARE(rig.state->txtLimMin->toolTip(), message);
    }

    // The lower limit treats bad input differently from the upper one: the field and both views
    // are cleared and no message appears.
    void lowerLimit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("commands");
        // What txtLimMin itself reads afterwards; txtLimMax, by contrast, keeps the typed text
        // even when it is refused.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("limLow");      // the analog meter's: the value as a number
        QTest::addColumn<QString>("graphLimLow"); // the graph's: the text as typed

        // The trailing zero tells the two paths apart: the command and the analog meter get the
        // number as "-12.5", the graph gets the typed "-12.50".
        QTest::newRow("accepted") << "V"
                                  << "20000"
                                  << "-12.50" << QStringList{":CALC:LIM:LOW -12.5"} << "-12.50"
                                  << "-12.5"
                                  << "-12.50";
        // The meter's lower limit goes to 0, but no view shows or applies a limit of 0.
        QTest::newRow("empty sends 0, no limit shown") << "V"
                                                       << "20000"
                                                       << "" << QStringList{":CALC:LIM:LOW 0"} << ""
                                                       << ""
                                                       << "";
        QTest::newRow("outside cleared") << "V"
                                         << "20000"
                                         << "-30000" << QStringList{} << ""
                                         << ""
                                         << "";
        QTest::newRow("not a number cleared") << "V"
                                              << "20000"
                                              << "abc" << QStringList{} << ""
                                              << ""
                                              << "";
        QTest::newRow("not finite cleared") << "V"
                                            << "20000"
                                            << "-1e999" << QStringList{} << ""
                                            << ""
                                            << "";
        QTest::newRow("auto, volts, accepted") << "V"
                                               << "0"
                                               << "-1000" << QStringList{":CALC:LIM:LOW -1000"} << "-1000"
                                               << "-1000"
                                               << "-1000";
        // As with the upper limit, the bound itself is excluded, so -1200 is cleared at a top
        // range of 1200.
        QTest::newRow("auto, volts, outside cleared") << "V"
                                                      << "0"
                                                      << "-1200" << QStringList{} << ""
                                                      << ""
                                                      << "";
        // -5000 passes because current has a top range of 20000; for volts in auto range it would
        // be cleared.
        QTest::newRow("auto, current, accepted") << "mA"
                                                 << "0"
                                                 << "-5000" << QStringList{":CALC:LIM:LOW -5000"} << "-5000"
                                                 << "-5000"
                                                 << "-5000";
    }
    void lowerLimit()
    {
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QString, text);
        QFETCH(QStringList, commands);
        QFETCH(QString, field);
        QFETCH(QString, limLow);
        QFETCH(QString, graphLimLow);

        StateRig rig;
        rig.newFunction(unit, QString(), QStringLiteral("function in ") + unit);
        rig.state->txtRange2->setText(range);
        // Both views start with a limit of 5, so an empty text afterwards proves that the old
        // limit was removed and not merely never set.
        rig.analog->LimLow.setText(QStringLiteral("5"));
        rig.graph->LimLow.setText(QStringLiteral("5"));
        rig.markLog();
        rig.enter(rig.state->txtLimMin, text);
        QCOMPARE(rig.sent(), commands);
        // The list stays empty in all rows, also where the entry is thrown out.
        QCOMPARE(rig.messages, QStringList{});
        QCOMPARE(rig.state->txtLimMin->text(), field);
        QCOMPARE(rig.analog->LimLow.text(), limLow);
        QCOMPARE(rig.graph->LimLow.text(), graphLimLow);
        // The sample table classifies against the limit the views show, or none.
        QCOMPARE(rig.ctx.acceptedLimLow.has_value(), !graphLimLow.isEmpty());
    }

    // Every field holds its longest text whole at the width the main window gives the status bar,
    // and no neighbour (an arrow, the next field) lies over it: "-1200" must not read "-120".
    void longestTextsWhole_data()
    {
        // The object name of the field, by which the test finds it in the panel.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("function") << "txtFunction"
                                  << "ACA + Frequence";
        QTest::newRow("unit") << "txtUnit"
                              << "kohm";
        QTest::newRow("range low") << "txtRange1"
                                   << "-20000";
        QTest::newRow("range high") << "txtRange2"
                                    << "20000";
        QTest::newRow("math") << "txtMath"
                              << "AutoHold";
        QTest::newRow("rel") << "txtRel"
                             << "-20000";
        QTest::newRow("upper limit") << "txtLimMax"
                                     << "-20000";
        QTest::newRow("lower limit") << "txtLimMin"
                                     << "-20000";
        QTest::newRow("dBm reference") << "txtRefOhm"
                                       << "8000";
        QTest::newRow("connection") << "txtConn"
                                    << "NOT STORED";
    }
    void longestTextsWhole()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        PanelRig rig(false);
        // The status bar's window in the main window, less its frame.
        rig.state->resize(Twips::toPixels(12000 - 230) - 8, Twips::toPixels(615));
        // The window has to be on screen before anything is measured, since widgets get their
        // final geometry only when they are shown.
        rig.state->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.state.get()));
        // findChild returns null when no line edit has that name, so a renamed field fails at the
        // check below and is not dereferenced.
        auto* widget = rig.state->findChild<QLineEdit*>(field);
        QVERIFY(widget != nullptr);
        // An empty result means that the text fits; otherwise the result says what is wrong and
        // becomes the failure message.
        const QString problem = wholeTextProblem(widget, text);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void caretStepAndUpDown()
    {
        StateRig rig;
        frmState& s = *rig.state;
        s.txtLimMax->setText(QStringLiteral("12345"));
        // The caret chooses the step: with three digits to its right in "12345", one click of the
        // arrows moves the thousands, so the step is 10 to the power of 3.
        s.txtLimMax->setCursorPosition(2);
        // The event is sent directly, so the test does not depend on the window being active.
        // QLineEdit answers a focus by Tab by selecting everything, which moves the caret to the
        // end. The step must therefore be taken from the caret before that; read afterwards it
        // would be 1.
        QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(s.txtLimMax, &focus);
        QCOMPARE(s.UpDown1->singleStep(), 1000);

        s.txtLimMin->setText(QStringLiteral("7"));
        // The caret stands behind the last digit, no digit follows, and the step is 1.
        s.txtLimMin->setCursorPosition(1);
        QCoreApplication::sendEvent(s.txtLimMin, &focus);
        QCOMPARE(s.UpDown2->singleStep(), 1);

        // The arrows write whole numbers and send nothing until Enter.
        rig.markLog();
        s.UpDown1->setValue(300);
        QCOMPARE(s.txtLimMax->text(), QStringLiteral("300"));
        s.UpDown2->setValue(-40);
        QCOMPARE(s.txtLimMin->text(), QStringLiteral("-40"));
        QCOMPARE(rig.sent(), QStringList{});
    }

    // The relative reference uses the same bounds as the limits, but the text alone passes it on,
    // without Enter, and a refused value leaves the views at the last accepted one.
    void relativeReference_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passed"); // on to the views
        QTest::newRow("inside") << "V"
                                << "50"
                                << "12" << true;
        QTest::newRow("outside") << "V"
                                 << "50"
                                 << "60" << false;
        QTest::newRow("not finite") << "V"
                                    << "50"
                                    << "1e999" << false;
        // The range text is "0", yet 1000 passes, because auto range for volts reaches to 1200.
        QTest::newRow("auto, volts, inside") << "V"
                                             << "0"
                                             << "1000" << true;
        QTest::newRow("auto, volts, outside") << "V"
                                              << "0"
                                              << "-1300" << false;
    }
    void relativeReference()
    {
        QFETCH(QString, unit);
        QFETCH(QString, range);
        QFETCH(QString, text);
        QFETCH(bool, passed);

        StateRig rig;
        rig.newFunction(unit, QString(), QStringLiteral("function in ") + unit);
        rig.state->txtRange2->setText(range);
        // 1 is inside the bounds of all rows, so it reaches the views first and is what they must
        // still show after a refused text.
        rig.state->txtRel->setText(QStringLiteral("1"));
        rig.markLog();
        rig.state->txtRel->setText(text);
        const QString shown = passed ? text : QStringLiteral("1");
        QCOMPARE(rig.analog->txtRel.text(), shown);
        QCOMPARE(rig.graph->txtRel.text(), shown);
        // The reference is a matter for the views: neither an accepted nor a refused one may send
        // a command.
        QCOMPARE(rig.sent(), QStringList{});
    }

    void dbmReference()
    {
        StateRig rig;
        // The arrow's value is an index into iRefOhm, not a resistance: entry 15 is 600 ohm. The
        // command goes out with the change itself, without Enter.
        rig.state->UpDown3->setValue(15);
        QCOMPARE(rig.state->txtRefOhm->text(), QStringLiteral("600"));
        QCOMPARE(rig.sent(), QStringList{":CALC:SDBM:REF 600"});
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The moc file is included at the end
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_frmState)
#include "tst_frmState.moc"
