#include "views/GraphModel.h"

#include "common/Overload.h"

#include <cmath>
#include <limits>
#include <utility>

void GraphModel::clear()
{
    sampleCount_ = 0;
    matchCount_ = 0;
    zoomWholeRun_ = 0;
    // The scale follows the new trace: a cleared one's large readings no longer hold it wide.
    maxMagnitude_ = 0.0;
    trace_.clear();
    rebuilt_ = {};
    high_.clear();
    low_.clear();
    rel_.clear();
    maxIndex_ = -1;
    minIndex_ = -1;
    maxValue_ = -1000000000.0;
    minValue_ = 1000000000.0;
    mean_ = 0.0;
    m2_ = 0.0;
    valueCount_ = 0;
}

GraphModel::Added GraphModel::add(const Sample& s)
{
    const auto n = std::size_t(sampleCount_);
    trace_.append(plotted(s.value));
    for (auto* a : {&high_, &low_, &rel_})
        a->resize(n + 1);
    high_.set(n, s.high.value_or(0.0));
    low_.set(n, s.low.value_or(0.0));
    rel_.set(n, s.rel.value_or(0.0));
    return account(s.value, s.matchLow, s.matchHigh);
}

void GraphModel::beginRebuild(std::int64_t entries, std::optional<double> high, std::optional<double> low,
                              std::optional<double> rel, double matchLow, double matchHigh)
{
    const auto size = std::size_t(entries < 0 ? 0 : entries);
    trace_.clear();
    // Room to go on live after a rebuild (a record loaded, then a new run) without the first
    // tick copying every sample.
    rebuilt_.clear();
    rebuilt_.reserve(size + size / 8 + 64);
    rebuildEntries_ = size;
    for (auto* a : {&high_, &low_, &rel_})
        a->assign(size, 0.0);
    rebuildHigh_ = high;
    rebuildLow_ = low;
    rebuildRel_ = rel;
    rebuildMatchLow_ = matchLow;
    rebuildMatchHigh_ = matchHigh;
}

GraphModel::Added GraphModel::addRebuilt(double value)
{
    const auto n = std::size_t(sampleCount_);
    // More rows than the largest sequence number announced (duplicate or negative numbers in a
    // damaged table): the limit lines grow with them.
    if (n >= high_.size())
        for (auto* a : {&high_, &low_, &rel_})
            a->resize(n + 1, 0.0);
    rebuilt_.push_back(plotted(value));
    if (rebuildHigh_)
        high_.set(n, *rebuildHigh_);
    if (rebuildLow_)
        low_.set(n, *rebuildLow_);
    if (rebuildRel_)
        rel_.set(n, *rebuildRel_);
    return account(value, rebuildMatchLow_, rebuildMatchHigh_);
}

void GraphModel::endRebuild()
{
    if (rebuilt_.size() < rebuildEntries_)
        rebuilt_.resize(rebuildEntries_, 0.0);
    trace_.assign(std::exchange(rebuilt_, {}));
}

GraphModel::Added GraphModel::account(double value, double matchLow, double matchHigh)
{
    Added added;
    // An overload is a sample (it counts in the total) but no value: it moves no extreme, no
    // statistic and no scale, and is outside every match band.
    if (Overload::isOverload(value)) {
        ++sampleCount_;
        return added;
    }
    // Strict comparisons: the earliest sample holding an extreme keeps it.
    if (value > maxValue_) {
        maxValue_ = value;
        maxIndex_ = sampleCount_;
        added.newMax = true;
    }
    if (value < minValue_) {
        minValue_ = value;
        minIndex_ = sampleCount_;
        added.newMin = true;
    }
    if (std::fabs(value) > maxMagnitude_) {
        maxMagnitude_ = std::fabs(value);
        added.newMagnitude = true;
    }
    if (value > matchLow && value < matchHigh)
        ++matchCount_;
    ++sampleCount_;
    ++valueCount_;

    const double delta = value - mean_;
    mean_ += delta / valueCount_;
    m2_ += delta * (value - mean_);
    return added;
}

void GraphModel::dropWaiting(std::int64_t count)
{
    if (count < 0 || std::size_t(count) >= waiting_.size())
        waiting_.clear();
    else
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(count));
}

double GraphModel::plotted(double value)
{
    return Overload::isOverload(value) ? std::numeric_limits<double>::quiet_NaN() : value;
}

std::optional<double> GraphModel::mean() const
{
    if (valueCount_ < 1)
        return std::nullopt;
    return mean_;
}

std::optional<double> GraphModel::standardDeviation() const
{
    if (valueCount_ < 2)
        return std::nullopt;
    return std::sqrt(m2_ / (valueCount_ - 1));
}
