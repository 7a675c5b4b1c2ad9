#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <vector>

// One row of datatemp held in memory (a null text is written as NULL).
struct TraceRow {
    qint64 seqNo = 0;
    QString recTime;
    QString primary;
    QString second;
    QString reason;
    QString comment;
    qint64 timeTick = 0;
    qint64 diffLastTime = 0;
};

namespace TraceWriter {

// Replaces the working trace (datatemp) by these rows in one transaction: all of them or, on any
// failure, none (the old trace stays). Uses the engine's own interface when the connection offers
// it, several times faster than a Qt SQL statement per row.
bool replaceWorkingTrace(const QSqlDatabase& db, const std::vector<TraceRow>& rows,
                         QSqlError* error = nullptr);

} // namespace TraceWriter
