/*
 * Exports traces through CsvExport::writeTrace and checks the bytes that land on disk. A test
 * fills the fixture's working table, calls writeTrace, which returns an empty string on success
 * and a reason otherwise, and then reads the file back. Three unrelated readers do this between
 * them: the small parser here, Python's csv module and LibreOffice, so a mistake in the writer is
 * not hidden by the same mistake in a reader. The failure tests look at the reason returned and at
 * what is left in the folder.
 */
#include "RecordsFixture.h"
#include "records/data/CsvExport.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// RFC 4180 reader: records end in CRLF; quoted fields may hold commas, CR, LF and doubled quotes.
QList<QStringList> parseCsv(const QString& text, bool* wellFormed)
{
    // A field moves to the open record at a comma, and a record to the result only at CRLF, so
    // text after the last CRLF is flagged but not returned. For example a,"b""c" and CRLF give one
    // record with the fields a and b"c.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    *wellFormed = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one: the first is kept and the index
                // steps over the second. The length check makes a quote at the very end of the
                // text a closing one.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            if (!field.isEmpty())
                *wellFormed = false; // a quote inside an unquoted field
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            record << field;
            field.clear();
            records << record;
            record.clear();
            // Steps over the LF already matched above; otherwise the next turn would take it for a
            // bare line break and flag the text.
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            *wellFormed = false; // a bare line break outside quotes
            field += c;
        } else {
            field += c;
        }
    }
    // After a final CRLF all three are clear. An empty text passes as well, with no records.
    if (quoted || !field.isEmpty() || !record.isEmpty())
        *wellFormed = false; // the last record must end in CRLF
    return records;
}

} // namespace

class tst_CsvExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsBackFieldForField();
    void emptyTraceHasTheHeaderOnly();
    void spreadsheetSafeTexts();
    void libreOfficeShowsText();
    void unwritableFileIsReported();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
};

void tst_CsvExport::readsBackFieldForField()
{
    RecordsFixture f;
    // Holds everything that forces quoting (comma, quote, CRLF and a lone LF), plus a semicolon,
    // which does not, and characters outside ASCII for the encoding.
    const QString awkward = QStringLiteral("comma, \"quoted\"\r\nsecond line\nthird; 溫度 µV é");
    f.addSample(0, QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("1.234 V"), QStringLiteral("0"),
                awkward, QStringLiteral("50.01 kHz"));
    // The empty comment is a null string, and the second reading "0 " has no unit; the export must
    // turn that reading into two empty fields.
    f.addSample(1, QStringLiteral("2026/01/02 10:00:05"), QStringLiteral("-1.5E-05 mV"), QStringLiteral("4"),
                QString(), QStringLiteral("0 "));
    // A comment of nothing but two quotes takes six in the file: each one doubled, plus the
    // enclosing pair.
    f.addSample(2, QStringLiteral("2026/01/02 10:00:06"), QStringLiteral("12 V"), QStringLiteral("3"),
                QStringLiteral("\"\""));
    const QString file = f.dir.filePath(QStringLiteral("trace.csv"));
    QCOMPARE(CsvExport::writeTrace(f.db(), file), QString());

    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // The byte-order mark, so that a spreadsheet opening the file reads UTF-8.
    QVERIFY(bytes.startsWith(CsvExport::byteOrderMark));
    // The mark is three bytes long in UTF-8. It goes before decoding so that the round trip below
    // compares the text alone.
    bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    // Decoding puts a replacement character where bytes are invalid, so such bytes would not
    // encode back to themselves.
    QCOMPARE(text.toUtf8(), bytes); // valid UTF-8
    bool wellFormed = false;
    const QList<QStringList> records = parseCsv(text, &wellFormed);
    QVERIFY(wellFormed);
    // One header and three samples; the line breaks inside the first comment must not add records.
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0], (QStringList{"SeqNo", "RecTime", "Primary", "PrimaryUnit", "Second", "SecondUnit",
                                      "Reason", "Condition", "Comment", "TimeTick", "DiffLastTime"}));
    // A reading is split at its space: "50.01 kHz" fills Second with 50.01 and SecondUnit with
    // kHz.
    QCOMPARE(records[1], (QStringList{"0", "2026/01/02 10:00:00", "1.234", "V", "50.01", "kHz", "0", "Time",
                                      awkward, "0", "0"}));
    // No secondary display: no secondary value.
    QCOMPARE(records[2], (QStringList{"1", "2026/01/02 10:00:05", "-1.5E-05", "mV", "", "", "4",
                                      "Match condition:%", "", "1", "1"}));
    QCOMPARE(records[3][8], QStringLiteral("\"\""));
    QCOMPARE(records[3][7], QStringLiteral("Match condition:Level"));
}

// Comments that a spreadsheet would run as formulas come back, through Python's csv module, as
// the text typed after the guard's apostrophe; the readings, negative ones too, as they are.
namespace {

// The first five begin with a character that gets the guard. The last two must come back
// untouched, although one holds an apostrophe and an equals sign further in.
const QStringList formulaComments{"=1+2", "+x", "-x", "@x", "\tx", "plain", "it's =fine"};

// A trace whose comments look like formulas, exported; the file's path.
QString exportFormulaComments(RecordsFixture& f)
{
    // The seconds are padded to two digits, so i = 3 gives 10:00:03. The first row has an ordinary
    // negative reading; the others have -9.9E+37, which is expected back as -OL.
    for (int i = 0; i < formulaComments.size(); ++i)
        f.addSample(i, QStringLiteral("2026/01/02 10:00:%1").arg(i, 2, 10, QLatin1Char('0')),
                    i == 0 ? QStringLiteral("-1.5 V") : QStringLiteral("-9.9E+37 V"), QStringLiteral("0"),
                    formulaComments[i], QStringLiteral("-50 Hz"));
    const QString file = f.dir.filePath(QStringLiteral("trace.csv"));
    const QString failure = CsvExport::writeTrace(f.db(), file);
    // QVERIFY returns without a value and so cannot stand in a function that returns a path; the
    // reason is logged instead.
    if (!failure.isEmpty())
        qWarning("%s", qPrintable(failure));
    return file;
}

} // namespace

void tst_CsvExport::spreadsheetSafeTexts()
{
    RecordsFixture f;
    const QStringList& comments = formulaComments;
    const QString file = exportFormulaComments(f);

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("no python3");
    QProcess p;
    // newline='' leaves the line ends to the csv module, utf-8-sig drops the byte-order mark and
    // [1:] the header. Columns 2, 4 and 8 are Primary, Second and Comment.
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import csv, json, sys\n"
                                    "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                    "    print(json.dumps([[r[2], r[4], r[8]] for r in csv.reader(f)][1:]))"),
                     file});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), comments.size());
    for (int i = 0; i < comments.size(); ++i) {
        const QJsonArray row = rows[i].toArray();
        QCOMPARE(row[0].toString(), i == 0 ? QStringLiteral("-1.5") : QStringLiteral("-OL"));
        QCOMPARE(row[1].toString(), QStringLiteral("-50"));
        const QString typed = comments[i];
        // front() needs at least one character, so no entry of the list may be empty. "=1+2" is
        // expected with an apostrophe before it, "plain" as it is.
        const bool guarded = QStringLiteral("=+-@\t").contains(typed.front());
        QCOMPARE(row[2].toString(), guarded ? QLatin1Char('\'') + typed : typed);
    }
}

// A spreadsheet's own import: the cells hold the texts, no formula.
void tst_CsvExport::libreOfficeShowsText()
{
    RecordsFixture f;
    const QString file = exportFormulaComments(f);
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        QSKIP("LibreOffice is not installed");
    QTemporaryDir out;
    QProcess p;
    // The profile folder of its own keeps this run apart from the user's settings and from an
    // office already open. The fods format is plain XML, so the result can be searched as bytes.
    p.start(office,
            {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + out.path(),
             QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
             QStringLiteral("fods"), QStringLiteral("--outdir"), out.path(), file});
    QVERIFY(p.waitForFinished(120000));
    QFile sheet(out.filePath(QStringLiteral("trace.fods")));
    QVERIFY2(sheet.open(QIODevice::ReadOnly), p.readAll().constData());
    const QByteArray xml = sheet.readAll();
    // A formula cell would carry this attribute. The check after it shows that the comment did
    // arrive, since an empty sheet would pass this one too.
    QVERIFY(!xml.contains("table:formula"));
    QVERIFY(xml.contains("=1+2"));
}

void tst_CsvExport::emptyTraceHasTheHeaderOnly()
{
    RecordsFixture f;
    const QString file = f.dir.filePath(QStringLiteral("empty.csv"));
    QCOMPARE(CsvExport::writeTrace(f.db(), file), QString());
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The names can be joined without quoting because none of them holds a comma, quote or line
    // break.
    QCOMPARE(in.readAll(), QByteArray(CsvExport::byteOrderMark) +
                               CsvExport::header().join(QLatin1Char(',')).toUtf8() + "\r\n");
}

void tst_CsvExport::unwritableFileIsReported()
{
    RecordsFixture f;
    const QString file = f.dir.filePath(QStringLiteral("no/such/folder/trace.csv"));
    const QString reason = CsvExport::writeTrace(f.db(), file);
    QVERIFY(reason.contains(QStringLiteral("trace.csv")));
    QVERIFY(!QFile::exists(file));
}

void tst_CsvExport::fullDiskKeepsTheOldFile_data()
{
    // The room left for the new file beside the old one. Of about 74 KiB, 64 go out first and
    // about 10 after: 32 stops the first write, while 68 lets it through and leaves 4, too little
    // for the rest.
    QTest::addColumn<int>("freeKiB");
    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for half of it") << 32; // the file would be cut part way
    // The last rows go out in the final flush of the commit, whose failure Qt 6.4 does not report.
    QTest::newRow("room for all but the last rows") << 68;
}

void tst_CsvExport::fullDiskKeepsTheOldFile()
{
    QFETCH(int, freeKiB);
    SmallDisk disk(256);
    if (!disk.ok())
        QSKIP(qPrintable(disk.why()));
    RecordsFixture f;
    {
        // One transaction for all rows, so that the disk is synced once and not 680 times.
        Database::Transaction t(f.db());
        for (int i = 0; i < 680; ++i)
            f.addSample(i, QStringLiteral("2026/01/02 10:00:00"), QStringLiteral("%1.25 V").arg(i),
                        QStringLiteral("0"),
                        QStringLiteral("a comment long enough to make each row about sixty bytes"));
        QVERIFY(t.commit());
    }
    // About 74 KiB: one full 64 KiB write, then a short one.
    const QString measure = f.dir.filePath(QStringLiteral("measure.csv"));
    QCOMPARE(CsvExport::writeTrace(f.db(), measure), QString());
    const qint64 size = QFileInfo(measure).size();
    // Guards the numbers of the data rows: were the file to shrink below 68 KiB, the last of them
    // would no longer run out of room.
    QVERIFY2(size > 70 * 1024 && size < 78 * 1024, qPrintable(QString::number(size)));

    const QString file = disk.filePath(QStringLiteral("trace.csv"));
    const QByteArray old("the export of yesterday\r\n");
    {
        // Written and closed before the disk is filled, since afterwards there may be no room for
        // even this line.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(old);
    }
    disk.fill(qint64(freeKiB) * 1024);

    const QString reason = CsvExport::writeTrace(f.db(), file);
    QVERIFY2(reason.contains(QDir::toNativeSeparators(file)), qPrintable(reason));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), old);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files), QStringList{"trace.csv"}); // no leftover

    // With the room back, the same call replaces the old export, and the size measured earlier
    // shows that the file is whole.
    disk.release();
    QCOMPARE(CsvExport::writeTrace(f.db(), file), QString());
    QCOMPARE(QFileInfo(file).size(), size);
}

QTEST_GUILESS_MAIN(tst_CsvExport)
#include "tst_CsvExport.moc"
