#pragma once

#include "records/data/RecordJobs.h"
#include "records/report/FormPreview.h"

#include <functional>
#include <memory>

class QWidget;

// What the report asks of the other windows: the texts, views and table the preview shows, handed
// to the preview when it is made. The program's (app/wiring) read them through the AppContext
// pointers; a window that is not loaded leaves PreviewSources' defaults.
class ReportLinks {
public:
    virtual ~ReportLinks() = default;
    virtual PreviewSources previewSources() const = 0;
    // Starts a record job with the program's progress dialog. False when there is no worker (the
    // caller then does the work itself); true when started, or refused with the user told.
    virtual bool startJob(QWidget* parent, const QString& label, RecordJob job,
                          std::function<void(const RecordJobResult&)> done) const
    {
        Q_UNUSED(parent);
        Q_UNUSED(label);
        Q_UNUSED(job);
        Q_UNUSED(done);
        return false;
    }
};
