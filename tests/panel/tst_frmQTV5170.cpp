/*
 * Presses the keys and range options of the front panel and compares the commands the meter
 * received, the texts of the status bar and the panel's own state. Most tests use PanelRig, where
 * the exchange with the virtual meter is over when click() returns, so results are compared at
 * once. The tests on ThreadPanelRig keep the driver on its own thread and have to wait until no
 * key is held down. In both cases the execution log is marked before the presses, and just the
 * commands after that mark are compared.
 */
#include "PanelRig.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "app/wiring/WindowLinks.h"
#include "core/OperationSettings.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "records/TraceRecordFrame.h"
#include "support/MeterSim.h"
#include "support/ScriptedIo.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// The read-back that follows a function command in the expected lists: twice after a voltage or
// current command, once after resistance, capacitance, diode, continuity and the switch to
// frequency.
const QString FUNC = QStringLiteral(":CONF:FUNC?");

// Which of the voltage options "1200V", "500V", "0.5V" are shown, as three digits.
QString voltageOptions(const frmQTV5170& panel)
{
    // The digits follow the indexes 4, 3, 0, so "011" means that 1200V is hidden while 500V and
    // 0.5V are shown. isHidden() tells the option's own state; isVisible() would also be false
    // whenever the window around it is not on screen.
    QString shown;
    for (int index : {4, 3, 0})
        shown += panel.OptVolSetting[std::size_t(index)]->isHidden() ? u'0' : u'1';
    return shown;
}

// The counterpart of voltageOptions: the index order 4, 3, 0 has to be the same in both, or a
// pattern written here would read back differently. The pattern needs three characters, as they
// are indexed without a check.
void setVoltageOptions(frmQTV5170& panel, const QString& pattern)
{
    const int indexes[] = {4, 3, 0};
    for (int i = 0; i < 3; ++i)
        panel.OptVolSetting[std::size_t(indexes[i])]->setVisible(pattern[i] == u'1');
}

// Looks up push buttons by object name; range options are radio buttons and are not found this
// way. An unknown name gives null, and several callers use the result at once, so names have to
// match the panel's exactly.
QPushButton* keyOf(frmQTV5170& panel, const QString& name)
{
    return panel.findChild<QPushButton*>(name);
}

// The status bar and the front panel on the meter thread's link, the driver on that thread: over
// serial port 1 at `port` (a real pseudo-terminal) or, with none, the in-process virtual meter.
struct ThreadPanelRig {
    // The I/O settings are filled in before the meter thread is created, and the thread's link is
    // placed in the context before the windows are built from that context. Unlike PanelRig,
    // nothing is connected here: a test calls connect() itself.
    explicit ThreadPanelRig(const QString& port = {})
    {
        ctx.appFolder = dir.path();
        ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
        if (!port.isEmpty()) {
            // Entry 0 is the port that connect() selects as number 1.
            ctx.io.serialPorts[0] = port;
            ctx.io.timeoutMs = 1000; // longer than late replies
        }
        // Any message box gets Ok as its answer, so no modal dialog can stop a test.
        boxes.otherwise = QMessageBox::Ok;
        boxes.attach(ctx.messageBoxes);
        meter = std::make_unique<MeterThread>(ctx);
        link = std::make_unique<ThreadMeterLink>(*meter);
        ctx.meterLink = link.get();
        state = std::make_unique<frmState>(ctx, makePanelLinks(ctx));
        ctx.state = state.get();
        panel = std::make_unique<frmQTV5170>(ctx, makePanelLinks(ctx));
        ctx.frontPanel = panel.get();
        serial = !port.isEmpty();
    }
    // The context lets go of the windows before they are destroyed, and the windows go before the
    // thread they send their work to is stopped. The context outlives the link, so its pointer is
    // set back to its own direct link before the link itself goes.
    ~ThreadPanelRig()
    {
        ctx.frontPanel = nullptr;
        ctx.state = nullptr;
        panel.reset();
        state.reset();
        meter->stop();
        ctx.meterLink = &ctx.directLink;
    }
    // The context holds plain pointers to this rig's windows and link; a copy would point into the
    // first rig.
    ThreadPanelRig(const ThreadPanelRig&) = delete;
    ThreadPanelRig& operator=(const ThreadPanelRig&) = delete;

    // Connects the meter; true when it answered.
    bool connect()
    {
        // The driver is touched just inside the function handed to the link, and the result comes
        // back as the return value of the call. The serial flag is copied into the lambda, so the
        // rig itself is not used there. The port number has to be set before the connection method
        // is chosen, because that opens the way to the meter.
        return link->call([rs232 = serial](clsQTV5710& m) {
            if (rs232)
                static_cast<SerialIo*>(m.CWSerial1)->setPortNumber(1);
            m.setConnectMethod(rs232 ? QStringLiteral("RS232") : QStringLiteral("GPIB"));
            return m.SESR_PON();
        });
    }
    // Where the execution log ends now, and the commands it got after such a mark.
    qsizetype logMark()
    {
        // The log belongs to the driver, so even its size is asked for through the link and not
        // read from the test's thread.
        return link->call([](clsQTV5710& m) { return m.ExecLog.size(); });
    }
    QStringList sentSince(qsizetype mark)
    {
        // The tail of the log is copied inside the call and filtered afterwards on the test's
        // side. With nothing logged since the mark, the list is empty.
        return sentCommands(link->call([mark](clsQTV5710& m) { return m.ExecLog.mid(mark); }));
    }

    QTemporaryDir dir;
    AppContext ctx;
    CapturedBoxes boxes;
    // Members are destroyed from the last to the first, so the link goes before the thread it
    // refers to, and both go before the context above.
    std::unique_ptr<MeterThread> meter;
    std::unique_ptr<ThreadMeterLink> link;
    std::unique_ptr<frmState> state;
    std::unique_ptr<frmQTV5170> panel;
    // Set from the port at the end of the constructor; connect() uses it to choose between RS232
    // and GPIB.
    bool serial = false;
};

} // namespace

// Each test and each row builds a rig of its own, so keys pressed in one cannot influence another.
class tst_frmQTV5170 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row names the first key of the row above it, so row 2 must lie below row 1 and row 3
    // below row 2. Row 1 has an empty name and skips that check.
    void keysInRows_data()
    {
        QTest::addColumn<QString>("above"); // first key of the row above
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("row 1") << "" << QStringList{"cmdDCA",     "cmdACA", "cmdACDC_Cur",
                                                    "cmdACA_Frq", "cmdOhm", "cmdCapacitance"}
                               << QStringList{"DCA", "ACA", "ACDCA", "ACA Feq", "Ω", "Capacity"};
        QTest::newRow("row 2") << "cmdDCA" << QStringList{"cmdDCV", "cmdACV",  "cmdACDC_Vol", "cmdACVFeq",
                                                          "cmdDBM", "cmdHold", "cmdREL"}
                               << QStringList{"DCV", "ACV", "ACDCV", "ACV Feq", "dbm", "Hold", "Rel"};
        QTest::newRow("row 3") << "cmdDCV"
                               << QStringList{"cmdDIODE", "cmdRipple", "cmdContinue", "cmdMaxMin", "cmdComp"}
                               << QStringList{"Diode", "Ripple", "Continue", "Max/Min", "Comp"};
    }
    void keysInRows()
    {
        QFETCH(QString, above);
        QFETCH(QStringList, names);
        QFETCH(QStringList, captions);
        PanelRig rig;
        const int top = keyOf(*rig.panel, names[0])->y();
        if (!above.isEmpty())
            QVERIFY(top > keyOf(*rig.panel, above)->y());
        // Starts left of the panel's edge, so that a first key at x = 0 still passes the strict
        // comparison.
        int left = -1;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QPushButton* k = keyOf(*rig.panel, names[i]);
            QVERIFY2(k, qPrintable(names[i]));
            QCOMPARE(k->text(), captions[i]);
            QCOMPARE(k->accessibleName(), captions[i]);
            QCOMPARE(k->palette().color(QPalette::Button), QColor(0xC0, 0xFF, 0xFF));
            QVERIFY2(k->x() > left, qPrintable(names[i]));
            left = k->x();
            QCOMPARE(k->y(), top);
        }
    }

    // The position of a caption is the index used elsewhere for that option: in Frame2 "Auto" is
    // number 5, which is why OptVolSetting_5 sets the automatic range. The resistance and
    // capacitance groups have "Auto" at 0 instead.
    void rangeGroups_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("autoIndex");
        QTest::newRow("Frame2") << "Frame2" << QColor(0xFF, 0xE0, 0xC0)
                                << QStringList{"0.5V", "5 V", "50V", "500V", "1200V", "Auto"} << 5;
        QTest::newRow("Frame3") << "Frame3" << QColor(0xFF, 0xC0, 0xC0)
                                << QStringList{"0.5mA", "5mA", "50mA", "500mA", "2000mA", "20000mA", "Auto"}
                                << 6;
        QTest::newRow("Frame4") << "Frame4" << QColor(0xC0, 0xC0, 0xFF)
                                << QStringList{"Auto",    "0.5kOhm",  "5kOhm",    "50kOhm",
                                               "500kOhm", "5000kOhm", "20000kOhm"}
                                << 0;
        QTest::newRow("Frame5") << "Frame5" << QColor(0xC0, 0xFF, 0xC0)
                                << QStringList{"Auto", "5 nF", "50 nF", "500 nF", "5000nF", "50000 nF"} << 0;
    }
    void rangeGroups()
    {
        QFETCH(QString, frame);
        QFETCH(QColor, colour);
        QFETCH(QStringList, captions);
        QFETCH(int, autoIndex);
        PanelRig rig;
        auto* group = rig.panel->findChild<QFrame*>(frame);
        QVERIFY(group);
        QCOMPARE(group->palette().color(QPalette::Window), colour);
        const auto options = group->findChildren<QRadioButton*>();
        // Captions are matched by position, so the number of options is compared first; a failed
        // QCOMPARE leaves the test before the loop could index past the end.
        QCOMPARE(options.size(), captions.size());
        for (qsizetype i = 0; i < captions.size(); ++i) {
            QCOMPARE(options[i]->text(), captions[i]);
            // Every group opens on "Auto".
            QCOMPARE(options[i]->isChecked(), i == autoIndex);
        }
        // All four lie at one place.
        QCOMPARE(group->geometry(), rig.panel->Frame2->geometry());
    }

    // A row is one key pressed with the given range. In the code columns "v" and "c" are the marks
    // the test puts in beforehand, so finding them again means that the key left that group's code
    // alone. The current frequency key is the one that writes its code into both groups.
    void functionKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("range");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("rangeText"); // "keep" = left as it was
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("options"); // "1200V", "500V", "0.5V" shown; "101" before
        QTest::addColumn<QString>("voltageCode");
        QTest::addColumn<QString>("currentCode");

        QTest::newRow("DCV auto") << "cmdDCV" << 0.0 << QStringList{":CONF:VOLT:DC 0", FUNC, FUNC}
                                  << "DC Voltage"
                                  << "0"
                                  << "Frame2"
                                  << "111"
                                  << "DCV"
                                  << "c";
        QTest::newRow("DCV 50") << "cmdDCV" << 50.0 << QStringList{":CONF:VOLT:DC 50", FUNC, FUNC}
                                << "DC Voltage"
                                << "50"
                                << "Frame2"
                                << "111"
                                << "DCV"
                                << "c";
        QTest::newRow("ACV") << "cmdACV" << 0.5 << QStringList{":CONF:VOLT:AC 0.5", FUNC, FUNC}
                             << "AC Voltage"
                             << "0.5"
                             << "Frame2"
                             << "111"
                             << "ACV"
                             << "c";
        QTest::newRow("ACDCV") << "cmdACDC_Vol" << 5.0 << QStringList{":CONF:VOLT:ACDC 5", FUNC, FUNC}
                               << "AC+DC Voltage"
                               << "5"
                               << "Frame2"
                               << "111"
                               << "ACDCV"
                               << "c";
        // The key works in two stages: first the plain ACV setting with its two read-backs, then
        // CONF:SFR with one more. Of the three watched options, 1200V alone is hidden.
        QTest::newRow("ACV Feq") << "cmdACVFeq" << 500.0
                                 << QStringList{":CONF:VOLT:AC 500", FUNC, FUNC, "CONF:SFR", FUNC}
                                 << "ACV + Frequence"
                                 << "500"
                                 << "Frame2"
                                 << "011"
                                 << "ACVFREQ"
                                 << "c";
        // Ripple hides all three watched options, which leaves 5 V, 50V and Auto of the group's
        // six.
        QTest::newRow("Ripple") << "cmdRipple" << 50.0 << QStringList{":CONF:VOLT:RIP 50", FUNC, FUNC}
                                << "Ripple"
                                << "50"
                                << "Frame2"
                                << "000"
                                << "RIPPLE"
                                << "c";
        // Diode takes no range: the 50 put into the range fields appears neither in the command
        // nor in the range text, and the voltage options stay as they were.
        QTest::newRow("Diode") << "cmdDIODE" << 50.0 << QStringList{":CONF:DIOD ", FUNC} << "Diode"
                               << "keep"
                               << "Frame2"
                               << "101"
                               << "DIODE"
                               << "c";
        QTest::newRow("DCA") << "cmdDCA" << 2000.0 << QStringList{":CONF:CURR:DC 2000", FUNC, FUNC}
                             << "DC Current"
                             << "2000"
                             << "Frame3"
                             << "101"
                             << "v"
                             << "DCA";
        QTest::newRow("ACA") << "cmdACA" << 0.0 << QStringList{":CONF:CURR:AC 0", FUNC, FUNC} << "AC Current"
                             << "0"
                             << "Frame3"
                             << "101"
                             << "v"
                             << "ACA";
        QTest::newRow("ACDCA") << "cmdACDC_Cur" << 500.0 << QStringList{":CONF:CURR:ACDC 500", FUNC, FUNC}
                               << "AC+DC Current"
                               << "500"
                               << "Frame3"
                               << "101"
                               << "v"
                               << "ACDCA";
        // Range text: the ACA press sets it; the frequency key itself does not.
        QTest::newRow("ACA Feq") << "cmdACA_Frq" << 5.0
                                 << QStringList{":CONF:CURR:AC 5", FUNC, FUNC, "CONF:SFR", FUNC}
                                 << "ACA + Frequence"
                                 << "5"
                                 << "Frame3"
                                 << "001"
                                 << "ACAFREQ"
                                 << "ACAFREQ";
        // Resistance has no key code to remember, so both marks survive; the range is sent in
        // kOhm, 5000 for the option "5000kOhm".
        QTest::newRow("Ohm") << "cmdOhm" << 5000.0 << QStringList{":CONF:RES 5000", FUNC} << "Resitance"
                             << "5000"
                             << "Frame4"
                             << "101"
                             << "v"
                             << "c";
        QTest::newRow("Capacity") << "cmdCapacitance" << 50000.0 << QStringList{":CONF:CAP 50000", FUNC}
                                  << "Capacitance"
                                  << "50000"
                                  << "Frame5"
                                  << "101"
                                  << "v"
                                  << "c";
        // The key brings Frame5; the status bar then brings the group of its unit "kohm".
        QTest::newRow("Continue") << "cmdContinue" << 5.0 << QStringList{":CONF:CONT", FUNC} << "Continuity"
                                  << "keep"
                                  << "Frame4"
                                  << "101"
                                  << "v"
                                  << "c";
    }
    void functionKeys()
    {
        QFETCH(QString, key);
        QFETCH(double, range);
        QFETCH(QStringList, commands);
        QFETCH(QString, function);
        QFETCH(QString, rangeText);
        QFETCH(QString, frame);
        QFETCH(QString, options);
        QFETCH(QString, voltageCode);
        QFETCH(QString, currentCode);

        PanelRig rig;
        QVERIFY(rig.ctx.Meter.Ready);
        frmQTV5170& panel = *rig.panel;
        // The same number goes into all four range fields, so a row need not say which of them its
        // key reads.
        panel.dRangeVolt = panel.dRangeCurr = panel.dRangeOhm = panel.dRangeCap = range;
        panel.Frame2Tag = QStringLiteral("v");
        panel.Frame3Tag = QStringLiteral("c");
        // A starting pattern that differs from "111", "011", "001" and "000", the results of the
        // keys that do set the options; an untouched group can so be told from a changed one.
        setVoltageOptions(panel, QStringLiteral("101"));
        // A text that no range produces, so "keep" rows can tell an untouched field from one that
        // was rewritten.
        rig.state->txtRange2->setText(QStringLiteral("123"));
        rig.markLog();

        keyOf(panel, key)->click();

        QCOMPARE(rig.sent(), commands);
        QCOMPARE(rig.state->txtFunction->text(), function);
        QCOMPARE(rig.state->txtRange2->text(), rangeText == u"keep" ? QStringLiteral("123") : rangeText);
        // The group in front is used by the following checks, so a null pointer ends the test
        // here.
        QVERIFY(panel.frontFrame());
        QCOMPARE(panel.frontFrame()->objectName(), frame);
        // Only the group in front can be used.
        for (QFrame* group : {panel.Frame2, panel.Frame3, panel.Frame4, panel.Frame5})
            QCOMPARE(group->isHidden(), group != panel.frontFrame());
        // Options are read by their own hidden state, so the voltage group can be checked even
        // while another group lies in front.
        QCOMPARE(voltageOptions(panel), options);
        QCOMPARE(panel.Frame2Tag, voltageCode);
        QCOMPARE(panel.Frame3Tag, currentCode);
    }

    // Choosing an option stores its range and then presses the key whose code the group remembers.
    // With no code yet, the voltage and current groups send nothing and just show the range.
    // Resistance and capacitance have one key each and send at once. The code column is compared
    // for voltage and current options alone.
    void rangeOptions_data()
    {
        QTest::addColumn<QString>("firstKey"); // pressed before, to set the group's key code
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("rangeText");
        QTest::addColumn<QString>("codeAfter");

        QTest::newRow("500V on ACV") << "cmdACV"
                                     << "OptVolSetting_3" << QStringList{":CONF:VOLT:AC 500", FUNC, FUNC}
                                     << "500"
                                     << "ACV";
        // Option 1 is "5 V": the range text becomes 5 although no command goes out, and the
        // group's code remains empty.
        QTest::newRow("voltage, no key yet") << ""
                                             << "OptVolSetting_1" << QStringList{} << "5"
                                             << "";
        QTest::newRow("current, no key yet") << ""
                                             << "OptCurSetting_4" << QStringList{} << "2000"
                                             << "";
        // The voltage group remembers the current frequency key: it presses it, whose ACA press
        // shows the current range.
        QTest::newRow("voltage option after ACA Feq")
            << "cmdACA_Frq"
            << "OptVolSetting_2" << QStringList{":CONF:CURR:AC 0", FUNC, FUNC, "CONF:SFR", FUNC} << "0"
            << "ACAFREQ";
        // A current range after ACA Feq keeps the frequency.
        QTest::newRow("current option after ACA Feq")
            << "cmdACA_Frq"
            << "OptCurSetting_0" << QStringList{":CONF:CURR:AC 0.5", FUNC, FUNC, "CONF:SFR", FUNC} << "0.5"
            << "ACAFREQ";
        QTest::newRow("DCA 20000mA") << "cmdDCA"
                                     << "OptCurSetting_5" << QStringList{":CONF:CURR:DC 20000", FUNC, FUNC}
                                     << "20000"
                                     << "DCA";
        QTest::newRow("ohm always") << ""
                                    << "optkOhm_5" << QStringList{":CONF:RES 5000", FUNC} << "5000"
                                    << "";
        QTest::newRow("capacity always") << ""
                                         << "optCapacity_4" << QStringList{":CONF:CAP 5000", FUNC} << "5000"
                                         << "";
        // Option 5 is "Auto" and is sent as range 0, here with the ripple command because ripple
        // was the last voltage key.
        QTest::newRow("ripple auto") << "cmdRipple"
                                     << "OptVolSetting_5" << QStringList{":CONF:VOLT:RIP 0", FUNC, FUNC}
                                     << "0"
                                     << "RIPPLE";
    }
    void rangeOptions()
    {
        QFETCH(QString, firstKey);
        QFETCH(QString, option);
        QFETCH(QStringList, commands);
        QFETCH(QString, rangeText);
        QFETCH(QString, codeAfter);

        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        if (!firstKey.isEmpty())
            keyOf(panel, firstKey)->click();
        // The first key has already sent its own commands; they must not count as the option's.
        rig.markLog();

        auto* button = panel.findChild<QRadioButton*>(option);
        QVERIFY(button);
        button->click();

        QCOMPARE(rig.sent(), commands);
        QCOMPARE(rig.state->txtRange2->text(), rangeText);
        // The prefix of the option's name decides which group's code is looked at; the resistance
        // and capacitance options match neither.
        if (option.startsWith(u"OptCur"))
            QCOMPARE(panel.Frame3Tag, codeAfter);
        else if (option.startsWith(u"OptVol"))
            QCOMPARE(panel.Frame2Tag, codeAfter);
    }

    // All four options are clicked before anything is compared, so an option that wrote into
    // another group's field would be noticed. The values follow the captions, such as 20000 for
    // "20000kOhm".
    void rangeFieldsPerGroup()
    {
        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        panel.OptVolSetting[4]->click();
        panel.OptCurSetting[0]->click();
        panel.optkOhm[6]->click();
        panel.optCapacity[1]->click();
        QCOMPARE(panel.dRangeVolt, 1200.0);
        QCOMPARE(panel.dRangeCurr, 0.5);
        QCOMPARE(panel.dRangeOhm, 20000.0);
        QCOMPARE(panel.dRangeCap, 5.0);
    }

    // Hold, Max/Min, Rel and Comp pressed on and off: what the meter receives, the status bar's
    // math state and modes after each press, and what the meter is left doing.
    void mathKeys_data()
    {
        // The starting text of txtMath, which the test writes itself. The states and modes lists
        // hold one entry per press, while the commands of all presses stand in one list.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("states"); // txtMath after each press
        QTest::addColumn<QStringList>("modes");  // the Math panel's modes after each press

        // Rel and Comp ask the meter for the present state and then send the opposite, so each
        // press costs two commands. Hold and Max/Min send no query; they go by the text in
        // txtMath.
        const QString REL = QStringLiteral(":CALC:REL:STAT?");
        const QString COMP = QStringLiteral(":CALC:LIMI:STAT?");
        // Hold steps through three states, 1, 2 and 0, shown as HOLD, AutoHold and nothing.
        QTest::newRow("hold cycle") << "" << QStringList{"cmdHold", "cmdHold", "cmdHold"}
                                    << QStringList{":CALC:HOLD 1", ":CALC:HOLD 2", ":CALC:HOLD 0"}
                                    << QStringList{"HOLD", "AutoHold", ""} << QStringList{"", "", ""};
        // Hold during maximum or minimum switches that mode off, so the meter stops capturing.
        QTest::newRow("hold during MAX") << "MAX" << QStringList{"cmdHold"} << QStringList{":CALC:MAX 0"}
                                         << QStringList{""} << QStringList{""};
        QTest::newRow("hold during MIN") << "MIN" << QStringList{"cmdHold"} << QStringList{":CALC:MIN 0"}
                                         << QStringList{""} << QStringList{""};
        // Going from maximum to minimum takes a single command, without switching the maximum off
        // first; the third press ends the cycle and the fourth begins it again.
        QTest::newRow("max, min, off, max")
            << "" << QStringList{"cmdMaxMin", "cmdMaxMin", "cmdMaxMin", "cmdMaxMin"}
            << QStringList{":CALC:MAX 1", ":CALC:MIN 1", ":CALC:MIN 0", ":CALC:MAX 1"}
            << QStringList{"MAX", "MIN", "", "MAX"} << QStringList{"", "", "", ""};
        // Hold is not switched off first.
        QTest::newRow("max/min during HOLD")
            << "HOLD" << QStringList{"cmdMaxMin"} << QStringList{":CALC:MAX 1"} << QStringList{"MAX"}
            << QStringList{""};
        QTest::newRow("max/min during AutoHold")
            << "AutoHold" << QStringList{"cmdMaxMin"} << QStringList{":CALC:MAX 1"} << QStringList{"MAX"}
            << QStringList{""};
        QTest::newRow("rel on and off") << "HOLD" << QStringList{"cmdREL", "cmdREL"}
                                        << QStringList{REL, ":CALC:REL:STAT 1", REL, ":CALC:REL:STAT 0"}
                                        << QStringList{"HOLD", "HOLD"} << QStringList{"REL", ""};
        QTest::newRow("comp on and off") << "" << QStringList{"cmdComp", "cmdComp"}
                                         << QStringList{COMP, ":CALC:LIMI:STAT 1", COMP, ":CALC:LIMI:STAT 0"}
                                         << QStringList{"", ""} << QStringList{"COMP", ""};
        // Rel and Comp are independent of each other: switching Rel off in the third press leaves
        // Comp on.
        QTest::newRow("rel and comp together")
            << "" << QStringList{"cmdREL", "cmdComp", "cmdREL"}
            << QStringList{REL, ":CALC:REL:STAT 1", COMP, ":CALC:LIMI:STAT 1", REL, ":CALC:REL:STAT 0"}
            << QStringList{"", "", ""} << QStringList{"REL", "REL COMP", "COMP"};
    }
    void mathKeys()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, presses);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, states);
        QFETCH(QStringList, modes);

        PanelRig rig;
        // Just the text is set; the meter itself is not put into that mode. What a key sends next
        // therefore shows that it goes by the text.
        rig.state->txtMath->setText(before);
        QStringList seenStates;
        QStringList seenModes;
        for (const QString& name : presses) {
            keyOf(*rig.panel, name)->click();
            seenStates << rig.state->txtMath->text();
            seenModes << rig.state->modes();
            // Shown in the Math panel's caption.
            const QString caption = rig.state->pnlMath->title();
            // With no mode on, the caption ends at the colon, without the blank that separates a
            // mode from it.
            QCOMPARE(caption, seenModes.last().isEmpty() ? QStringLiteral("Math:")
                                                         : QStringLiteral("Math: ") + seenModes.last());
        }
        // The log is compared before the meter is asked for its modes below, so those questions
        // cannot disturb the result.
        QCOMPARE(rig.sent(), commands);
        QCOMPARE(seenStates, states);
        QCOMPARE(seenModes, modes);
        // The status bar shows what the meter is doing.
        clsQTV5710& meter = rig.ctx.Meter;
        // After the last press the meter's own answers must agree with the text, also for a mode
        // that is expected to be off.
        QCOMPARE(meter.MaxMode(), states.last() == u"MAX");
        QCOMPARE(meter.MinMode(), states.last() == u"MIN");
        QCOMPARE(meter.RelState(), modes.last().contains(u"REL"));
        QCOMPARE(meter.LimitState(), modes.last().contains(u"COMP"));
    }

    // A mode the meter switched off by itself is switched on by the next press.
    void relKeyFollowsTheMeter()
    {
        PanelRig rig;
        keyOf(*rig.panel, QStringLiteral("cmdREL"))->click();
        QCOMPARE(rig.state->modes(), QStringLiteral("REL"));
        // Switches the mode off behind the status bar, which still shows REL. A key that went by
        // the caption would now send 0; because it asks first, it sends 1. The mark that follows
        // keeps this command out of the comparison.
        rig.ctx.Meter.setRelState(false);
        rig.markLog();
        keyOf(*rig.panel, QStringLiteral("cmdREL"))->click();
        QCOMPARE(rig.sent(), (QStringList{":CALC:REL:STAT?", ":CALC:REL:STAT 1"}));
        QCOMPARE(rig.state->modes(), QStringLiteral("REL"));
        QVERIFY(rig.ctx.Meter.RelState());
    }

    // The enabled column tells whether the key can be pressed, not whether it does anything: that
    // depends on the unit, which the test reads from the driver.
    void dbmKey_data()
    {
        QTest::addColumn<QString>("functionKey");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("V") << "cmdDCV" << true;
        QTest::newRow("mA") << "cmdDCA" << false;
        // Ripple has no unit: the key is usable but only "V" switches dBm.
        QTest::newRow("ripple") << "cmdRipple" << true;
    }
    void dbmKey()
    {
        QFETCH(QString, functionKey);
        QFETCH(bool, enabled);

        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        keyOf(panel, functionKey)->click();
        QCOMPARE(panel.cmdDBM->isEnabled(), enabled);
        rig.markLog();
        // Read before the click, because switching dBm on changes the unit from "V" to "dBm".
        const QString unit = rig.ctx.Meter.sUnitPrimary;
        panel.cmdDBM->click();
        // Covers two cases with one expectation. With "mA" the key is disabled and click() does
        // nothing; with ripple the click is delivered, but the empty unit keeps any command from
        // being sent.
        if (unit != u"V") {
            QCOMPARE(rig.sent(), QStringList{});
            return;
        }
        // Off -> on: the reference is read and, once shown, sent back as the reference.
        const QString ref = rig.state->txtRefOhm->text();
        // The expected command is built from the text shown, so the test holds whatever reference
        // the meter reports.
        QVERIFY(!ref.isEmpty());
        QCOMPARE(rig.sent(), (QStringList{":CALC:SDBM:STAT?", ":CALC:SDBM:STAT 1", ":CALC:SDBM:REF?",
                                          ":CALC:SDBM:REF " + ref}));
        QVERIFY(rig.state->txtRefOhm->isEnabled());
        QVERIFY(rig.state->UpDown3->isEnabled());

        rig.markLog();
        // Switching off needs no reference: the query and the off command are all that is sent,
        // and the reference field is locked again.
        panel.cmdDBM->click();
        QCOMPARE(rig.sent(), (QStringList{":CALC:SDBM:STAT?", ":CALC:SDBM:STAT 0"}));
        QVERIFY(!rig.state->txtRefOhm->isEnabled());
        QVERIFY(!rig.state->UpDown3->isEnabled());
    }

    void dbmKeyLostReference()
    {
        // A GPIB link to the virtual meter that loses one reply; it outlives the driver.
        SystemClock clock;
        // Clock and link are declared before the rig, so they are still there when the rig and its
        // driver are destroyed.
        ScriptedIo io{&clock};
        PanelRig rig;
        // The driver gets the scripted link in place of its present one and has to be connected
        // again before it can use it.
        rig.ctx.Meter.setIoObjects(&io, nullptr);
        rig.ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        QVERIFY(rig.ctx.Meter.Ready);
        rig.panel->cmdDCV->click();
        // Position 15 of the spin control stands for 600, which puts a known text into the field
        // before the reply is lost.
        rig.state->UpDown3->setValue(15);
        QCOMPARE(rig.state->txtRefOhm->text(), QStringLiteral("600"));

        // Names the query whose reply is dropped; the other commands are answered as usual.
        io.lose = ":CALC:SDBM:REF?";
        rig.markLog();
        rig.panel->cmdDBM->click();
        // dBm goes on, but no reference the meter never gave is shown or sent back to it.
        QCOMPARE(rig.sent(), (QStringList{":CALC:SDBM:STAT?", ":CALC:SDBM:STAT 1", ":CALC:SDBM:REF?"}));
        QCOMPARE(rig.state->txtRefOhm->text(), QStringLiteral("600"));
        QVERIFY(rig.state->txtRefOhm->isEnabled());
        // The link is a local object of this test, so the driver is told to forget it at the end.
        rig.ctx.Meter.setIoObjects(nullptr, nullptr);
    }

    // The first activation presses the key of the stored function, and DC voltage when nothing is
    // stored. "Capacitance" has eleven characters and "AC+DC Voltage" thirteen; the second must
    // not be taken for "AC Voltage" or "DC Voltage".
    void firstActivation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("function");
        QTest::newRow("nothing stored") << ""
                                        << "DC Voltage";
        QTest::newRow("cut to ten characters") << "Capacitance"
                                               << "Capacitance";
        QTest::newRow("AC+DC Volt") << "AC+DC Voltage"
                                    << "AC+DC Voltage";
    }
    void firstActivation()
    {
        QFETCH(QString, stored);
        QFETCH(QString, function);

        PanelRig rig;
        rig.ctx.operationSettings.sLastFunction = stored;
        // The flag is still set after construction and is cleared by the first call, which is what
        // keeps later activations from pressing a key.
        QVERIFY(rig.panel->bFirstActivate);
        rig.panel->Form_Activate();
        QVERIFY(!rig.panel->bFirstActivate);
        QCOMPARE(rig.state->txtFunction->text(), function);
        // Only the first activation presses a key.
        rig.markLog();
        rig.panel->Form_Activate();
        QCOMPARE(rig.sent(), QStringList{});
    }

    // The math captions start from what the meter holds, not from keys never pressed here.
    void firstActivationReadsMathModes()
    {
        PanelRig rig;
        QString reply;
        QString error;
        // Sent past the keys, so the status bar knows nothing of it: modes() stays empty until the
        // activation reads the meter.
        QVERIFY(rig.ctx.Meter.SendRaw(QStringLiteral(":CALC:REL:STAT 1"), &reply, &error));
        // Written with LIM where the Comp key sends LIMI; the COMP shown below proves that the
        // meter takes both for the same setting.
        QVERIFY(rig.ctx.Meter.SendRaw(QStringLiteral(":CALC:LIM:STAT 1"), &reply, &error));
        QCOMPARE(rig.state->modes(), QString());
        rig.panel->Form_Activate();
        QCOMPARE(rig.state->modes(), QStringLiteral("REL COMP"));
    }

    // dBm readings are levels: the status bar names their unit, and a function key that ends dBm on
    // the meter ends it on the panel.
    void dbmUnitFollowsTheMeter()
    {
        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        // Starts from a voltage function, since dBm can be switched on from the unit "V" alone.
        panel.cmdACV->click();
        panel.cmdDBM->click();
        QCOMPARE(rig.ctx.Meter.sUnitPrimary, QStringLiteral("dBm"));
        QCOMPARE(rig.state->txtUnit->text(), QStringLiteral("dBm"));
        QVERIFY(panel.cmdDBM->isEnabled());
        QVERIFY(rig.state->txtRefOhm->isEnabled());

        // No press of the dBm key lies between: the change of function alone must bring back the
        // unit, lock the reference field and leave dBm off on the meter.
        panel.cmdDCV->click();
        QCOMPARE(rig.ctx.Meter.sUnitPrimary, QStringLiteral("V"));
        QCOMPARE(rig.state->txtUnit->text(), QStringLiteral("V"));
        QVERIFY(!rig.state->txtRefOhm->isEnabled());
        QVERIFY(!rig.ctx.Meter.SDBMState());

        // And a second press of the key switches dBm off again.
        panel.cmdDBM->click();
        QCOMPARE(rig.state->txtUnit->text(), QStringLiteral("dBm"));
        panel.cmdDBM->click();
        QCOMPARE(rig.state->txtUnit->text(), QStringLiteral("V"));
        QVERIFY(!rig.ctx.Meter.SDBMState());
    }

    void notReadyPressesDcv()
    {
        PanelRig rig;
        // The resistance name in the spelling the status bar uses. With a ready meter it would
        // select that function; here it has to be passed over.
        rig.ctx.operationSettings.sLastFunction = QStringLiteral("Resitance");
        rig.ctx.Meter.Ready = false;
        rig.panel->Form_Activate();
        // Nothing can be sent, but the key pressed is the DC voltage key.
        QCOMPARE(rig.panel->Frame2Tag, QStringLiteral("DCV"));
    }

    void timeDisplayTitle()
    {
        PanelRig rig;
        // Chosen with single digits to show the padding: second 9 becomes 09 and month 3 becomes
        // 03, while day 7 stays a single digit.
        rig.panel->setTimeDisplayValue(QDateTime(QDate(2026, 3, 7), QTime(13, 5, 9)));
        QCOMPARE(rig.panel->windowTitle(), QStringLiteral("ZR Tolvar 13:05:09 03 7, 2026"));
    }

    void startKeyRunsTimer2()
    {
        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        // The run has to last until the second press of the key, which would otherwise start a new
        // run instead of ending this one.
        rig.ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
        panel.Check1->setChecked(true);
        panel.cmdStart->click();
        QVERIFY(rig.ctx.bRunning);
        QVERIFY(panel.Timer2->isActive());
        // The one key serves both ways, and its caption names what the next press will do.
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Stop"));
        // A tick of Timer2 runs the sampling run: its time display retitles the window.
        QVERIFY(QTest::qWaitFor([&] { return panel.windowTitle().startsWith(u"ZR Tolvar "); }, 5000));
        panel.cmdStart->click();
        QVERIFY(!rig.ctx.bRunning);
        QVERIFY(!panel.Timer2->isActive());
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Start"));
    }

    void digitalDisplayWiring()
    {
        PanelRig rig;
        frmDIGITALMETERMaster digital(rig.ctx);
        // The display is a local object declared after the rig and so destroyed before it; the
        // pointer is set back to null at the end, so the context never refers to a display that is
        // gone.
        rig.ctx.digitalMeter = &digital;
        frmQTV5170& panel = *rig.panel;

        panel.cmdACA_Frq->click();
        // After the status bar's two-decimal format: one decimal place, then the unit.
        QCOMPARE(digital.DigSecondM->format(), QStringLiteral(".#0 \"kHz\""));
        // A new current range keeps the frequency on the second display.
        panel.OptCurSetting[2]->click();
        QCOMPARE(rig.state->txtFunction->text(), QStringLiteral("ACA + Frequence"));
        QCOMPARE(digital.DigSecondM->format(), QStringLiteral(".#0 \"kHz\""));
        // A comma separates two values in the reply, so finding one shows that the second reading
        // is still delivered.
        QVERIFY(rig.ctx.Meter.ValueBoth().contains(u','));

        panel.cmdDCV->click();
        // For a base of 12.5 the main display shows three decimals, followed by the unit of the
        // function just pressed.
        panel.ChangeBase(12.5);
        QCOMPARE(digital.DigVM->format(), QStringLiteral(".##0 \"V\""));
        // Setting the text is enough: the digital display follows it and holds the number read
        // from it.
        panel.Value.setText(QStringLiteral("3.25"));
        QCOMPARE(digital.DigVM->value(), 3.25);
        rig.ctx.digitalMeter = nullptr;
    }

    // Checks the state a new panel starts in, then what becomes of the driver's I/O pointers when
    // the panel is destroyed.
    void runKeysAndHandOver()
    {
        PanelRig rig;
        frmQTV5170& panel = *rig.panel;
        QCOMPARE(panel.windowTitle(), QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER"));
        QCOMPARE(panel.cmdStart->text(), QStringLiteral("Start"));
        QCOMPARE(panel.cmdQuit->toolTip(), QStringLiteral("Quit And Close This System"));
        QCOMPARE(panel.cmdShutter->toolTip(), QStringLiteral("Save Trace as JPEG File"));
        QCOMPARE(panel.Check1->text(), QStringLiteral("Simulate"));
        QVERIFY(panel.Frame1);
        QCOMPARE(panel.Frame1->parentWidget(), &panel);
        QVERIFY(!panel.Timer2->isActive());
        QCOMPARE(panel.Value.text(), QStringLiteral("0"));
        // The driver holds this window's I/O objects, and forgets them with it.
        QCOMPARE(static_cast<void*>(rig.ctx.Meter.CWGPIB1), static_cast<void*>(panel.CWGPIB1));
        // Both sides are cast to void* so that QCOMPARE gets the same type twice and compares
        // addresses.
        QCOMPARE(static_cast<void*>(rig.ctx.Meter.CWSerial1), static_cast<void*>(panel.CWSerial1));
        // The context is cleared before the window goes. The rig's destructor later resets the
        // same pointer once more, which does nothing on an empty one.
        rig.ctx.frontPanel = nullptr;
        rig.panel.reset();
        QVERIFY(rig.ctx.Meter.CWGPIB1 == nullptr);
        QVERIFY(rig.ctx.Meter.CWSerial1 == nullptr);
    }
    void keysOnTheMeterThreadOfALateMeter_data()
    {
        QTest::addColumn<QStringList>("presses"); // keys by name; "50V" is the voltage group's option
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("shown");
        // The first press is under way when the second comes, so the second is kept and sent after
        // it: two blocks of three commands.
        QTest::newRow("a second press while in flight is carried out once after it")
            << QStringList{"cmdACV", "cmdACV"}
            << QStringList{":CONF:VOLT:AC 0", FUNC, FUNC, ":CONF:VOLT:AC 0", FUNC, FUNC} << "AC Voltage";
        // The DCV press replaces the waiting repeat, so ACV is sent once instead of twice and DCV
        // comes right after it.
        QTest::newRow("a key pressed meanwhile drops the repeat it would come after")
            << QStringList{"cmdACV", "cmdACV", "cmdDCV"}
            << QStringList{":CONF:VOLT:AC 0", FUNC, FUNC, ":CONF:VOLT:DC 0", FUNC, FUNC} << "DC Voltage";
        // The key counts as the voltage group's from its press on, not from its answer.
        QTest::newRow("a range chosen before the answer is the pressed key's")
            << QStringList{"cmdDCV", "cmdACV", "50V"}
            << QStringList{":CONF:VOLT:DC 0",  FUNC, FUNC, ":CONF:VOLT:AC 0", FUNC, FUNC,
                           ":CONF:VOLT:AC 50", FUNC, FUNC}
            << "AC Voltage";
    }
    void keysOnTheMeterThreadOfALateMeter()
    {
        // The panel on the meter thread's link, the meter answering 400 ms late over a real
        // pseudo-terminal: a press returns at once with its key held down, the window's own timer
        // goes on firing while the exchange runs, and the function shows when it is answered.
        // Presses reach the meter in the order made, never interleaved.
        QFETCH(QStringList, presses);
        QFETCH(QStringList, sent);
        QFETCH(QString, shown);
        // Without the simulator program there is no late meter to test against, so the row is
        // skipped and not failed.
        if (!MeterSim::available())
            QSKIP("qtv5170-sim is not built");
        MeterSim sim;
        // Each reply comes 400 ms late, well inside the 1000 ms timeout the rig sets for a serial
        // port.
        QVERIFY2(sim.start({QStringLiteral("--fault-late"), QStringLiteral("400")}), qPrintable(sim.error()));
        ThreadPanelRig rig(sim.link());
        frmQTV5170& panel = *rig.panel;
        frmState& state = *rig.state;
        QVERIFY(rig.connect());
        // Taken after connecting, so the commands of the connection itself are left out.
        const qsizetype mark = rig.logMark();
        const QString before = state.txtFunction->text();

        int fires = 0;
        QTimer timer;
        // Much shorter than one late reply, so a window that is not blocked lets it fire many
        // times during an exchange.
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, [&fires] { ++fires; });
        timer.start();

        std::vector<QAbstractButton*> keys;
        for (const QString& name : presses) {
            // "50V" is option 2 of the voltage group, a radio button, so the search for push
            // buttons would not find it.
            QAbstractButton* key = name == u"50V" ? static_cast<QAbstractButton*>(panel.OptVolSetting[2])
                                                  : panel.findChild<QPushButton*>(name);
            QVERIFY2(key, qPrintable(name));
            key->click();
            keys.push_back(key);
        }
        // No events have been processed since the clicks, so the first key must still be down and
        // the old function still shown.
        QVERIFY(keys.front()->isDown());
        QCOMPARE(state.txtFunction->text(), before);
        const int firesAtPress = fires;
        // Waits with the event loop running, which lets the answers arrive and the timer fire. A
        // key pressed twice stands in the list twice, which does no harm here.
        QTRY_VERIFY_WITH_TIMEOUT(std::none_of(keys.begin(), keys.end(), [](auto* k) { return k->isDown(); }),
                                 20000);
        // Had the window been blocked during the exchange, the count would still be the one taken
        // right after the presses.
        QVERIFY2(fires > firesAtPress, qPrintable(QString::number(fires)));
        QCOMPARE(state.txtFunction->text(), shown);
        QCOMPARE(rig.sentSince(mark), sent);
    }
    void manyPressesOnTheMeterThread()
    {
        // Hundreds of presses of the function keys, far faster than the meter thread answers, on
        // the in-process virtual meter: every key's commands reach the meter whole (its function,
        // then its two read-backs), no key is carried out more than pressed, and the panel ends
        // showing the function last sent.
        ThreadPanelRig rig;
        frmQTV5170& panel = *rig.panel;
        QVERIFY(rig.connect());
        const qsizetype mark = rig.logMark();

        const struct {
            QPushButton* key;
            const char* command;
            const char* function;
            // Resistance has one read-back, the others two, so a complete block is two or three
            // commands long.
            int readBacks; // function queries after the command
        } keys[] = {{panel.cmdDCV, ":CONF:VOLT:DC 0", "DC Voltage", 2},
                    {panel.cmdACV, ":CONF:VOLT:AC 0", "AC Voltage", 2},
                    {panel.cmdDCA, ":CONF:CURR:DC 0", "DC Current", 2},
                    {panel.cmdOhm, ":CONF:RES 0", "Resitance", 1}};
        constexpr int presses = 300;
        std::array<int, 4> pressed{};
        // A fixed start makes each run press the same keys in the same order, so a failure can be
        // repeated.
        quint32 draw = 12345;
        for (int i = 0; i < presses; ++i) {
            // The unsigned product wraps at 32 bits by design. The key is taken from the upper
            // half, because the lowest bits of such a sequence repeat after a few steps. The first
            // draw is 3554416254, its upper half 54236, and 54236 % 4 = 0 presses DCV.
            draw = draw * 1103515245u + 12345u;
            const std::size_t k = (draw >> 16) % 4;
            keys[k].key->click();
            ++pressed[k];
            // Events are let through on every fifth press, so some answers are handled between
            // presses while other presses pile up on an exchange still under way.
            if (i % 5 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::none_of(std::begin(keys), std::end(keys), [](const auto& k) { return k.key->isDown(); }),
            30000);

        const QStringList sent = rig.sentSince(mark);
        std::array<int, 4> carried{};
        QString last;
        // Reads the log block by block: each one has to begin with a known command, and the index
        // then moves on by the length of that block, 3 for DCV and 2 for resistance. A query found
        // where a command belongs ends the test and prints the entries around it.
        for (qsizetype i = 0; i < sent.size();) {
            const auto k = std::find_if(std::begin(keys), std::end(keys), [&](const auto& key) {
                return sent[i] == QLatin1String(key.command);
            });
            QVERIFY2(k != std::end(keys), qPrintable(sent.mid(i, 3).join(" | ")));
            // mid() returns fewer entries when the log ends early, so a block cut short fails the
            // comparison below.
            const QStringList own = sent.mid(i, 1 + k->readBacks);
            QCOMPARE(own, QStringList{sent[i]} + QStringList(k->readBacks, FUNC));
            i += own.size();
            ++carried[std::size_t(k - std::begin(keys))];
            last = QLatin1String(k->function);
        }
        // Repeated presses may be dropped, so exact counts are not expected. A key pressed 70
        // times may be carried out between 1 and 70 times, and a key never pressed not at all.
        for (std::size_t k = 0; k < 4; ++k) {
            QVERIFY(carried[k] >= 1 || pressed[k] == 0);
            QVERIFY2(carried[k] <= pressed[k], qPrintable(QString::number(k)));
        }
        // The name belongs to the last block in the log, so the panel has to agree with what the
        // meter was told last, not with the last key pressed.
        QCOMPARE(rig.state->txtFunction->text(), last);
    }
};

QTEST_MAIN(tst_frmQTV5170)
#include "tst_frmQTV5170.moc"
