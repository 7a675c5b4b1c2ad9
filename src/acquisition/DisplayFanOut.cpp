/*
 * Chooses how many decimals the primary display shows and puts typed values on it. ChangeBase
 * takes the display's current format, passes it through changeBaseFormat with the peak and the
 * driver's unit, and writes the result back.
 */
#include "acquisition/DisplayFanOut.h"

#include "acquisition/DisplayFormat.h"
#include "acquisition/NumericDisplay.h"
#include "acquisition/frmDIGITALMETERMaster.h"
#include "common/TextRules.h"
#include "coreui/AppContext.h"

namespace DisplayFanOut {

QString changeBaseFormat(const QString& currentFormat, double magnitude, const QString& unitPrimary)
{
    const QString& u = unitPrimary;
    const bool scaled = u == QLatin1String("V") || u.isEmpty() || u == QLatin1String("mA") ||
                        u == QLatin1String("kohm") || u == QLatin1String("nF");
    QString pattern;
    if (scaled) {
        // The limits are strict: exactly 500 still gets two decimals, 500.1 gets one. A negative
        // magnitude falls through to four.
        if (magnitude > 500)
            pattern = QStringLiteral(".0 ");
        else if (magnitude > 50)
            pattern = QStringLiteral(".#0 ");
        else if (magnitude > 5)
            pattern = QStringLiteral(".##0 ");
        else
            pattern = QStringLiteral(".###0 ");
    } else {
        // The pattern part keeps its trailing blanks, so only the unit literal is replaced.
        pattern = DisplayFormat(currentFormat).patternPart();
    }
    const QString shown = u == QLatin1String("kohm") ? QStringLiteral("k\u03A9") : u;
    return DisplayFormat::compose(pattern, shown);
}

void ChangeBase(AppContext& ctx, double magnitude)
{
    if (!ctx.digitalMeter || !ctx.digitalMeter->DigVM)
        return;
    NumericDisplay* display = ctx.digitalMeter->DigVM;
    display->setFormat(changeBaseFormat(display->format(), magnitude, ctx.meterLink->shown().unitPrimary));
}

void ShowValue(AppContext& ctx, const QString& valueText)
{
    if (!ctx.digitalMeter || !ctx.digitalMeter->DigVM)
        return;
    // Goes through the double overload, so even a text with no number becomes a current reading of
    // 0.
    ctx.digitalMeter->DigVM->setValue(TextRules::numericValue(valueText));
}

} // namespace DisplayFanOut
