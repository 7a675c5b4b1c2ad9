// The window program's side of MQTT and alarms, against a real broker of the test's own: the
// sample table's stored readings reach it through the store seam, the run and link state become
// the retained status, and the settings group's Test key connects without the dialog waiting.
#include "app/MqttSettingsBox.h"
#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "records/RecordsLinks.h"
#include "records/data/Database.h"
#include "records/frmDataTable.h"
#include "support/MqttBroker.h"
#include "telemetry/BenchTelemetry.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Both MQTT tests start a broker of their own and use a client name of their own (bench-w,
// bench-s), which is part of the topic, so neither watcher can pick up the other test's messages.
class tst_WindowTelemetry : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Made new in init() for each test and data row and dropped in cleanup(); dir_ stays for the
    // whole run, and with it the files written there.
    std::unique_ptr<AppContext> ctx_;

private Q_SLOTS:
    void initTestCase() { QTV_REQUIRE_MOSQUITTO(); }
    void init()
    {
        ctx_ = std::make_unique<AppContext>();
        ctx_->appFolder = dir_.path();
        ctx_->dbConnection = QStringLiteral("window-telemetry");
        ctx_->Meter.sUnitPrimary = QStringLiteral("V");
        QCOMPARE(Database::open(*ctx_), QString());
    }
    void cleanup()
    {
        // The context goes before its connection is closed, so the name is written out here again;
        // it must stay the same as the one set in init().
        ctx_.reset();
        Database::close(QStringLiteral("window-telemetry"));
    }
    void storedReadingsRunStateAndAlarm();
    void notStoredOnceAndCleared();
    void settingsTestKey_data();
    void settingsTestKey();
};

void tst_WindowTelemetry::storedReadingsRunStateAndAlarm()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    // The watcher subscribes before the telemetry exists: a message that is not retained reaches
    // only clients already subscribed, so a later start could miss the first readings.
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/bench-w/#"));
    QVERIFY(watcher.waitSubscribed());
    MqttConfig mqtt;
    mqtt.setBroker(QStringLiteral("127.0.0.1:%1").arg(broker.port()));
    AlarmConfig alarms;
    // With the limit of 5.0 set below, 1.25 is within it and 7.0 and 7.5 are two readings in a row
    // over it, just enough for one alarm.
    alarms.limitReadings = 2;
    frmDataTable table(*ctx_, makeRecordsLinks(*ctx_));
    ctx_->dataTable = &table;
    table.ClearData();
    ctx_->acceptedLimHigh = 5.0;
    {
        BenchTelemetry telemetry(mqtt, alarms, QStringLiteral("bench-w"));
        telemetry.setLog([this](const QString& line) { ctx_->Meter.ExecLog += line + "\r\n"; });
        // The table reaches the telemetry through this plain pointer, which owns nothing; it is
        // set back to null before the object's block ends.
        ctx_->telemetry = &telemetry;
        telemetry.running(true);
        telemetry.meter(
            {QStringLiteral("ID,QTV-5170"), QStringLiteral("DC Voltage"), QStringLiteral("5 V"), {}});
        for (double v : {1.25, 7.0, 7.5}) {
            table.ReadValue = v;
            QVERIFY(table.AppendData());
        }
        // From another thread (where a meter thread would store), carried over as a value.
        std::unique_ptr<QThread> meterThread(QThread::create([&telemetry] { telemetry.link(false); }));
        meterThread->start();
        // The thread is joined first, so the call has returned; its message may still be on the
        // way, which is why the status is then polled.
        QVERIFY(meterThread->wait(5000));
        // DEAD has to arrive before the link comes back, so that the watcher sees it as a state of
        // its own between the two live ones.
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.last("/status") == "DEAD"; }, 10000));
        telemetry.link(true);
        telemetry.running(false);
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.last("/status") == "STOPPED"; }, 10000));
        ctx_->telemetry = nullptr;
    }
    QStringList values;
    for (const MqttWatcher::Message& m : watcher.on("/reading")) {
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        // Sequence number and value are joined into one text, so order, numbering and value are
        // checked together; the default number format turns 7.0 into "7", giving "1:7".
        values << QStringLiteral("%1:%2").arg(o.value("seq").toInt()).arg(o.value("value").toDouble());
        QCOMPARE(o.value("function").toString(), QString("DC Voltage"));
        QCOMPARE(o.value("range").toString(), QString("5 V"));
    }
    QCOMPARE(values, (QStringList{"0:1.25", "1:7", "2:7.5"}));
    QStringList statuses;
    for (const MqttWatcher::Message& m : watcher.on("/status"))
        statuses << QString::fromUtf8(m.payload);
    // This keeps the first of equal entries, so the LIVE sent again after link(true) drops out and
    // the list shows the order in which the states first appeared. The final state therefore needs
    // the check of its own below.
    statuses.removeDuplicates();
    QCOMPARE(statuses, (QStringList{"LIVE", "DEAD", "STOPPED"}));
    QCOMPARE(watcher.last("/status"), QByteArray("STOPPED"));
    // Two readings over the accepted upper limit: one alarm, in the execution log too.
    QCOMPARE(watcher.on("/alarm").size(), std::size_t(1));
    QVERIFY(watcher.last("/alarm").contains("\"alarm\":\"OVER_LIMIT\""));
    QCOMPARE(ctx_->Meter.ExecLog.count("Alarm raised: [OVER_LIMIT"), qsizetype(1));
}

void tst_WindowTelemetry::notStoredOnceAndCleared()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttWatcher watcher(broker.port(), QStringLiteral("qtv5170/bench-s/alarm"));
    QVERIFY(watcher.waitSubscribed());
    MqttConfig mqtt;
    mqtt.setBroker(QStringLiteral("127.0.0.1:%1").arg(broker.port()));
    {
        BenchTelemetry telemetry(mqtt, AlarmConfig{}, QStringLiteral("bench-s"));
        // Outcomes are built by hand and passed straight to stored(), so no table and no full disk
        // are needed to see how a failure is reported.
        SampleRecorder::Outcome failed;
        failed.status = SampleRecorder::Outcome::Status::Waiting;
        failed.error = QSqlError(QString(), QStringLiteral("database or disk is full"));
        SampleRecorder::Outcome stored;
        stored.status = SampleRecorder::Outcome::Status::Stored;
        stored.sample.primary = QStringLiteral("1.5 V");
        // Three failures followed by two stored samples must give two messages: one raised at the
        // first change and one cleared at the second, with nothing for the repeats.
        for (const SampleRecorder::Outcome* o : {&failed, &failed, &failed, &stored, &stored})
            telemetry.stored(*o, SampleConditions{});
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/alarm").size() >= 2; }, 10000));
    }
    // The wait above ends at the second message; this pause gives a surplus third one time to
    // arrive, so that the exact count means something.
    QTest::qWait(200);
    const std::vector<MqttWatcher::Message> alarms = watcher.on("/alarm");
    QCOMPARE(alarms.size(), std::size_t(2));
    const QJsonObject raised = QJsonDocument::fromJson(alarms[0].payload).object();
    QCOMPARE(raised.value("alarm").toString(), QString("NOT_STORED"));
    QCOMPARE(raised.value("state").toString(), QString("raised"));
    QVERIFY(raised.value("text").toString().contains("database or disk is full"));
    QVERIFY(alarms[1].payload.contains("\"state\":\"cleared\""));
}

void tst_WindowTelemetry::settingsTestKey_data()
{
    QTest::addColumn<bool>("brokerThere");
    QTest::addColumn<QString>("told");
    QTest::newRow("broker answers") << true << "answered";
    // The expected text stops before the port, which is picked at run time.
    QTest::newRow("nothing listens") << false << "Not connected: 127.0.0.1:";
}

void tst_WindowTelemetry::settingsTestKey()
{
    QFETCH(bool, brokerThere);
    QFETCH(QString, told);
    MqttBroker broker;
    // In the other row the broker object exists but is not started, and the port comes from
    // freePort().
    if (brokerThere)
        QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttSettingsBox box(*ctx_);
    box.show();
    box.chkMqttEnabled->setChecked(true);
    box.txtMqttHost->setText(QStringLiteral("127.0.0.1"));
    box.spnMqttPort->setValue(brokerThere ? broker.port() : MqttBroker::freePort());
    box.txtMqttPasswordFile->setText(dir_.filePath("mqtt-password"));
    box.cmdTestMqtt->click();
    // The answer comes later: the key returns at once.
    QVERIFY(!box.cmdTestMqtt->isEnabled());
    // The key is disabled while the attempt runs, so its coming back marks the answer as in and
    // the label as ready to read.
    QTRY_VERIFY_WITH_TIMEOUT(box.cmdTestMqtt->isEnabled(), 15000);
    QVERIFY2(box.lblMqttTest->text().contains(told), qPrintable(box.lblMqttTest->text()));

    // What the group keeps: a path to the password, in no box a password itself.
    QVERIFY(box.config().save(ctx_->iniFile()));
    QCOMPARE(MqttConfig::load(ctx_->iniFile()), box.config());
    for (const QLineEdit* edit : box.findChildren<QLineEdit*>())
        QVERIFY(edit->echoMode() == QLineEdit::Normal);
}

QTEST_MAIN(tst_WindowTelemetry)
#include "tst_WindowTelemetry.moc"
