#pragma once

#include "records/data/RecordJobs.h"

#include <QString>

#include <functional>
#include <memory>

// What the two views read from and tell the other windows. The window is handed them when it is
// made: the program's (app/wiring) go through the AppContext pointers and skip a window that is
// not loaded; tests hand in their own.
class ViewLinks {
public:
    virtual ~ViewLinks() = default;

    // Status bar texts (empty when the status bar is not loaded).
    virtual QString statusUnit() const = 0;   // txtUnit
    virtual QString statusRange() const = 0;  // txtRange2
    virtual QString statusLimMax() const = 0; // txtLimMax
    virtual QString statusLimMin() const = 0; // txtLimMin
    virtual QString statusRel() const = 0;    // txtRel

    // Element 0 of the sampling-style options ("Continuous") is selected.
    virtual bool continuousSampling() const = 0;
    // The graph window is unloading: turn off the check box that shows it.
    virtual void graphClosed() = 0;

    // Cursor 1 echoes its value: the analog meter's Value, then the front panel's Value.
    virtual void echoValue(const QString& text) = 0;

    // The sample table: select row n, read its record time and its primary reading text
    // (empty when n is not a row).
    virtual void selectRow(int n) = 0;
    virtual QString rowDate(int n) const = 0;
    virtual QString rowValuePrimary(int n) const = 0;

    // Starts a record job (the graph's rebuild of a long trace) with the program's progress
    // dialog; false when none was started (no worker, or another job runs): the caller then does
    // the work itself.
    virtual bool startJob(const QString& label, RecordJob job,
                          std::function<void(const RecordJobResult&)> done)
    {
        Q_UNUSED(label);
        Q_UNUSED(job);
        Q_UNUSED(done);
        return false;
    }
};
