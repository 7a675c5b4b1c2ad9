#pragma once

#include "core/CommandConsole.h"

#include <QStringList>
#include <QWidget>

struct AppContext;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

// "Command Console": type a command, Enter sends it to the meter; each command and a query's
// reply appear below with the time. Up and Down bring back earlier commands. During a run a
// command waits for the tick in progress to end.
class frmCommandConsole : public QWidget {
    Q_OBJECT

public:
    explicit frmCommandConsole(AppContext& ctx, QWidget* parent = nullptr);

    QLineEdit* txtCommand = nullptr;
    QPlainTextEdit* txtReplies = nullptr;

    // Enter in txtCommand: the command goes now, or as soon as the tick in progress is over.
    void txtCommand_Enter();
    // Commands typed whose answer has not come yet (the first may be at the meter).
    const QStringList& waiting() const { return waiting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendWaiting();

    CommandConsole console_;
    QStringList waiting_; // typed, not answered yet; the first one may be at the meter
    bool inFlight_ = false;
    QTimer* retry_ = nullptr;
};
