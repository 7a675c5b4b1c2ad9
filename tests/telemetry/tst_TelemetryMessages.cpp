// The texts a dashboard reads (reading and meter JSON) and the [MQTT] settings.
#include "records/data/TraceStore.h"
#include "telemetry/MqttConfig.h"
#include "telemetry/TelemetryMessages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class tst_TelemetryMessages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readingJson_data();
    void readingJson();
    void timeCarriesOffset();
    void setBroker_data();
    void setBroker();
    void prefixAndIni();
    void passwordFile();
};

void tst_TelemetryMessages::readingJson_data()
{
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected"); // the JSON's keys of interest, compact
    // An empty second reading gives a null "second" and no "secondUnit" key. The expected keys
    // stand in alphabetical order, as QJsonObject writes them.
    QTest::newRow("plain") << "1.2345 V"
                           << ""
                           << R"({"second":null,"unit":"V","value":1.2345})";
    // A magnitude of 9.9E+37 is no measurement: the value becomes null, the sign goes to
    // "overload", and the unit stays.
    QTest::newRow("overload") << "9.9E+37 V"
                              << ""
                              << R"({"overload":"+","second":null,"unit":"V","value":null})";
    QTest::newRow("negative overload") << "-9.90000E+37 mV"
                                       << ""
                                       << R"({"overload":"-","second":null,"unit":"mV","value":null})";
    QTest::newRow("with a second reading") << "0.5 V"
                                           << "50.01 Hz"
                                           << R"({"second":50.01,"secondUnit":"Hz","unit":"V","value":0.5})";
}

void tst_TelemetryMessages::readingJson()
{
    QFETCH(QString, primary);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    StoredSample s;
    s.seqNo = 12;
    s.recTime = "2027/01/01 21:00:05";
    s.primary = primary;
    s.second = second;
    s.reason = '1';
    const QJsonObject o =
        QJsonDocument::fromJson(TelemetryMessages::reading(s, "DC Voltage", "5 V")).object();
    QJsonObject picked;
    // Copies just the keys that are there, so an unexpected or missing "overload" or "secondUnit"
    // changes the compact text and fails the row.
    for (const char* key : {"value", "overload", "unit", "second", "secondUnit"})
        if (o.contains(QLatin1String(key)))
            picked.insert(QLatin1String(key), o.value(QLatin1String(key)));
    QCOMPARE(QString::fromUtf8(QJsonDocument(picked).toJson(QJsonDocument::Compact)), expected);
    QCOMPARE(o.value("seq").toInteger(), qint64(12));
    QCOMPARE(o.value("function").toString(), QString("DC Voltage"));
    QCOMPARE(o.value("range").toString(), QString("5 V"));
    QCOMPARE(o.value("reason").toString(), QString("1"));
    QVERIFY(!o.value("condition").toString().isEmpty());
}

// In a zone two hours ahead of UTC the text would be 2027-07-01T12:30:05+02:00: the local clock
// time plus its offset, not converted to UTC.
void tst_TelemetryMessages::timeCarriesOffset()
{
    // The same instant in any zone: the stored local time with the local offset.
    const QDateTime local(QDate(2027, 7, 1), QTime(12, 30, 5), Qt::LocalTime);
    const QString text = TelemetryMessages::isoTime(local);
    const QDateTime back = QDateTime::fromString(text, Qt::ISODate);
    // Checked by itself, because Qt reads ISO text without an offset as local time, and the
    // comparison of instants would pass without one.
    QVERIFY2(text.endsWith('Z') || text.contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")), qPrintable(text));
    QCOMPARE(back.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
    QVERIFY(TelemetryMessages::isoTime(local).startsWith("2027-07-01T12:30:05"));
}

void tst_TelemetryMessages::setBroker_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host") << "broker.lab" << true << "broker.lab" << 1883;
    QTest::newRow("host:port") << "10.0.0.5:18830" << true << "10.0.0.5" << 18830;
    // Brackets part the address from the port. In the bare "::1" of the next row the colons belong
    // to the address, and the default port 1883 applies.
    QTest::newRow("IPv6 with port") << "[::1]:1884" << true << "::1" << 1884;
    QTest::newRow("bare IPv6") << "::1" << true << "::1" << 1883;
    // Valid ports run from 1 to 65535. The host and port columns of the failing rows are fillers
    // that the test does not compare.
    QTest::newRow("port 0") << "broker:0" << false << "" << 0;
    QTest::newRow("port too big") << "broker:65536" << false << "" << 0;
    QTest::newRow("not a port") << "broker:mqtt" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void tst_TelemetryMessages::setBroker()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);
    MqttConfig c;
    QCOMPARE(c.setBroker(text), ok);
    // Accepting an address also makes a fresh config active; a refused one leaves it off.
    QCOMPARE(c.active(), ok);
    if (ok) {
        QCOMPARE(c.host, host);
        QCOMPARE(c.port, port);
    }
}

// In a station's name the space, slash, # and + each become an underscore, so "bench 2/#a+" gives
// bench_2__a_.
void tst_TelemetryMessages::prefixAndIni()
{
    MqttConfig c;
    // A station's name cannot add topic levels or wildcards.
    QCOMPARE(c.prefix("bench 2/#a+"), QString("qtv5170/bench_2__a_"));
    // A configured prefix replaces the whole default, station name included, and loses its
    // trailing slash, which would otherwise add an empty topic level.
    c.topicPrefix = "lab/east/";
    QCOMPARE(c.prefix("x"), QString("lab/east"));

    QTemporaryDir dir;
    const QString ini = dir.filePath("QTV-5170.ini");
    // The whole config is compared after the round trip, including the prefix set above, so a
    // value that save or load loses makes the two differ.
    c.enabled = true;
    c.host = "broker.lab";
    c.tls = true;
    c.port = 8883;
    c.caFile = "/etc/ssl/lab-ca.pem";
    c.user = "bench";
    c.passwordFile = "/etc/qtv5170/mqtt-password";
    c.clientId = "bench-2";
    QVERIFY(c.save(ini));
    QCOMPARE(MqttConfig::load(ini), c);
    // Off by default.
    QVERIFY(!MqttConfig::load(dir.filePath("none.ini")).active());
}

void tst_TelemetryMessages::passwordFile()
{
    QTemporaryDir dir;
    MqttConfig c;
    c.passwordFile = dir.filePath("pw");
    QString password;
    QString why;
    QVERIFY(!c.readPassword(&password, &why));
    QVERIFY(why.contains("cannot be read"));
    QFile file(c.passwordFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the first line counts, without its line ending, and the space inside it stays.
    file.write("s3cr et\r\nsecond line\n");
    // Closing flushes QFile's buffer; without it the read below could find an empty file.
    file.close();
    QVERIFY(c.readPassword(&password, &why));
    QCOMPARE(password, QString("s3cr et"));
    QVERIFY(!c.brokerName().contains("s3cr"));
}

QTEST_GUILESS_MAIN(tst_TelemetryMessages)
#include "tst_TelemetryMessages.moc"
