#pragma once

#include "records/data/TraceReader.h"
#include "records/data/TraceStore.h"

#include <QSqlDatabase>
#include <QString>

#include <string>

// The working trace (datatemp in SeqNo order) as a CSV file: UTF-8, RFC 4180 quoting, CRLF
// line ends, one header row. Columns: SeqNo, RecTime, Primary, PrimaryUnit, Second,
// SecondUnit, Reason, Condition, Comment, TimeTick, DiffLastTime.
namespace CsvExport {

// The header row's fields.
QStringList header();

// Appends one data row, without its line end, as the file holds it (an overload as "OL").
void appendRow(std::string& out, const TraceRowView& row);

// Writes the file (replacing it only when complete). Empty text on success, else the reason.
// steps (when given) hears the progress and may stop the export: the old file is then kept.
QString writeTrace(const QSqlDatabase& db, const QString& file, const CopySteps* steps = nullptr);

} // namespace CsvExport
