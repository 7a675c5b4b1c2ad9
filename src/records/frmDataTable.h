#pragma once

#include "acquisition/run/SamplingRun.h"
#include "core/TextSlot.h"
#include "records/data/SampleRecorder.h"
#include "records/data/SampleStoring.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

struct AppContext;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class RecordsLinks;
class SampleTableModel;

// The sample table "Data Table": decides which readings of a run are stored, stores them in
// datatemp and lists them in grdHelQuest; filter, comments, memo, start and end time.
class frmDataTable : public QWidget {
    Q_OBJECT

public:
    frmDataTable(AppContext& ctx, std::unique_ptr<RecordsLinks> links, QWidget* parent = nullptr);
    ~frmDataTable() override;

    // Design size in twips.
    static constexpr double designWidth = 10080;
    static constexpr double designHeight = 7275;
    // Column widths of the grid in twips.
    static constexpr std::array<double, 6> columnWidthTwips{1600, 1600, 1600, 1650, 1600, 2000};

    // ---- controls other windows read or write ----
    std::array<QLabel*, 4> labelData{};  // "Start Time:", "MEMO", "End Time:", "Match:"
    QLineEdit* txtDataDesc = nullptr;    // the memo
    QComboBox* CmbSample = nullptr;      // the filter
    QLineEdit* txtStartTime = nullptr;   // locked; a change sets dStartTime
    QLineEdit* txtEndTime = nullptr;     // locked
    QLineEdit* txtTimerSample = nullptr; // sampling interval in samples, "1" at design
    // Units of the trace: the meter's at clearing, then those of its first sample, or a load's.
    QLineEdit* txtPUnit = nullptr;
    QLineEdit* txtSUnit = nullptr;
    TextSlot txtRecno; // record number of a saved trace, else empty
    // The records store txtRecno's number belongs to, as messages name it; empty with no number.
    QString recnoStore;
    QTableView* grdHelQuest = nullptr;
    SampleTableModel* model = nullptr; // grdHelQuest's model (owned by this window)

    // The comment editor (hidden until a comment cell is clicked).
    QFrame* pnlDataComment = nullptr;
    QLabel* lblDataComment = nullptr;     // "Data Comment"
    QLineEdit* txtDataComment = nullptr;  // at most 50 characters
    QPushButton* cmdProcOK = nullptr;     // "Accept"
    QPushButton* cmdProcCancel = nullptr; // "Close"

    // ---- inputs of AppendData, set by the sampling run ----
    double ReadValue = 0.0;
    std::optional<double> ReadValueSecond; // none: the reading has no second number
    // When and in which units the run took it; unset, the clock now and the meter's shown units.
    std::optional<ReadingFacts> ReadFacts;

    // ---- state ----
    int iCurrentRow = 0;   // rows in the table; row number of the next sample
    int iSelectedRow = -1; // grid row (table row + 1) highlighted by RowSelected; -1 = none
    int iVisibleRows = 0;  // grid rows that fit the grid's height
    // The working trace in the program's database, as this window reads it (its listing, its
    // ends, the comments).
    TraceStore store;
    // Where its samples are stored, classified and timed: on the meter thread beside the run
    // when the program has one, else here. The window keeps a copy of its queue (waitingCount).
    SampleStoringLink& storing() { return *storing_; }
    // Samples waiting to be stored, as the storing side last told.
    qsizetype waitingCount() const { return queue_.waiting; }

    // The trace found in the database at start-up was dealt with (saved, abandoned or kept).
    bool startUpTraceSettled = false;

    // Where the match conditions come from; unset = the status bar, through RecordsLinks. Tests and
    // benchmarks without a status bar set it.
    std::function<SampleConditions()> conditionSource;

    // ---- public routines ----
    // Classifies ReadValue and, when it qualifies, stores it (durably) and lists it. Returns false
    // when the store did not take it: it then waits, listed and plotted as waiting, and is written
    // (and becomes an ordinary row) before any later sample, at the next reading or a retry on a
    // short back-off. When storing stops,
    // the user is told once (a message box and the status bar's "NOT STORED: N waiting"); when the
    // waiting samples are written the status bar says "stored again".
    bool AppendData();
    // The storing side stored (or kept waiting, or skipped) a reading of the run where it was
    // taken: lists and tells it as AppendData does after storing. False when it is not stored.
    bool takeRecorded(const Reading& reading, const SampleStoring::Recorded& recorded);
    // The match conditions changed (a limit accepted, the math mode): the storing side takes them.
    void conditionsChanged();
    // AppendData wrote waiting samples and drew the graph again from the store: the reading just
    // stored is on it already.
    bool graphRedrawn = false;
    // The waiting samples before the window goes or the trace is replaced: a last try of at most
    // lastTryMs (none at 0: the trace they belong to is going), then the rest goes to a CSV file
    // beside the database. Returns what the user is to be told (empty when nothing waited or all
    // was stored); the execution log says it too.
    QString settleWaiting(int lastTryMs = 3000);
    // What the table tells of a last try made where the storing side lives (the quit step runs
    // SampleStoring::settle on the meter thread before that ends).
    QString tellSettled(const SampleStoring::Ended& tried, int lastTryMs);
    // The working trace was written elsewhere (a record job loaded a record into it): the old
    // trace's clearing is no longer pending on either connection.
    void traceReplaced();
    // Runs then on this thread once everything asked of the storing side so far is done: work
    // that replaces the trace elsewhere (a load) waits for a clear asked before it.
    void whenStoringDone(std::function<void()> then);
    // Empties the table, datatemp and the trace's texts. False (and the user told) when datatemp
    // could not be emptied; the store then keeps the old rows out of the trace.
    bool ClearData();
    // Lists the trace in datatemp (a loaded record, a kept one) and makes the next sample follow
    // its last one: real time, the next SeqNo, TimeTick and DiffLastTime counting on. False when
    // the trace could not be read; the next AppendData then tries again before it stores.
    bool ContinueTrace();
    // Lists datatemp again under the filter chosen in CmbSample. A trace of
    // backgroundRelistSamples or more is listed as a record job (progress, Cancel); the table
    // shows the old listing, and every new sample, until it ends.
    void CmbSample_Click();
    static constexpr qint64 backgroundRelistSamples = 200000;
    // Highlights table row idx and scrolls to it; nothing when idx is not a row.
    void RowSelected(int idx);
    // Texts of table row idx; empty when idx < 0 or idx >= iCurrentRow.
    QString GetDate(int idx) const;
    QString GetValuePrimary(int idx) const;
    QString GetValueSecond(int idx) const;

    // Comment editing: a click on table row `row`, column `column` (5 opens the editor),
    // "Accept" (stores the comment on that sample only), "Close".
    void grdHelQuest_Click(int row, int column);
    void cmdProcOK_Click();
    void cmdProcCancel_Click();

    // The filter entries in list order.
    static const std::array<QString, 6>& filterEntries();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void SetGridHeader();
    void placeCommentPanel();
    void txtStartTime_Change();
    void reportStoring(const SampleRecorder::Outcome& outcome);
    void storedAgain();
    void listStored(const StoredSample& sample);
    void listWaiting(const StoredSample& sample);
    void followNewest();
    void writtenBack(const std::vector<StoredSample>& samples);
    void retryWaiting();
    void relistNow();
    // Starts the relisting as a record job; false when it is to run here.
    bool relistInBackground();
    // The listing was replaced: the row count and the next SeqNo follow it.
    void relisted(bool listed);
    void logLine(const QString& text);
    SampleConditions conditions() const;
    void follow(const SampleRecorder::Outcome& state);
    void retried(const SampleRecorder::Retry& retry);
    void ended(const SampleStoring::Ended& end);

    AppContext& ctx_;
    std::unique_ptr<RecordsLinks> links_;
    std::unique_ptr<SampleStoringLink> storing_;
    SampleRecorder::Outcome queue_; // the storing side's queue as last told
    // Clears and take-ups asked of the storing side and not answered yet: what it stored before
    // them belongs to the trace that went, and is not listed.
    int tracesEnding_ = 0;
    bool retrying_ = false; // a retry is asked and not answered yet
    int iCommentRow_ = -1;  // table row whose comment is being edited
    QString storeProblem_;  // why the store fails, while samples wait
    QTimer* retryTimer_ = nullptr;
    int backOffMs_ = 0;
    int listedFilter_ = 0;     // CmbSample's entry the table lists
    quint64 relistSerial_ = 0; // a relisting's number: a later one supersedes a job's result
};
