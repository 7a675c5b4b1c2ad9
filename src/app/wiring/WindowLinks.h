#pragma once

#include <memory>

struct AppContext;
class PanelLinks;
class RecordsLinks;
class ReportLinks;
class ViewLinks;

// The program's links of each window folder, through the AppContext pointers (a window that is not
// loaded is skipped). mdiMain makes them and hands them to the windows it loads; a window never
// makes its own, so that its folder links without the program.
std::unique_ptr<PanelLinks> makePanelLinks(AppContext& ctx);
std::unique_ptr<RecordsLinks> makeRecordsLinks(AppContext& ctx);
std::unique_ptr<ReportLinks> makeReportLinks(AppContext& ctx);
std::unique_ptr<ViewLinks> makeViewLinks(AppContext& ctx);
