#include "records/data/CsvExport.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "core/SafeWrite.h"
#include "records/data/Database.h"
#include "records/data/SampleClassifier.h"
#include "records/data/Statements.h"
#include "records/data/TraceReader.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

#include <array>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace CsvExport {

namespace {

// A stored reading text is the number, a blank and the unit ("1.234 V"; the unit may be empty).
void splitReading(std::string_view text, std::string_view& number, std::string_view& unit)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        number = text;
        unit = {};
        return;
    }
    number = text.substr(0, blank);
    unit = text.substr(blank + 1);
    while (!unit.empty() && unit.back() == ' ')
        unit.remove_suffix(1);
}

// The number as the file shows it: an overload is "OL" or "-OL", as the meter's display says it
// (the stored number stays in the database).
std::string_view shownNumber(std::string_view number)
{
    // Only an exponent or the letters of "OL" can be an overload; plain readings skip the check.
    if (number.find_first_of("EeOo") == std::string_view::npos)
        return number;
    const double value = Overload::readingValue(QString::fromUtf8(number.data(), qsizetype(number.size())));
    if (!Overload::isOverload(value))
        return number;
    return value < 0 ? std::string_view("-OL") : std::string_view("OL");
}

void appendField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// A text that a spreadsheet would take for a formula (or whose first character it would eat) is
// written with a leading apostrophe, which spreadsheets show as text. Numbers never pass here.
void guardedField(std::string& out, std::string_view text)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        std::string guarded("'");
        guarded.append(text);
        appendField(out, guarded);
        return;
    }
    appendField(out, text);
}

// A reading's number as is ("-1.5", "-OL"); anything else in its place is a text like any other.
void appendNumber(std::string& out, std::string_view number)
{
    if (number.empty() || std::string_view("=+-@\t\r").find(number.front()) == std::string_view::npos ||
        number == "-OL" || TextRules::isNumber(QString::fromUtf8(number.data(), qsizetype(number.size())))) {
        appendField(out, number);
        return;
    }
    guardedField(out, number);
}

} // namespace

void appendText(std::string& out, std::string_view text)
{
    guardedField(out, text);
}

QStringList header()
{
    return {QStringLiteral("SeqNo"),       QStringLiteral("RecTime"),     QStringLiteral("Primary"),
            QStringLiteral("PrimaryUnit"), QStringLiteral("Second"),      QStringLiteral("SecondUnit"),
            QStringLiteral("Reason"),      QStringLiteral("Condition"),   QStringLiteral("Comment"),
            QStringLiteral("TimeTick"),    QStringLiteral("DiffLastTime")};
}

void appendRow(std::string& out, const TraceRowView& row)
{
    // The condition texts of the five reason codes, made once.
    static const std::array<QByteArray, 5> conditions = [] {
        std::array<QByteArray, 5> texts;
        for (int c = 0; c < 5; ++c)
            texts[std::size_t(c)] = conditionTextNew(char('0' + c)).toUtf8();
        return texts;
    }();
    std::string_view number;
    std::string_view unit;
    out.append(std::to_string(row.seqNo)).push_back(',');
    appendText(out, row.recTime);
    out.push_back(',');
    splitReading(row.primary, number, unit);
    appendNumber(out, shownNumber(number));
    out.push_back(',');
    appendText(out, unit);
    out.push_back(',');
    splitReading(row.second, number, unit);
    // A reading without a unit is the filler of a function that has no secondary display.
    if (!unit.empty())
        appendNumber(out, shownNumber(number));
    out.push_back(',');
    appendText(out, unit);
    out.push_back(',');
    appendText(out, row.reason);
    out.push_back(',');
    const int code = row.reason.size() == 1 ? row.reason[0] - '0' : -1;
    if (code >= 0 && code <= 4) {
        const QByteArray& text = conditions[std::size_t(code)];
        appendText(out, std::string_view(text.constData(), std::size_t(text.size())));
    }
    out.push_back(',');
    appendText(out, row.comment);
    out.push_back(',');
    out.append(std::to_string(row.timeTick)).push_back(',');
    out.append(std::to_string(row.diffLastTime));
}

QString writeTrace(const QSqlDatabase& db, const QString& file, const CopySteps* steps)
{
    qint64 total = 0;
    if (steps != nullptr)
        total = Database::scalar(db, Statements::CountTemp).toLongLong();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("%1 cannot be written: %2")
            .arg(QDir::toNativeSeparators(file), out.errorString());

    std::string buffer;
    buffer.reserve(1 << 16);
    buffer.append(byteOrderMark);
    buffer.append(header().join(QLatin1Char(',')).toStdString());
    buffer.append("\r\n");
    bool written = true;
    auto flush = [&] {
        if (written && out.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size()))
            written = false;
        buffer.clear();
    };

    QSqlError error;
    qint64 rows = 0;
    bool stopped = false;
    const bool read = TraceReader::visit(
        db, QString(),
        [&](const TraceRowView& row) {
            if (stopped)
                return;
            if (steps != nullptr && ++rows % CopySteps::chunk == 0) {
                steps->tell(rows, total);
                if (steps->stopped()) {
                    stopped = true;
                    // The rest of the read ends at once instead of stepping through every row.
                    if (sqlite3* handle = Database::nativeHandle(db))
                        sqlite3_interrupt(handle);
                    return;
                }
            }
            appendRow(buffer, row);
            buffer.append("\r\n");
            if (buffer.size() > (1 << 16) - 1024)
                flush();
        },
        &error);
    if (stopped) {
        out.cancelWriting();
        return QStringLiteral("The export was cancelled; %1 was not changed.")
            .arg(QDir::toNativeSeparators(file));
    }
    if (!read)
        return QStringLiteral("The samples cannot be read: ") + error.databaseText();
    flush();
    if (!written) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(file), reason);
    }
    QString reason;
    if (!SafeWrite::commit(out, &reason))
        return reason;
    return {};
}

} // namespace CsvExport
