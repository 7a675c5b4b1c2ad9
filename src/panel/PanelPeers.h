#pragma once

#include <QColor>
#include <QString>

struct AppContext;
class QWidget;

// The front panel's and status bar's calls into code of other folders, in one place. Each call
// into a window is skipped when that window is not loaded (its AppContext pointer is null).
namespace PanelPeers {

// The operation file: read it and apply it (the load step); false when there was none to apply.
bool loadOperation(AppContext& ctx);
void restoreSetting(AppContext& ctx);

// Digital display: the primary display's format text, the secondary display's format, value and
// colour.
QString primaryFormat(const AppContext& ctx);
void setPrimaryFormat(AppContext& ctx, const QString& format);
void setSecondaryFormat(AppContext& ctx, const QString& format);
void setSecondaryValue(AppContext& ctx, double value);
void setSecondaryColour(AppContext& ctx, const QColor& colour);
// The front panel's Value box changed: the primary display shows its number.
void showValue(AppContext& ctx, const QString& valueText);
// The primary display's decimals and unit from a magnitude.
void changeBase(AppContext& ctx, double magnitude);

// Analog meter and trend graph.
void viewsChangeBase(AppContext& ctx, double range);
void setViewsLimHigh(AppContext& ctx, const QString& analog, const QString& graph);
void setViewsLimLow(AppContext& ctx, const QString& analog, const QString& graph);
void setViewsRel(AppContext& ctx, const QString& text);
void setGraphValueAxisCaption(AppContext& ctx, const QString& caption);

// The report preview, modal over parent.
void showPrintPreview(AppContext& ctx, QWidget* parent);

} // namespace PanelPeers
