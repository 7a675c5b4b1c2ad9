// The publisher's queue against a real broker that comes late: what waited goes out oldest first,
// and a full queue gives way at its oldest end, counted.
#include "support/MqttBroker.h"
#include "telemetry/MqttChannel.h"
#include "telemetry/MqttConfig.h"
#include "telemetry/MqttPublisher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// The first test drives MqttPublisher directly, on a thread of its own; the second goes through
// MqttChannel from the test's thread and checks which topics the broker retains.
class tst_MqttPublisher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QTV_REQUIRE_MOSQUITTO(); }
    void brokerLateQueueBounded();
    void alarmAndRetainedMeter();
};

void tst_MqttPublisher::brokerLateQueueBounded()
{
    MqttBroker broker;
    // Chosen while no broker runs yet: the publisher is given this address first, and the broker
    // is started on the same port later.
    const int port = MqttBroker::freePort();
    MqttConfig config;
    config.setBroker(QStringLiteral("127.0.0.1:%1").arg(port));
    config.topicPrefix = "t/bench";

    QThread thread;
    // It has no parent, since moveToThread refuses an object that has one; deleteLater on the
    // thread's finish frees it.
    auto* publisher = new MqttPublisher;
    publisher->setCapacity(3);
    publisher->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, publisher, &QObject::deleteLater);
    QSignalSpy dropped(publisher, &MqttPublisher::dropped);
    QSignalSpy connection(publisher, &MqttPublisher::connectionChanged);
    thread.start();
    // Blocking, so that start has run in the publisher's thread before the first reading is
    // queued, and the locals captured by reference are still alive.
    QMetaObject::invokeMethod(
        publisher, [&] { publisher->start(config, "bench"); }, Qt::BlockingQueuedConnection);
    for (int seq = 0; seq < 5; ++seq) {
        const QByteArray json = QByteArray("{\"seq\":") + QByteArray::number(seq) + "}";
        // Copies seq and json, as the queued call may run after this pass of the loop has ended.
        QMetaObject::invokeMethod(
            publisher, [=] { publisher->publishReading(seq, json); }, Qt::QueuedConnection);
    }
    // Room for three of five readings: 0 and 1 give way, with one signal for each, and the last
    // signal carries the total, 2.
    QVERIFY(QTest::qWaitFor([&] { return dropped.size() == 2; }, 5000));
    QCOMPARE(dropped.back().front().toLongLong(), qint64(2));
    QVERIFY(QTest::qWaitFor([&] { return !connection.isEmpty(); }, 10000));
    QCOMPARE(connection.front().at(0).toBool(), false);

    // The broker comes on that port; a subscriber waits there first.
    QVERIFY(broker.startOn(port));
    MqttWatcher watcher(port, "t/bench/reading");
    QVERIFY(watcher.waitSubscribed());
    QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/reading").size() >= 3; }, 20000));
    // Leaves time for a surplus or repeated reading to arrive, which the exact comparison would
    // then catch.
    QTest::qWait(300);
    QStringList seqs;
    for (const MqttWatcher::Message& m : watcher.on("/reading"))
        seqs << QString::number(QJsonDocument::fromJson(m.payload).object().value("seq").toInt());
    QCOMPARE(seqs, (QStringList{"2", "3", "4"}));
    // Must come before quit: the call needs the thread's event loop, and a blocking call to a
    // thread without one would not return.
    QMetaObject::invokeMethod(
        publisher, [&] { publisher->stop(1000); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void tst_MqttPublisher::alarmAndRetainedMeter()
{
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    MqttConfig config;
    config.setBroker(QStringLiteral("127.0.0.1:%1").arg(broker.port()));
    MqttWatcher watcher(broker.port(), "qtv5170/b1/#");
    QVERIFY(watcher.waitSubscribed());
    {
        MqttChannel channel;
        QSignalSpy up(&channel, &MqttChannel::connectionChanged);
        channel.start(config, "b1");
        channel.meter({"ID,QTV-5170", "DC Voltage", "5 V", "REL"});
        channel.status("LIVE");
        channel.alarm("{\"alarm\":\"DEAD\"}");
        QVERIFY(QTest::qWaitFor([&] { return !up.isEmpty(); }, 10000));
        QVERIFY(up.front().at(0).toBool());
        QVERIFY(MqttWatcher::waitFor([&] { return !watcher.on("/alarm").empty(); }, 5000));
        // Each change of the panel, once.
        channel.meter({"ID,QTV-5170", "DC Voltage", "50 V", "REL"});
        // An unchanged panel adds no message, so the count stays at two: one for 5 V, one for 50
        // V.
        channel.meter({"ID,QTV-5170", "DC Voltage", "50 V", "REL"});
        QVERIFY(MqttWatcher::waitFor([&] { return watcher.on("/meter").size() >= 2; }, 5000));
    }
    QTest::qWait(300);
    QCOMPARE(watcher.on("/meter").size(), std::size_t(2));
    QVERIFY(watcher.last("/meter").contains("\"range\":\"50 V\""));
    QVERIFY(watcher.last("/meter").contains("\"math\":\"REL\""));
    QCOMPARE(watcher.last("/alarm"), QByteArray("{\"alarm\":\"DEAD\"}"));
    // A later subscriber gets the retained state at once.
    MqttWatcher late(broker.port(), "qtv5170/b1/#", "late");
    QVERIFY(MqttWatcher::waitFor(
        [&] { return late.on("/meter").size() == 1 && late.on("/status").size() == 1; }, 5000));
    QVERIFY(late.on("/meter").front().retained);
    // The alarm went out before this subscriber came and is not retained, so it must not show up
    // as new.
    QVERIFY(late.on("/alarm").empty());
}

QTEST_GUILESS_MAIN(tst_MqttPublisher)
#include "tst_MqttPublisher.moc"
