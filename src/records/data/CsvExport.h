#pragma once

#include <QSqlDatabase>
#include <QString>

// The working trace (datatemp in SeqNo order) as a CSV file: UTF-8, RFC 4180 quoting, CRLF
// line ends, one header row. Columns: SeqNo, RecTime, Primary, PrimaryUnit, Second,
// SecondUnit, Reason, Condition, Comment, TimeTick, DiffLastTime.
namespace CsvExport {

// The header row's fields.
QStringList header();

// One field quoted when it holds a comma, a quote, CR or LF (quotes doubled).
QString field(const QString& text);

// Writes the file (replacing it only when complete). Empty text on success, else the reason.
QString writeTrace(const QSqlDatabase& db, const QString& file);

} // namespace CsvExport
