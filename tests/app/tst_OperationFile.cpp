/*
 * Checks the 1704-byte operation record against a copy built by hand at fixed offsets, so that a
 * mistake shared by encode and decode cannot hide. handMadeRecord and handMadeSettings describe
 * the same settings, once as bytes and once as fields, and must be changed together. The slots
 * encode one side or decode the other, then vary the length, the padding, the text encoding and
 * the range values. The last two go through real files in a temporary folder.
 */
#include "core/OperationFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Writes the little-endian bytes of value at offset, as the record layout places it.
void put(QByteArray& bytes, int offset, qint64 value, int size)
{
    // The lowest byte goes first: 9600 is 0x2580 and is stored as 80 25. Negative values come out
    // in two's complement, so -2 in two bytes is FE FF.
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

void putText(QByteArray& bytes, int offset, int size, const QByteArray& text)
{
    // The last argument also cuts a text that is too long, so the field has exactly size bytes and
    // replace() can neither grow the record nor shift the fields behind it.
    QByteArray field = text.leftJustified(size, ' ', true);
    bytes.replace(offset, size, field);
}

// A record put together byte by byte from the layout, independent of the codec.
QByteArray handMadeRecord()
{
    // The fields end at byte 873. The 831 bytes after them stay zero, and encode has to produce
    // the same zeros to pass the byte comparison.
    QByteArray b(1704, '\0');
    put(b, 0, 2, 2);    // iComPort
    put(b, 2, 9600, 2); // iBaudRate
    put(b, 4, 17, 2);   // iGPIBAddr
    putText(b, 6, 20, "5.0");
    putText(b, 26, 20, "Continuous");
    putText(b, 46, 255, "Bench 3 report");
    putText(b, 301, 255, "/home/lab/logo.jpg");
    // Seven colours of four bytes each fill 556 to 583, which puts the next text at 584.
    put(b, 556, 0x00FF00, 4);
    put(b, 560, 0xA800A8, 4);
    put(b, 564, 0x0000FF, 4);
    put(b, 568, 0, 4);
    put(b, 572, 0x58ACA8, 4);
    put(b, 576, 0xFFFF00, 4);
    put(b, 580, -1, 4);
    putText(b, 584, 255, "/home/lab/Working");
    putText(b, 839, 1, "1");
    putText(b, 840, 1, "0");
    // Ten bytes hold only part of "AC+DC Voltage", the text that handMadeSettings assigns.
    putText(b, 841, 10, "AC+DC Volt");
    put(b, 851, 1200, 2);
    put(b, 853, -2, 2);
    put(b, 855, 20000, 2);
    put(b, 857, 500, 2);
    // An empty text is stored as six blanks, not zeros. handMadeSettings leaves sSpare1 and
    // sSpare2 unassigned, so encode must write blanks for unassigned texts as well.
    putText(b, 859, 6, "");
    putText(b, 865, 6, "");
    put(b, 871, 0x1234, 2);
    return b;
}

OperationSettings handMadeSettings()
{
    OperationSettings s;
    s.iComPort = 2;
    s.iBaudRate = 9600;
    s.iGPIBAddr = 17;
    s.sInterval = QStringLiteral("5.0");
    s.sRunTime = QStringLiteral("Continuous");
    s.sReportHeader = QStringLiteral("Bench 3 report");
    s.sLogoFile = QStringLiteral("/home/lab/logo.jpg");
    s.lTraceColor = 0x00FF00;
    s.lPlayColor = 0xA800A8;
    s.lMarkerColor = 0x0000FF;
    s.lBackgroundColor = 0;
    s.lGridColor = 0x58ACA8;
    s.lTextColor = 0xFFFF00;
    s.lBaseColor = -1;
    s.sShutterDir = QStringLiteral("/home/lab/Working");
    s.sUseSerial = QStringLiteral("1");
    s.sUseGPIB = QStringLiteral("0");
    // Longer than its ten-byte field on purpose. The comparison with a decoded record holds only
    // because value() already gives the cut text "AC+DC Volt".
    s.sLastFunction = QStringLiteral("AC+DC Voltage");
    s.iRangeVolt = 1200;
    s.iRangeCurr = -2;
    s.iRangeOhm = 20000;
    s.iRangeCap = 500;
    s.iSpare = 0x1234;
    return s;
}

// A QCOMPARE that fails returns from this helper only: the test is marked as failed, but the
// calling slot goes on, and fields after the first difference are not compared. Texts are compared
// through value(), which gives them without their padding.
void compareSettings(const OperationSettings& a, const OperationSettings& b)
{
    QCOMPARE(a.iComPort, b.iComPort);
    QCOMPARE(a.iBaudRate, b.iBaudRate);
    QCOMPARE(a.iGPIBAddr, b.iGPIBAddr);
    QCOMPARE(a.sInterval.value(), b.sInterval.value());
    QCOMPARE(a.sRunTime.value(), b.sRunTime.value());
    QCOMPARE(a.sReportHeader.value(), b.sReportHeader.value());
    QCOMPARE(a.sLogoFile.value(), b.sLogoFile.value());
    QCOMPARE(a.lTraceColor, b.lTraceColor);
    QCOMPARE(a.lPlayColor, b.lPlayColor);
    QCOMPARE(a.lMarkerColor, b.lMarkerColor);
    QCOMPARE(a.lBackgroundColor, b.lBackgroundColor);
    QCOMPARE(a.lGridColor, b.lGridColor);
    QCOMPARE(a.lTextColor, b.lTextColor);
    QCOMPARE(a.lBaseColor, b.lBaseColor);
    QCOMPARE(a.sShutterDir.value(), b.sShutterDir.value());
    QCOMPARE(a.sUseSerial.value(), b.sUseSerial.value());
    QCOMPARE(a.sUseGPIB.value(), b.sUseGPIB.value());
    QCOMPARE(a.sLastFunction.value(), b.sLastFunction.value());
    QCOMPARE(a.iRangeVolt, b.iRangeVolt);
    QCOMPARE(a.iRangeCurr, b.iRangeCurr);
    QCOMPARE(a.iRangeOhm, b.iRangeOhm);
    QCOMPARE(a.iRangeCap, b.iRangeCap);
    QCOMPARE(a.sSpare1.value(), b.sSpare1.value());
    QCOMPARE(a.sSpare2.value(), b.sSpare2.value());
    QCOMPARE(a.iSpare, b.iSpare);
}

} // namespace

class tst_OperationFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesTheLayoutByteForByte()
    {
        const QByteArray encoded = OperationFile::encode(handMadeSettings());
        const QByteArray expected = handMadeRecord();
        // The size is checked first because the loop indexes encoded by the length of expected.
        QCOMPARE(encoded.size(), 1704);
        for (int i = 0; i < expected.size(); ++i) {
            // Stops at the first differing byte and gives its offset, which can be looked up in
            // handMadeRecord.
            if (encoded[i] != expected[i])
                QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
        }
    }

    void decodesTheLayout_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("zero tail") << QByteArray(831, '\0');
        QTest::newRow("garbage tail") << QByteArray(831, char(0xA7));
    }
    void decodesTheLayout()
    {
        QFETCH(QByteArray, tail);
        QByteArray record = handMadeRecord();
        // Replaces 831 bytes with 831, so the record keeps its length and only the part behind
        // iSpare changes. Both rows must decode alike, which shows that decode takes nothing from
        // there.
        record.replace(873, 831, tail);
        compareSettings(OperationFile::decode(record), handMadeSettings());
    }

    // A shorter file reads as zeros and blanks from where it ends, even inside a field.
    void shortRecordsReadAsZerosAndBlanks_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("empty") << 0;
        // Only the low byte of 9600 (0x2580) is left, and the cut-off high byte counts as zero, so
        // the rate reads as 0x80, which is 128.
        QTest::newRow("inside iBaudRate") << 3;
        // sInterval begins at byte 6, so one character of "5.0" remains and the text reads "5".
        QTest::newRow("inside sInterval") << 7;
        QTest::newRow("up to the ranges") << 851;
        // 1200 is 0x04B0; its low byte 0xB0 at offset 851 is the last one present, giving 176.
        QTest::newRow("inside iRangeVolt") << 852;
        QTest::newRow("one byte short of the fields") << 872;
    }
    void shortRecordsReadAsZerosAndBlanks()
    {
        QFETCH(int, length);
        const OperationSettings s = OperationFile::decode(handMadeRecord().left(length));
        const OperationSettings full = handMadeSettings();
        // Each expectation tests the length against the end of its field: 2 for iComPort, 4 for
        // iBaudRate, 851 for sLastFunction, 853 for iRangeVolt and 859 for iRangeCap.
        QCOMPARE(s.iComPort, length >= 2 ? full.iComPort : std::int16_t(0));
        QCOMPARE(s.iBaudRate, length >= 4 ? full.iBaudRate : std::int16_t(length == 3 ? 0x80 : 0));
        const QString interval = length >= 9   ? QStringLiteral("5.0")
                                 : length >= 7 ? QStringLiteral("5")
                                               : QString();
        QCOMPARE(s.sInterval.value(), interval);
        QCOMPARE(s.sLastFunction.value(), length >= 851 ? full.sLastFunction.value() : QString());
        QCOMPARE(s.iRangeVolt, length >= 853 ? full.iRangeVolt : std::int16_t(length == 852 ? 0xB0 : 0));
        QCOMPARE(s.iRangeCap, length >= 859 ? full.iRangeCap : std::int16_t(0));
        // No row reaches byte 873, so iSpare is never whole: at 872 it keeps the low byte of
        // 0x1234, and at shorter lengths it is 0.
        QCOMPARE(s.iSpare, std::int16_t(length == 872 ? 0x34 : 0));
    }

    void longRecordIgnoresBytesPastTheSlot()
    {
        QByteArray bytes = handMadeRecord() + QByteArray(500, 'x');
        compareSettings(OperationFile::decode(bytes), handMadeSettings());
    }

    // Texts that were never assigned may hold zero bytes; they read as empty, and a text padded
    // with zeros reads without them.
    void zeroBytesArePadding()
    {
        QByteArray record(1704, '\0');
        // Four characters in a field of twenty; the sixteen zero bytes behind them must not show
        // up in the text.
        record.replace(26, 4, "30.0");
        const OperationSettings s = OperationFile::decode(record);
        QCOMPARE(s.sInterval.value(), QString());
        QCOMPARE(s.sRunTime.value(), QStringLiteral("30.0"));
        QCOMPARE(s.sUseSerial.value(), QString());
        QCOMPARE(s.sShutterDir.value(), QString());
        // Written back, the empty texts are blanks.
        QCOMPARE(OperationFile::encode(s).mid(6, 20), QByteArray(20, ' '));
    }

    void textsAreCutToTheirFieldAsUtf8_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("ten characters")
            << QStringLiteral("AC+DC Voltage") << QByteArray("AC+DC Volt") << QStringLiteral("AC+DC Volt");
        // Three characters and seven blanks; the blanks are gone again when the text is read back.
        QTest::newRow("short, padded")
            << QStringLiteral("DCV") << QByteArray("DCV       ") << QStringLiteral("DCV");
        // Four three-byte characters need 12 bytes: the cut keeps three whole ones.
        QTest::newRow("cut at a character")
            << QStringLiteral("直流電壓") << QByteArray("直流電 ") << QStringLiteral("直流電");
        // The sign µ takes two bytes and 電 three, so the text needs seven bytes and three blanks
        // follow.
        QTest::newRow("mixed") << QStringLiteral("µV 電") << QByteArray("µV 電   ")
                               << QStringLiteral("µV 電");
    }
    void textsAreCutToTheirFieldAsUtf8()
    {
        QFETCH(QString, function);
        QFETCH(QByteArray, stored);
        QFETCH(QString, readBack);
        OperationSettings s;
        s.sLastFunction = function;
        const QByteArray bytes = OperationFile::encode(s);
        QCOMPARE(bytes.mid(841, 10), stored);
        // iRangeVolt lies directly behind the function text. It is zero in these settings, so any
        // byte written past the ten would show here.
        QCOMPARE(bytes.mid(851, 2), QByteArray(2, '\0'));
        QCOMPARE(OperationFile::decode(bytes).sLastFunction.value(), readBack);
    }

    void utf8TextsRoundTrip()
    {
        OperationSettings s;
        s.sReportHeader = QStringLiteral("間隔Time: 測試報告 – Ω");
        s.sShutterDir = QStringLiteral("/home/lab/快照");
        const OperationSettings back = OperationFile::decode(OperationFile::encode(s));
        QCOMPARE(back.sReportHeader.value(), s.sReportHeader.value());
        QCOMPARE(back.sShutterDir.value(), s.sShutterDir.value());
    }

    // A file written by the earlier system holds 8-bit texts that are not UTF-8; they still read.
    void eightBitTextsStillRead()
    {
        QByteArray record(1704, '\0');
        // 0xB5 cannot begin a UTF-8 character. The expected µ is the meaning of that byte in
        // Latin-1.
        record.replace(46, 6, QByteArray("Lab \xB5V"));
        QCOMPARE(OperationFile::decode(record).sReportHeader.value(), QStringLiteral("Lab µV"));
    }

    void rangesRoundHalfToEvenAndComeBack_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("stored");
        QTest::addColumn<double>("readBack");
        // A half goes to the even neighbour, so 0.5 becomes 0, and 0 stands for auto: a range of
        // half a volt does not survive being stored.
        QTest::newRow("0.5 V is auto") << 0.5 << 0 << 0.0;
        QTest::newRow("1.5 up") << 1.5 << 2 << 2.0;
        QTest::newRow("2.5 down") << 2.5 << 2 << 2.0;
        QTest::newRow("auto") << 0.0 << 0 << 0.0;
        QTest::newRow("1200 V") << 1200.0 << 1200 << 1200.0;
        QTest::newRow("20000 mA") << 20000.0 << 20000 << 20000.0;
        // Above 32767 the value wraps in the signed 16-bit field: 50000 - 65536 = -15536.
        // rangeFromStored takes the field as unsigned and gets 50000 back.
        QTest::newRow("50000 nF") << 50000.0 << -15536 << 50000.0;
        // 70000 does not fit in 16 bits. Wrapping would store 4464, a plausible but wrong range,
        // so it becomes auto.
        QTest::newRow("too large is auto") << 70000.0 << 0 << 0.0;
        QTest::newRow("negative is auto") << -5.0 << 0 << 0.0;
        QTest::newRow("not a number is auto") << std::numeric_limits<double>::quiet_NaN() << 0 << 0.0;
    }
    void rangesRoundHalfToEvenAndComeBack()
    {
        QFETCH(double, range);
        QFETCH(int, stored);
        QFETCH(double, readBack);
        OperationSettings s;
        s.iRangeCap = OperationSettings::storedRange(range);
        QCOMPARE(int(s.iRangeCap), stored);
        // Passes through the byte form as well, so the sign bit of a wrapped range has to survive
        // the codec.
        const OperationSettings back = OperationFile::decode(OperationFile::encode(s));
        QCOMPARE(OperationSettings::rangeFromStored(back.iRangeCap), readBack);
    }

    void writeKeepsBytesAfterTheSlotAndReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("QTV-5170.Log"));
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(QByteArray(2000, 'x'));
        // Closing flushes the 2000 bytes to the disk before write opens the same path.
        seed.close();

        QVERIFY(OperationFile::write(path, handMadeSettings()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 2000);
        QCOMPARE(bytes.left(1704), handMadeRecord());
        // 2000 - 1704 = 296 bytes must still be the seed's, so write may neither truncate the file
        // nor replace it with a bare record.
        QCOMPARE(bytes.mid(1704), QByteArray(296, 'x'));

        OperationSettings back;
        QVERIFY(OperationFile::read(path, back));
        compareSettings(back, handMadeSettings());
    }

    void failuresAreReported()
    {
        QTemporaryDir dir;
        // Filled beforehand so that a failed read which reset the settings would show: iComPort
        // has to stay 2.
        OperationSettings s = handMadeSettings();
        QString error;
        QVERIFY(!OperationFile::read(dir.filePath(QStringLiteral("missing.Log")), s, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(s.iComPort, std::int16_t(2)); // untouched

        // Emptied, or the text from the failed read would satisfy the check after the write.
        error.clear();
        QVERIFY(
            !OperationFile::write(dir.filePath(QStringLiteral("no/such/folder/QTV-5170.Log")), s, &error));
        QVERIFY(!error.isEmpty());
    }
};

// The codec needs no windows, so the test runs on a plain QCoreApplication.
QTEST_GUILESS_MAIN(tst_OperationFile)
#include "tst_OperationFile.moc"
