#pragma once

#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "records/data/RecordJobs.h"
#include "support/CapturedBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

// The program in this process, started as main() starts it: the context for an application
// folder, the port table from its QTV-5170.ini, then the frame's start-up sequence. Message boxes
// are answered Yes (or OK) and noted; file dialogs return saveAs.
struct ProgramWindows {
    AppContext ctx;
    // The meter's thread and the windows' link onto it, as main() makes them; they go after the
    // windows.
    std::unique_ptr<MeterThread> meter;
    std::unique_ptr<ThreadMeterLink> link;
    std::unique_ptr<mdiMain> frame;
    CapturedBoxes boxes;                       // every question answered Yes
    QStringList& messages = boxes.titledTexts; // "title|text" of every box, in order
    QString saveAs;                            // what the next file dialog returns
    bool onMeterThread = true;                 // false: the driver stays on this thread
    bool ended = false;                        // the quit step asked to end the process

    // Empty text when start-up went through, else why it did not.
    QString start(const QString& folder)
    {
        ctx.appFolder = folder;
        ctx.io = IoConfig::load(ctx.iniFile());
        boxes.attach(ctx.messageBoxes);
        ctx.fileDialogs.choose = [this](QWidget*, FileDialogs::Mode, const QString&, const QString&,
                                        const QString&, const QString&) { return saveAs; };
        if (onMeterThread) {
            meter = std::make_unique<MeterThread>(ctx);
            link = std::make_unique<ThreadMeterLink>(*meter);
            ctx.meterThread = meter.get();
            ctx.meterLink = link.get();
        }
        frame = std::make_unique<mdiMain>(ctx);
        frame->endProcess = [this] { ended = true; };
        const QString why = frame->MDIForm_Load();
        if (why.isEmpty()) {
            frame->show();
            // The check of the trace left in the database is a record job (Start waits for it):
            // start-up is over once it has answered.
            if (ctx.recordJobs != nullptr &&
                !QTest::qWaitFor([this] { return !ctx.recordJobs->busy(); }, 30000))
                return QStringLiteral("the start-up check of the trace did not end");
            // The first activation presses the stored function's key; start-up is over once the
            // meter has answered it.
            if (!QTest::qWaitFor([this] { return !ctx.frontPanel || !ctx.frontPanel->bFirstActivate; },
                                 10000))
                return QStringLiteral("the front panel was never activated");
            settle();
        }
        return why;
    }

    // Waits until every request asked of the meter so far is carried out and its answer (and
    // what the run handed over meanwhile) has reached the windows, including the presses an
    // answer makes in turn.
    void settle()
    {
        for (int round = 0; meter && round < 4; ++round) {
            meter->waitIdle();
            QCoreApplication::sendPostedEvents(meter.get());
            QCoreApplication::sendPostedEvents();
        }
    }

    // Messages whose text contains part.
    qsizetype messagesWith(const QString& part) const
    {
        qsizetype n = 0;
        for (const QString& m : messages)
            n += m.contains(part) ? 1 : 0;
        return n;
    }
};
