#pragma once

#include <QString>

#include <cstdint>

namespace TraceTime {

// n seconds as "h:m:s" without leading zeros ("0:1:40", "1:2:5"); from one day on with the day
// count in front ("1D 0:0:0", "1D 1:0:0"). n is not negative.
QString ElapsedTimeText(std::int32_t n);

// A duration or elapsed time in seconds, rounded to the whole second, as "HH:MM:SS"; from one day
// on with the whole days in front ("1D 02:03:04"); negative values get a leading "-".
QString durationText(double seconds);

// Time axis tick label: "h:m:ss", hours and minutes without leading zeros ("0:1:30"), with the
// days in front from one day on ("1D 0:0:00").
QString axisLabel(double seconds);

} // namespace TraceTime
