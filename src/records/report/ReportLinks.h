#pragma once

#include "records/report/FormPreview.h"

#include <memory>

struct AppContext;

// What the report asks of the other windows: the texts, views and table the preview shows. The
// default implementation (app/wiring) reads them through the AppContext pointers; a window that
// is not loaded leaves PreviewSources' defaults.
class ReportLinks {
public:
    virtual ~ReportLinks() = default;
    virtual PreviewSources previewSources() const = 0;
};

std::unique_ptr<ReportLinks> makeReportLinks(AppContext& ctx);
