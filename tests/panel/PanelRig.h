#pragma once

#include "app/wiring/WindowLinks.h"
#include "coreui/AppContext.h"
#include "panel/PanelLinks.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "support/CapturedBoxes.h"
#include "support/ExecLog.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A front panel and a status bar on the in-process virtual meter, connected over "GPIB". Message
// boxes are answered at once and collected.
struct PanelRig {
    QTemporaryDir dir;
    AppContext ctx;
    CapturedBoxes boxes;
    QStringList& messages = boxes.texts;
    std::unique_ptr<frmState> state;
    std::unique_ptr<frmQTV5170> panel;
    qsizetype mark = 0;

    explicit PanelRig(bool withPanel = true)
    {
        ctx.appFolder = dir.path();
        ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
        boxes.otherwise = QMessageBox::Ok;
        boxes.attach(ctx.messageBoxes);
        state = std::make_unique<frmState>(ctx, makePanelLinks(ctx));
        ctx.state = state.get();
        if (withPanel) {
            panel = std::make_unique<frmQTV5170>(ctx, makePanelLinks(ctx));
            ctx.frontPanel = panel.get();
        }
        ctx.Meter.setConnectMethod(QStringLiteral("GPIB"));
        markLog();
    }
    ~PanelRig()
    {
        ctx.frontPanel = nullptr;
        ctx.state = nullptr;
        panel.reset();
        state.reset();
    }

    void markLog() { mark = ctx.Meter.ExecLog.size(); }

    // The commands sent since the last mark, in order.
    QStringList sent() const { return sentCommands(ctx.Meter.ExecLog.mid(mark)); }
};
