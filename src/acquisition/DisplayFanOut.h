#pragma once

#include <QString>

struct AppContext;

// The front panel's reactions that reach the digital display: ChangeBase and the hidden Value
// box. Plain functions on AppContext so the front panel and the sampling run share one rule.
namespace DisplayFanOut {

// The primary display's new format text for a magnitude (the new peak of the readings) and the
// driver's primary unit. For "V", "", "mA", "kohm" and "nF" the decimals follow the magnitude
// (> 500: 1, > 50: 2, > 5: 3, else 4, each pattern ending in one blank); for any other unit the
// current pattern stays. The unit is written once as a literal; "kohm" is shown as "kΩ".
QString changeBaseFormat(const QString& currentFormat, double magnitude, const QString& unitPrimary);

// Writes changeBaseFormat() into ctx.digitalMeter->DigVM (skipped when that window is not loaded),
// using the meter's primary unit.
void ChangeBase(AppContext& ctx, double magnitude);

// The front panel's Value box changed: DigVM shows the numeric value of the text (its leading
// numeric part, 0 if none).
void ShowValue(AppContext& ctx, const QString& valueText);

} // namespace DisplayFanOut
