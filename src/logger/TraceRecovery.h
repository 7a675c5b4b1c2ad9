#pragma once

#include <QSqlError>
#include <QString>

#include <optional>

class TraceStore;

// Keeps a working trace that is not a trace record yet as a new record, before a new trace
// replaces it: the samples are never thrown away unasked. A working trace that is the copy of a
// record (loaded, or saved at the end of a run) is left alone.
namespace TraceRecovery {

struct Result {
    bool ok = true;
    std::optional<qint64> keptAs; // the new record's number when a trace was kept
    qint64 samples = 0;
    QSqlError error;
};

Result keepUnsavedTrace(TraceStore& store, const QString& memo);

} // namespace TraceRecovery
