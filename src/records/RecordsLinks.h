#pragma once

#include "records/data/SampleClassifier.h"
#include "records/data/SampleRecorder.h"
#include "records/data/SampleStoring.h"

#include <QString>

#include <memory>

class QWidget;

// What the sample table and the trace record frame ask of the other windows, handed to each when
// it is made. The program's (app/wiring) go through the AppContext pointers and skip a window
// that is not loaded.
class RecordsLinks {
public:
    virtual ~RecordsLinks() = default;

    // The status bar's limits and math mode, which the sample table classifies by.
    virtual SampleConditions conditions() const = 0;

    // The trend graph: draw the stored trace again; its interval caption back to one second.
    virtual void redrawGraph() = 0;
    virtual void showOneSecondInterval() = 0;
    // The trace is abandoned: the graph and the analog meter forget it.
    virtual void clearViews() = 0;
    // The trend graph's view widget, placed beside the sample table (nullptr when not loaded).
    virtual QWidget* graphView() const = 0;
    // The status bar's storing state: why samples are not being stored and how many wait, or
    // empty with a note (what waited, what was dropped) once they are stored again.
    virtual void showStoring(const QString& problem, const QString& note, qint64 waiting) = 0;
    // The trend graph's readings that wait to be stored: one more after the others (its primary
    // reading's stored text), or the `count` oldest of them gone (written, dropped by a full
    // queue, saved beside the database; all at count < 0).
    virtual void waitingPlotted(const QString& /*primary*/) {}
    virtual void waitingGone(qsizetype /*count*/) {}
    // What became of one reading at the store (stored, skipped, waiting): the bench's watchers
    // (MQTT, alarms) learn it here.
    virtual void readingOutcome(const SampleRecorder::Outcome&) {}
    // Where the sample table's readings are stored: on the thread that takes them (the meter
    // thread) when there is one; none, and the table stores them itself on its own thread.
    virtual std::unique_ptr<SampleStoringLink> storingLink() { return nullptr; }
};
