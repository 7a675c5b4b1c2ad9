// The logger's functions and ranges are the front panel's: each function sends what its key sends,
// under the key's caption, and each range option of the panel is a range of the logger.
#include "logger/MeterFunctions.h"
#include "panel/PanelLogic.h"
#include "panel/PanelRig.h"

#include <QPushButton>
#include <QTest>

class tst_MeterFunctions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameCommandsAsTheKey_data();
    void sameCommandsAsTheKey();
    void panelRangesAreLoggerRanges();
    void names();
};

namespace {

// The commands that set the meter up; the function queries around them vary with the key.
QStringList settingCommands(const QStringList& sent)
{
    QStringList out;
    for (const QString& c : sent) {
        if (!c.endsWith(QLatin1Char('?')))
            out << c;
    }
    return out;
}

} // namespace

void tst_MeterFunctions::sameCommandsAsTheKey_data()
{
    QTest::addColumn<QString>("key");
    for (const MeterFunctions::Function& f : MeterFunctions::all())
        QTest::newRow(f.key) << QString::fromLatin1(f.key);
}

void tst_MeterFunctions::sameCommandsAsTheKey()
{
    QFETCH(QString, key);
    PanelRig rig;
    const MeterFunctions::Function* f = MeterFunctions::find(key);
    QVERIFY(f);
    auto* button = rig.panel->findChild<QPushButton*>(key);
    QVERIFY(button);
    QCOMPARE(button->text(), QString::fromUtf8(f->caption));

    double range = 0.0;
    switch (f->group) {
    case MeterFunctions::RangeGroup::Voltage:
        range = rig.panel->dRangeVolt = 50;
        break;
    case MeterFunctions::RangeGroup::Current:
        range = rig.panel->dRangeCurr = 500;
        break;
    case MeterFunctions::RangeGroup::Ohm:
        range = rig.panel->dRangeOhm = 5;
        break;
    case MeterFunctions::RangeGroup::Capacity:
        range = rig.panel->dRangeCap = 50;
        break;
    case MeterFunctions::RangeGroup::None:
        break;
    }
    rig.markLog();
    button->click();
    const QStringList byKey = settingCommands(rig.sent());
    rig.markLog();
    MeterFunctions::select(rig.ctx.Meter, *f, range);
    QVERIFY(!byKey.isEmpty());
    QCOMPARE(settingCommands(rig.sent()), byKey);
    // The meter now reports the function under the name the logger knows it by.
    QCOMPARE(MeterFunctions::find(rig.ctx.Meter.Func()), f);
}

void tst_MeterFunctions::panelRangesAreLoggerRanges()
{
    const auto check = [](const char* key, std::span<const PanelLogic::RangeOption> table) {
        const MeterFunctions::Function* f = MeterFunctions::find(QLatin1String(key));
        QStringList values;
        for (const PanelLogic::RangeOption& option : table) {
            QCOMPARE(MeterFunctions::findRange(*f, QString::fromUtf8(option.caption)), option.value);
            QCOMPARE(MeterFunctions::findRange(*f, QString::number(option.value)), option.value);
            values << (option.value == 0 ? QStringLiteral("Auto") : QString::number(option.value));
        }
        QCOMPARE(MeterFunctions::rangeList(f->group).split(QStringLiteral(", ")).size(), values.size());
        QCOMPARE(MeterFunctions::findRange(*f, QStringLiteral("7")), std::nullopt);
    };
    check("cmdDCV", PanelLogic::voltageRanges);
    check("cmdDCA", PanelLogic::currentRanges);
    check("cmdOhm", PanelLogic::ohmRanges);
    check("cmdCapacitance", PanelLogic::capacityRanges);
}

void tst_MeterFunctions::names()
{
    // Caption, key name and the meter's name, without regard to case or blanks; Ohm for Ω.
    QCOMPARE(MeterFunctions::find(QStringLiteral("acv feq")),
             MeterFunctions::find(QStringLiteral("cmdACVFeq")));
    QCOMPARE(MeterFunctions::find(QStringLiteral("OHM")), MeterFunctions::find(QStringLiteral("Ω")));
    QCOMPARE(MeterFunctions::find(QStringLiteral("dc voltage")), MeterFunctions::find(QStringLiteral("DCV")));
    QCOMPARE(MeterFunctions::find(QStringLiteral("Hold")), nullptr); // a math key, not a function
}

QTEST_MAIN(tst_MeterFunctions)
#include "tst_MeterFunctions.moc"
