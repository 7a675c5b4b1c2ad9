#pragma once

#include "records/data/TraceStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <optional>

// A working trace left by an earlier session (a crash, a power cut, a quit without Save) is on
// disk in datatemp. These find it and keep it as a trace record, for the window's start-up
// question and for a logger without a window alike.
namespace TraceRecovery {

struct Unsaved {
    qint64 samples = 0;
    TraceEnd first;
    TraceEnd last;
    QString memo; // the memo a failed save was asked with (TraceStore::keepMemo); empty: none
};

// The working trace when it holds samples that no record holds; nullopt with no error set when
// it is empty or a copy of a saved record (a loaded one nobody changed).
std::optional<Unsaved> find(const TraceStore& store, QSqlError* error = nullptr);

// "An unsaved trace of N samples (from … to …) was found. Save it as a trace record?"
QString question(const Unsaved& trace);

// The memo of a recovered record: that it was recovered, and when.
QString memo(const QDateTime& when);

// The record header a recovered trace is saved under: its span, the units of its first sample,
// the memo kept with it, else memo(when).
TraceRecordHeader header(const Unsaved& trace, const QDateTime& when);

// Saves the working trace as a new record (header(trace, when)) and then empties the working
// table. Returns the record, or nullopt when the save failed (nothing changed, *error says why).
// *cleared (when given) tells whether the table could be emptied afterwards; when not, the store
// keeps the old rows out of the trace until a later clearing succeeds.
// steps (when given) hears the save's progress.
std::optional<TraceRecordHeader> keep(TraceStore& store, const Unsaved& trace, const QDateTime& when,
                                      bool* cleared = nullptr, QSqlError* error = nullptr,
                                      const CopySteps* steps = nullptr);

} // namespace TraceRecovery
