#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <string_view>

// One row of datatemp as read: texts are UTF-8 views valid only during the visit (a null column
// reads as empty text, a null number as 0).
struct TraceRowView {
    qint64 seqNo = 0;
    std::string_view recTime;
    std::string_view primary;
    std::string_view second;
    std::string_view reason;
    std::string_view comment;
    qint64 timeTick = 0;
    qint64 diffLastTime = 0;
};

namespace TraceReader {

enum class Path { Fastest, QtSql };

// Visits the rows of datatemp in SeqNo order: all of them (reason empty; statement SelectTempAll)
// or those of one reason code (SelectTempByReason). The statement is finished before returning.
// Uses the engine's own interface when the connection offers it (several times faster for a
// million rows), else Qt SQL.
bool visit(const QSqlDatabase& db, const QString& reason,
           const std::function<void(const TraceRowView&)>& visitor, QSqlError* error = nullptr,
           Path path = Path::Fastest);

// Visits the SeqNo of every row of datatemp in order, all (reason empty) or those of one reason
// code, up to and including maxSeqNo. Reads the reason index, not the rows.
bool visitSeqNos(const QSqlDatabase& db, const QString& reason, qint64 maxSeqNo,
                 const std::function<void(qint64)>& visitor, QSqlError* error = nullptr);

// Visits the primary reading (PVal, UTF-8) of every row of datatemp in SeqNo order.
bool visitPrimaries(const QSqlDatabase& db, const std::function<void(std::string_view)>& visitor,
                    QSqlError* error = nullptr);

} // namespace TraceReader
