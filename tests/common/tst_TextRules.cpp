/*
 * Checks the conversions between numbers, times, fixed-width fields and their texts, and that none
 * of them follows the C library's locale. The global table makes each test run once per locale:
 * init() puts that locale in force before a case and cleanup() brings back the one noted at the
 * start. Most tests are driven by a table of their own, with expected texts that use a decimal
 * point under both locales.
 */
#include "common/FixedText.h"
#include "common/TextRules.h"
#include "common/TimeText.h"

#include <QTest>

#include <clocale>
#include <limits>
#include <string>

class tst_TextRules : public QObject {
    Q_OBJECT

    std::string startLocale_;

private Q_SLOTS:
    // Every case runs in the C locale and in one that writes a decimal comma: QApplication puts
    // the user's locale in force, and the C library's number functions follow it.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void numericValue_data();
    void numericValue();
    void isNumber_data();
    void isNumber();
    void generalNumber_data();
    void generalNumber();
    void roundHalfEven_data();
    void roundHalfEven();
    void fixedText();
    void timeTexts();
};

void tst_TextRules::initTestCase_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C locale") << QStringLiteral("C");
    QTest::newRow("decimal comma") << QStringLiteral("de_DE.UTF-8");
}

// A null locale only asks for the current name. The returned text belongs to the C library and a
// later setlocale() may overwrite it, so it is copied into a string.
void tst_TextRules::initTestCase()
{
    startLocale_ = std::setlocale(LC_ALL, nullptr);
}

void tst_TextRules::init()
{
    QFETCH_GLOBAL(QString, locale);
    // setlocale() returns null and changes nothing when the locale is not installed. Running on
    // would then test the wrong locale under this one's name, so the case fails in CI and is
    // skipped elsewhere.
    if (std::setlocale(LC_ALL, locale.toLatin1().constData()) != nullptr)
        return;
    // scripts/setup generates it; elsewhere it may be missing.
    if (qEnvironmentVariableIsSet("CI"))
        QFAIL(qPrintable(QStringLiteral("locale %1 is not installed").arg(locale)));
    QSKIP(qPrintable(QStringLiteral("locale %1 is not installed").arg(locale)));
}

void tst_TextRules::cleanup()
{
    std::setlocale(LC_ALL, startLocale_.c_str());
}

void tst_TextRules::numericValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "1.234" << 1.234;
    QTest::newRow("unit after the number") << "1.234 V" << 1.234;
    QTest::newRow("leading blanks") << "   -5" << -5.0;
    // Blanks are dropped before the digits are read, so the three digits join up to 123 instead of
    // ending at 1.
    QTest::newRow("blanks inside") << "1 2 3" << 123.0;
    QTest::newRow("exponent") << "+1.5E+03" << 1500.0;
    QTest::newRow("small exponent") << "2.5e-3" << 0.0025;
    // An e with no digits after it is not part of the number, which ends at 7.
    QTest::newRow("exponent without digits") << "7e" << 7.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("text") << "abc" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("reply with line feed") << "-0.0123\n" << -0.0123;
    // A value beyond the range of a double gives 0, not infinity; isFiniteNumber() is what tells
    // such a text apart from a real zero.
    QTest::newRow("overflow is no number") << "1e999" << 0.0;
    // Ninety zeros and "12.5e1" make 96 characters, and the exponent at the very end still counts:
    // 12.5 times 10 is 125.
    QTest::newRow("longer than a number usually is")
        << QString(90, QLatin1Char('0')) + QStringLiteral("12.5e1") << 125.0;
    // The unit's prefix does not scale the number: the result is 4.7, not 4700.
    QTest::newRow("non-ASCII unit") << QStringLiteral("4.7 kΩ") << 4.7;
}

void tst_TextRules::numericValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(TextRules::numericValue(text), value);
    // A stored field, read as UTF-8, the same.
    const QByteArray utf8 = text.toUtf8();
    // The view only borrows the bytes, so the array has to be a named variable that lives through
    // the call.
    QCOMPARE(TextRules::numericValue(std::string_view(utf8.constData(), std::size_t(utf8.size()))), value);
}

// Here the whole text has to be a number, apart from blanks around it: "1.234 V" is refused,
// though numericValue() reads 1.234 from it.
void tst_TextRules::isNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<bool>("finite");
    QTest::newRow("number") << "12.5" << true << true;
    QTest::newRow("surrounding blanks") << "  -3e2 " << true << true;
    QTest::newRow("unit") << "1.234 V" << false << false;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blanks") << "   " << false << false;
    QTest::newRow("point only") << "." << false << false;
    QTest::newRow("text") << "abc" << false << false;
    // Form and range are judged separately: this is written as a number, but no finite double can
    // hold it.
    QTest::newRow("too large for a double") << "1e999" << true << false;
    QTest::newRow("too large, negative") << "-1E400" << true << false;
    // Too small for a double is not an error: the value goes towards zero, which is finite.
    QTest::newRow("tiny is finite") << "1e-999" << true << true;
}

void tst_TextRules::isNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(bool, finite);
    QCOMPARE(TextRules::isNumber(text), number);
    QCOMPARE(TextRules::isFiniteNumber(text), finite);
}

void tst_TextRules::generalNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    // The sign of a negative zero is not written, so "-0" never shows.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("whole") << 1200.0 << "1200";
    QTest::newRow("negative") << -12.25 << "-12.25";
    // The sum is 0.30000000000000004 as a double; rounded to 15 significant digits it is 0.3
    // again.
    QTest::newRow("binary noise is cut at 15 digits") << 0.1 + 0.2 << "0.3";
    QTest::newRow("no grouping") << 50000.0 << "50000";
    // Written out, this would take 21 digits, more than the 15 kept, so the exponent form is used.
    QTest::newRow("large") << 1e20 << "1E+20";
    QTest::newRow("fifteen digits") << 123456789.012345 << "123456789.012345";
}

void tst_TextRules::generalNumber()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TextRules::generalNumber(value), text);
}

// Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. Where fits16 is
// false, the 0 under rounded16 is a filler that the test does not compare.
void tst_TextRules::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits16");
    QTest::addColumn<int>("rounded16");
    QTest::addColumn<bool>("fits32");
    QTest::newRow("half down to even") << 0.5 << true << 0 << true;
    QTest::newRow("one and a half up") << 1.5 << true << 2 << true;
    QTest::newRow("two and a half") << 2.5 << true << 2 << true;
    QTest::newRow("negative half") << -2.5 << true << -2 << true;
    QTest::newRow("plain") << 1199.7 << true << 1200 << true;
    // The range applies to the rounded value: 32767.4 is above the 16-bit top but rounds to 32767
    // and fits, while -32768.6 rounds to -32769 and does not.
    QTest::newRow("16-bit top") << 32767.4 << true << 32767 << true;
    QTest::newRow("50000 does not fit 16 bits") << 50000.0 << false << 0 << true;
    QTest::newRow("16-bit bottom") << -32768.0 << true << -32768 << true;
    QTest::newRow("below 16 bits") << -32768.6 << false << 0 << true;
    QTest::newRow("beyond 32 bits") << 3e9 << false << 0 << false;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << 0 << false;
}

void tst_TextRules::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(bool, fits16);
    QFETCH(int, rounded16);
    QFETCH(bool, fits32);
    const auto r16 = TextRules::roundHalfEven16(value);
    QCOMPARE(r16.has_value(), fits16);
    // An empty optional must not be dereferenced, so the value is compared only where one is
    // expected.
    if (fits16)
        QCOMPARE(int(*r16), rounded16);
    QCOMPARE(TextRules::roundHalfEven32(value).has_value(), fits32);
}

void tst_TextRules::fixedText()
{
    FixedText<10> name;
    // A new field is already full of blanks, and value() leaves the padding out.
    QCOMPARE(name.bytes(), QByteArray(10, ' '));
    QCOMPARE(name.value(), QString());

    // Thirteen characters go into ten bytes: the end is cut and the size stays 10.
    name = QStringLiteral("AC+DC Voltage");
    QCOMPARE(name.value(), QStringLiteral("AC+DC Volt"));
    QCOMPARE(name.bytes().size(), 10);

    name = QStringLiteral("DCV");
    QCOMPARE(name.bytes(), QByteArray("DCV       "));

    // Zero bytes are padding, as in a field that was never assigned.
    name.setBytes(QByteArray("OHM\0\0\0\0\0\0\0", 10));
    QCOMPARE(name.value(), QStringLiteral("OHM"));

    // A cut never splits a character: "Ω" takes two bytes and does not fit in the last one.
    FixedText<4> unit;
    // The k takes one byte and the first Ω two; the fourth byte cannot hold the second Ω and is
    // filled with a blank.
    unit = QStringLiteral("k\u03a9\u03a9");
    QCOMPARE(unit.value(), QStringLiteral("k\u03a9"));
    QCOMPARE(unit.bytes(), QByteArray("k\xce\xa9 "));

    // Blanks around a text do not survive the way through the bytes, so a text that needs them
    // cannot be kept in such a field.
    FixedText<20> round;
    round = QStringLiteral("  30.0  ");
    FixedText<20> back;
    back.setBytes(round.bytes());
    QCOMPARE(back.value(), QStringLiteral("30.0"));
}

void tst_TextRules::timeTexts()
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 890));
    // The 890 ms are cut off, not rounded up to second 08. Parsing the text therefore gives a time
    // 890 ms before the original.
    QCOMPARE(TimeText::dateTime(when), QStringLiteral("2026/03/04 05:06:07"));
    QCOMPARE(TimeText::timeOfDay(when.time()), QStringLiteral("05:06:07"));
    QCOMPARE(TimeText::parseDateTime(QStringLiteral("2026/03/04 05:06:07")), when.addMSecs(-890));
    QVERIFY(!TimeText::parseDateTime(QStringLiteral("yesterday")).isValid());
    // One hour is 3600 s, and the 500 ms are kept as the fraction.
    QCOMPARE(TimeText::secondsSinceMidnight(QTime(1, 0, 0, 500)), 3600.5);
}

QTEST_GUILESS_MAIN(tst_TextRules)
#include "tst_TextRules.moc"
