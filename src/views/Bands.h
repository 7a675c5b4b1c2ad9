#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The scale band tables of the two views: which range a largest magnitude d calls for, by the
// unit of the primary display. Bands include their upper bound and exclude their lower bound.
namespace Bands {

// Trend graph value axis.
struct AxisChange {
    enum Kind {
        None,         // nothing changes ("kHz", or d below the lowest band)
        SetRange,     // axis −halfSpan … +halfSpan, ValueHalfSpan ← halfSpan
        HalfSpanOnly, // axis keeps its range, ValueHalfSpan ← halfSpan (other units, "dBm")
    };
    Kind kind = None;
    double halfSpan = 0.0;
};
AxisChange graphAxis(QStringView unit, double d);

// Analog meter: multiplier and span texts for GridBase and GridMax. d is first lowered to the
// meter's top when it lies above; nullopt when no band applies ("kHz", other units, d below the
// lowest band).
struct DialBand {
    QString base;
    QString span;
};
std::optional<DialBand> meterDial(QStringView unit, double& d);

} // namespace Bands
