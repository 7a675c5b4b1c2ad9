#pragma once

#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"

#include <QSqlDatabase>
#include <QString>

#include <string>

// The working trace (datatemp in SeqNo order) as a CSV file: UTF-8 after a byte-order mark,
// RFC 4180 quoting, CRLF line ends, one header row. Columns: SeqNo, RecTime, Primary,
// PrimaryUnit, Second, SecondUnit, Reason, Condition, Comment, TimeTick, DiffLastTime. A text
// field that begins with = + - @, a tab or a carriage return gets a leading apostrophe, so that a
// spreadsheet shows it as text and never runs it as a formula; readings are never changed.
namespace CsvExport {

// Spreadsheets that open a CSV file without asking (Excel on a double click) read it as UTF-8
// only after this mark; without it "µΩ" shows as "ÂµÎ©".
inline constexpr const char* byteOrderMark = "\xEF\xBB\xBF";

// The header row's fields.
QStringList header();

// Appends a text field, quoted as needed and guarded against being taken for a formula.
void appendText(std::string& out, std::string_view text);

// Appends one data row, without its line end, as the file holds it (an overload as "OL").
void appendRow(std::string& out, const TraceRowView& row);

// Writes the file (replacing it only when complete). Empty text on success, else the reason.
// steps (when given) hears the progress and may stop the export: the old file is then kept.
QString writeTrace(const QSqlDatabase& db, const QString& file, const CopySteps* steps = nullptr);

} // namespace CsvExport
