#pragma once

#include "records/report/FormPreview.h"

#include <memory>

// What the report asks of the other windows: the texts, views and table the preview shows, handed
// to the preview when it is made. The program's (app/wiring) read them through the AppContext
// pointers; a window that is not loaded leaves PreviewSources' defaults.
class ReportLinks {
public:
    virtual ~ReportLinks() = default;
    virtual PreviewSources previewSources() const = 0;
};
