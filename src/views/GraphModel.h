#pragma once

#include "views/StepLine.h"
#include "views/TracePyramid.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The data of one trend trace, kept apart from the window so that it can be tested alone:
// the samples as drawn, the limit lines, the counts and the running statistics.
class GraphModel {
public:
    // One live sample. Each limit is nullopt when its box holds no number (no entry, the array
    // keeps 0); the match test reads the limits' numbers (0 when empty or not numeric).
    struct Sample {
        double value = 0.0;
        std::optional<double> high;
        std::optional<double> low;
        std::optional<double> rel;
        double matchLow = 0.0;
        double matchHigh = 0.0;
    };
    // What adding a sample changed, so the window updates only what it must.
    struct Added {
        bool newMax = false;
        bool newMin = false;
        bool newMagnitude = false;
    };

    // Empties the trace and its largest magnitude; ValueHalfSpan is kept.
    void clear();
    // Appends a live sample at index SampleCount.
    Added add(const Sample& s);

    // Rebuild: rows are stored at 0, 1, 2, … with the same limits for every row, and drawn from
    // endRebuild() on, where the trace gets `entries` entries at least (the missing ones 0).
    // MaxMagnitude only grows.
    void beginRebuild(std::int64_t entries, std::optional<double> high, std::optional<double> low,
                      std::optional<double> rel, double matchLow, double matchHigh);
    Added addRebuilt(double value);
    void endRebuild();

    // The samples as plotted: an overload is not-a-number.
    const std::vector<double>& Values() const { return trace_.values(); }
    const TracePyramid& trace() const { return trace_; }
    // The limit lines, one entry per sample (expanded: for tests and small traces) or as runs.
    std::vector<double> HighLimits() const { return high_.expanded(); }
    std::vector<double> LowLimits() const { return low_.expanded(); }
    std::vector<double> RelValues() const { return rel_.expanded(); }
    const StepLine& highLine() const { return high_; }
    const StepLine& lowLine() const { return low_; }
    const StepLine& relLine() const { return rel_; }

    std::int32_t SampleCount() const { return sampleCount_; }
    std::int32_t MatchCount() const { return matchCount_; }
    double MaxValue() const { return maxValue_; }
    std::int32_t MaxIndex() const { return maxIndex_; }
    double MinValue() const { return minValue_; }
    std::int32_t MinIndex() const { return minIndex_; }
    double MaxMagnitude() const { return maxMagnitude_; }
    double ValueHalfSpan() const { return valueHalfSpan_; }
    void setValueHalfSpan(double x) { valueHalfSpan_ = x; }
    std::int16_t ZoomWholeRun() const { return zoomWholeRun_; }
    void setZoomWholeRun(std::int16_t z) { zoomWholeRun_ = z; }

    // What the trace holds for a value: not-a-number for an overload, so the graph leaves a gap
    // there instead of a point at 9.9E+37.
    static double plotted(double value);

    // Readings that wait to be stored, oldest first: plotted after the trace, apart, and part of
    // no count or statistic until they are stored (the trace is then read again). clear() keeps
    // them: a rebuild of the stored trace does not make them stored.
    void addWaiting(double value) { waiting_.push_back(plotted(value)); }
    // The `count` oldest are gone (stored, dropped, settled); all at count < 0.
    void dropWaiting(std::int64_t count);
    const std::deque<double>& Waiting() const { return waiting_; }

    // Mean and standard deviation (n − 1) of the samples (overloads left out), by Welford's running method.
    // nullopt with no sample (mean) or fewer than two (deviation).
    std::optional<double> mean() const;
    std::optional<double> standardDeviation() const;

private:
    Added account(double value, double matchLow, double matchHigh);

    TracePyramid trace_;
    StepLine high_;
    StepLine low_;
    StepLine rel_;
    std::int32_t sampleCount_ = 0;
    std::int32_t matchCount_ = 0;
    double maxValue_ = -1000000000.0;
    std::int32_t maxIndex_ = -1;
    double minValue_ = 1000000000.0;
    std::int32_t minIndex_ = -1;
    double maxMagnitude_ = 0.0;
    double valueHalfSpan_ = 0.5;
    std::int16_t zoomWholeRun_ = 0;

    // Welford's running mean and sum of squared deviations.
    double mean_ = 0.0;
    double m2_ = 0.0;
    std::int32_t valueCount_ = 0; // samples that are values, not overloads

    std::deque<double> waiting_;

    // Rebuild state: the rows read so far and the flat limits of every rebuilt row.
    std::vector<double> rebuilt_;
    std::size_t rebuildEntries_ = 0;
    std::optional<double> rebuildHigh_, rebuildLow_, rebuildRel_;
    double rebuildMatchLow_ = 0.0, rebuildMatchHigh_ = 0.0;
};
