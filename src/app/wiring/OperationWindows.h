#pragma once

#include <QString>

#include <optional>

struct AppContext;
class QWidget;
class TraceStore;

// What the operation routines read from and do to the windows: the front panel's ranges, the
// status bar's function and link, the sample table and its trace. Reads the AppContext pointers
// at each call; a window that is not loaded is skipped (or answers nullopt / nullptr).
class OperationWindows {
public:
    explicit OperationWindows(AppContext& ctx)
        : ctx_(ctx)
    {
    }

    struct Ranges {
        double volt = 0.0;
        double curr = 0.0;
        double ohm = 0.0;
        double cap = 0.0;
    };
    std::optional<Ranges> panelRanges() const;
    // Sets the front panel's ranges and selects their options.
    void setPanelRanges(const Ranges& ranges);

    bool hasStatusBar() const;
    std::optional<QString> statusFunction() const;
    void showStatusLink(bool live, const QString& function);

    // The sample table (the parent of the routines' boxes and record jobs), nullptr when not
    // loaded; its store of the working trace likewise.
    QWidget* sampleTable() const;
    TraceStore* traceStore() const;
    bool traceSettled() const;
    void markTraceSettled();
    void setSampleInterval(const QString& interval);
    void clearTable();
    void continueTrace();
    // The table, the trend graph and the analog meter forget the trace.
    void clearTrace();
    // A kept trace becomes the current one: no record number, its span and units in the table's
    // boxes, listed, and drawn again.
    void showKeptTrace(const QString& start, const QString& end, const QString& primaryUnit,
                       const QString& secondUnit);

private:
    AppContext& ctx_;
};
