#pragma once

#include <QGroupBox>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

struct AppContext;
class RecordsLinks;
class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class TraceStore;
struct RecordJobResult;
struct TraceRecordHeader;
struct RecordsConfig;

// The "Trace Record" frame of the front panel (Frame1): save the trace as a numbered record, list
// and load records, abandon the trace, choose the shown views and the sampling style, export the
// trace as CSV. The front panel embeds it and gives it the place of the record list (setListHost).
// Questions and messages go through ctx.messageBoxes, the export file through ctx.fileDialogs.
class TraceRecordFrame : public QGroupBox {
    Q_OBJECT

public:
    TraceRecordFrame(AppContext& ctx, std::unique_ptr<RecordsLinks> links, QWidget* parent = nullptr);
    ~TraceRecordFrame() override;

    QPushButton* cmdSaveRecord = nullptr;          // "Save"
    QPushButton* cmdLoadRecord = nullptr;          // "Load"
    QPushButton* cmdClear = nullptr;               // "Clear"
    QPushButton* cmdExport = nullptr;              // "Export": the trace as a CSV file
    std::array<QCheckBox*, 2> chkShowStyle{};      // "Graph", "Data" (both on at start)
    std::array<QRadioButton*, 2> optSampleStyle{}; // "Continuous" (chosen at start), "Trigger"
    // The record list: hidden until Load; Escape or a click outside closes it without choosing.
    QListWidget* List1 = nullptr;

    // Puts the record list on host (the front panel) at rect (pixels in host), in front of the
    // other controls when shown. Without a host it covers the frame's parent.
    void setListHost(QWidget* host, const QRect& rect);

    // "0" when "Continuous" is chosen, else "1".
    QString recStyle() const;

    // ---- the keys, options and list item ----
    void cmdSaveRecord_Click();
    void cmdLoadRecord_Click();
    void List1_Click(QListWidgetItem* item);
    void cmdClear_Click();
    void chkShowStyle_Click(int index);
    void optSampleStyle_Click(int index);
    void cmdExport_Click();

    // Places and shows the trend graph and the sample table as the two view boxes say (what a
    // click of either box does); the shell can call it once the windows are loaded.
    void placeViews();

    // An item of the record list: number (6), start time (14), a blank, memo (25).
    static QString listItemText(const QString& recNo, const QString& startTime, const QString& memo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Saves (or updates record `existing`) as a record job, the header complete.
    void startSave(TraceRecordHeader header, const RecordsConfig& config, const QString& place, bool update,
                   qint64 existing);
    // Loads record n into the working trace as a record job (asked already whether to drop it).
    void loadRecord(qint64 n);
    void startLoad(qint64 n); // once the storing side has done what was asked before
    void hideList();
    void showLoadedRecord(const RecordJobResult& result, const QString& place);
    void showRecordList(const std::vector<TraceRecordHeader>& records);
    // While a record job runs, the keys that would race it are disabled.
    void showJobRunning(bool running);
    // Shows the list at its place on host, widened to hold its items whole.
    void placeListOver(QWidget* host);
    // The sample table's store when the table is loaded (it knows whether an old trace still
    // waits to be cleared), else one of this frame's own.
    TraceStore& store();

    AppContext& ctx_;
    std::unique_ptr<RecordsLinks> links_;
    std::unique_ptr<TraceStore> ownStore_;
    QWidget* listHost_ = nullptr;
    QRect listRect_;
    bool identityPending_ = false; // a Save waits for the meter's identity
};
