#include "ScreenReaderRig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// "1.5113 V" and the like: the number the display shows, NaN when it shows none.
double displayed(const QString& text, const QString& unit)
{
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("^\\s*(-?\\d*\\.?\\d+)\\s*%1$").arg(QRegularExpression::escape(unit)))
            .match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

// What a screen reader gets from the program's measurement displays: the program runs under its
// own Xvfb with its own D-Bus session and accessibility bus, against qtv5170-sim on a
// pseudo-terminal, and tests/e2e/atspi_reader.py presses Start and reads the digital display, the
// dial and the MAX panel over AT-SPI, out of process, as Orca would.
class tst_ScreenReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString missing = rig_.missingTools(); !missing.isEmpty())
            QSKIP(qPrintable(
                QStringLiteral("AT-SPI tools not found: %1; scripts/setup installs them").arg(missing)));
        QVERIFY(QFile::exists(QStringLiteral(QTV_BIN_DIR "/qtv5170")));
        QVERIFY(MeterSim::available());
    }

    // The program and the reader run with args against it. Returns what the reader printed;
    // fails the test when it failed.
    QString runReader(const QStringList& args, const ScreenReaderRig::After& after = {})
    {
        const ScreenReaderRig::Run run = rig_.run(args, {}, after);
        seen_ = run.seen;
        if (!run.ok) {
            QTest::qFail(qPrintable(run.error), __FILE__, __LINE__);
            return {};
        }
        return run.out;
    }

    void displaysReachTheAccessibilityBus()
    {
        const QString out = runReader({QStringLiteral("--readings"), QStringLiteral("3")});
        if (QTest::currentTestFailed())
            return;
        const QString& seen = seen_;

        // Every settled reading during the run, as AT-SPI gave it.
        QString before;
        QStringList shown;
        double highest = -std::numeric_limits<double>::infinity();
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            if (record.contains(QStringLiteral("before"))) {
                before = record.value(QStringLiteral("before"))
                             .toObject()
                             .value(QStringLiteral("display"))
                             .toString();
                continue;
            }
            const QJsonObject s = record.value(QStringLiteral("settled")).toObject();
            const QString text = s.value(QStringLiteral("display")).toString();
            if (s.isEmpty() || text == before)
                continue;
            const QByteArray why = line.toUtf8();
            if (!shown.contains(text))
                shown << text;

            // The display: the meter's DC voltage (the sim's 1.5 V source) with its unit.
            const double reading = displayed(text, QStringLiteral("V"));
            QVERIFY2(reading > 1.4 && reading < 1.6, why.constData());
            QCOMPARE(s.value(QStringLiteral("displayDescription")).toString(), text);
            highest = std::max(highest, reading);

            // The dial: the needle on the scale's figures, and in words with multiplier and unit.
            const double needle = s.value(QStringLiteral("dialValue")).toDouble();
            const QRegularExpressionMatch dial =
                QRegularExpression(QStringLiteral("^(\\S+) x(\\S+) V$"))
                    .match(s.value(QStringLiteral("dialDescription")).toString());
            QVERIFY2(dial.hasMatch(), why.constData());
            QCOMPARE(dial.captured(1).toDouble(), needle);
            QVERIFY2(std::fabs(needle * dial.captured(2).toDouble() - reading) < 1e-3, why.constData());

            // The MAX panel: its caption and the largest sample so far, the one shown included.
            const QRegularExpressionMatch max = QRegularExpression(QStringLiteral("^MAX:(-?\\d*\\.?\\d+)$"))
                                                    .match(s.value(QStringLiteral("max")).toString());
            QVERIFY2(max.hasMatch(), why.constData());
            QVERIFY2(max.captured(1).toDouble() >= highest - 1e-4, why.constData());
            QVERIFY2(max.captured(1).toDouble() < 1.6, why.constData());
        }
        QVERIFY2(!before.isEmpty(), qPrintable(seen));
        // The readings change as the run goes on, and the bus hears of each one.
        QVERIFY2(shown.size() >= 3, qPrintable(seen));
    }

    // Every control a screen reader reaches has a name it can speak: none empty, none that looks
    // like an object name of the code. The settings dialog is open, as the menu opens it.
    void everyControlHasASpeakableName()
    {
        const QString out = runReader({QStringLiteral("--do"), QStringLiteral("menu item|Setting...|Press"),
                                       QStringLiteral("--names")});
        if (QTest::currentTestFailed())
            return;
        // The roles a user operates or reads a value from.
        const QStringList controls{
            QStringLiteral("push button"), QStringLiteral("check box"),   QStringLiteral("radio button"),
            QStringLiteral("combo box"),   QStringLiteral("spin button"), QStringLiteral("text"),
            QStringLiteral("table"),       QStringLiteral("list"),        QStringLiteral("page tab"),
            QStringLiteral("dial"),        QStringLiteral("slider"),      QStringLiteral("menu item"),
            QStringLiteral("frame"),       QStringLiteral("panel"),       QStringLiteral("internal frame"),
            QStringLiteral("tree"),        QStringLiteral("label"),       QStringLiteral("filler")};
        // Object names of this code: a kind prefix and a capital ("cmdStart", "txtConn"), or a
        // designer's default with a number ("Option1", "Frame2", "CWGraph1", "Label1_5").
        const QRegularExpression objectName(QStringLiteral(
            "^(?:(?:frm|cmd|txt|opt|Opt|chk|cbo|pnl|lbl|grd|mnu|fra|img|spn|tab|page|mdi)[A-Z_]\\w*|"
            "(?:Option|UpDown|Frame|Check|Command|Label|Image|List|Timer|Text|Combo|Drive|Dir|"
            "CWGraph|CWKnob|SSFrame|SSCommand|SSPanel|DigVM|DigSecondM)\\w*\\d\\w*|DigVM|DigSecondM|mdiMain)"
            "$"));
        // Of those, the ones that need a name of their own (a frame or a label may be empty).
        const QStringList operable{
            QStringLiteral("push button"), QStringLiteral("check box"),   QStringLiteral("radio button"),
            QStringLiteral("combo box"),   QStringLiteral("spin button"), QStringLiteral("text"),
            QStringLiteral("table"),       QStringLiteral("list"),        QStringLiteral("page tab"),
            QStringLiteral("dial"),        QStringLiteral("slider")};
        QStringList unnamed;
        QStringList coded;
        int checked = 0;
        bool settingShown = false;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const QJsonObject o =
                QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("object")).toObject();
            const QString role = o.value(QStringLiteral("role")).toString();
            const QString name = o.value(QStringLiteral("name")).toString();
            if (o.isEmpty() || !controls.contains(role))
                continue;
            ++checked;
            settingShown = settingShown || (role == u"push button" && name == u"Connect Test");
            // A combo box's list and entry are spoken with the box's name.
            const bool ofNamedBox = o.value(QStringLiteral("parentRole")).toString() == u"combo box" &&
                                    !o.value(QStringLiteral("parentName")).toString().isEmpty();
            if (name.trimmed().isEmpty() && operable.contains(role) && !ofNamedBox)
                unnamed << role;
            if (objectName.match(name).hasMatch())
                coded << role + u' ' + name;
        }
        QVERIFY2(checked > 50 && settingShown, qPrintable(seen_));
        QVERIFY2(coded.isEmpty(), qPrintable(coded.join(QStringLiteral(", "))));
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral(", "))));
    }

    // A screen reader's Toggle on a check box or option button does what a click does: the range
    // option sends its range to the meter; the commands-log box has the log written at quit.
    void toggleHasTheEffectOfAClick_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("effect");
        QTest::newRow("range option") << QStringList{QStringLiteral("radio button|50V|Toggle")} << "range";
        QTest::newRow("commands log box")
            << QStringList{QStringLiteral("menu item|Setting...|Press"),
                           QStringLiteral("check box|Turn On/Off Transmit Commands Log|Toggle"),
                           QStringLiteral("push button|Cancel|Press"),
                           QStringLiteral("push button|Quit|Press")}
            << "log";
    }
    void toggleHasTheEffectOfAClick()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, effect);
        QStringList args;
        for (const QString& step : steps)
            args << QStringLiteral("--do") << step;
        QStringList commands;
        bool logWritten = false;
        runReader(args, [&](QProcess& program, MeterSim& sim, const QString& folder) {
            if (effect == u"log") {
                program.waitForFinished(20000);
                logWritten = QFile::exists(folder + QStringLiteral("/QTV_5170_Exection.log"));
            } else {
                QTest::qWait(1500);
                commands = sim.commands();
            }
        });
        if (QTest::currentTestFailed())
            return;
        if (effect == u"range")
            QVERIFY2(commands.contains(QStringLiteral(":CONF:VOLT:DC 50")),
                     qPrintable(commands.join(u' ') + u'\n' + seen_));
        else
            QVERIFY2(logWritten, qPrintable(seen_));
    }

private:
    ScreenReaderRig rig_;
    QString seen_; // what the last reader and program said
};

QTEST_GUILESS_MAIN(tst_ScreenReader)
#include "tst_ScreenReader.moc"
