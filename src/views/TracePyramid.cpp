/*
 * Keeps a trace at full detail and, above it, levels of minimum and maximum per bucket, so that a
 * wide view costs a bounded scan without losing spikes. A bulk load builds each level from the one
 * below; a live sample instead updates its bucket in every level directly. A query returns raw
 * samples while they fit the point budget, otherwise the extremes from the finest level that fits.
 */
#include "views/TracePyramid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Buckets hold 16, 256, 4096 and 65536 samples.
constexpr std::size_t factor = 16;
constexpr int levelCount = 4;
} // namespace

void TracePyramid::clear()
{
    raw_.clear();
    levels_.clear();
}

void TracePyramid::assign(std::vector<double> values)
{
    raw_ = std::move(values);
    buildLevels();
}

void TracePyramid::buildLevels()
{
    levels_.assign(levelCount, {});
    const std::vector<double>* lowerMin = &raw_;
    const std::vector<double>* lowerMax = &raw_;
    std::size_t bucket = 1;
    for (Level& level : levels_) {
        bucket *= factor;
        level.bucket = bucket;
        const std::size_t n = lowerMin->size();
        // Rounds up, so 17 samples give two buckets, the last holding one.
        const std::size_t buckets = (n + factor - 1) / factor;
        level.min.resize(buckets);
        level.max.resize(buckets);
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t from = b * factor;
            const std::size_t to = std::min(n, from + factor);
            double lo = (*lowerMin)[from];
            double hi = (*lowerMax)[from];
            for (std::size_t i = from + 1; i < to; ++i) {
                // fmin/fmax pass over not-a-number (an overload's gap): a bucket is a gap only
                // when all of it is.
                lo = std::fmin(lo, (*lowerMin)[i]);
                hi = std::fmax(hi, (*lowerMax)[i]);
            }
            level.min[b] = lo;
            level.max[b] = hi;
        }
        lowerMin = &level.min;
        lowerMax = &level.max;
    }
}

void TracePyramid::append(double value)
{
    if (levels_.empty()) {
        levels_.assign(levelCount, {});
        std::size_t bucket = 1;
        for (Level& level : levels_)
            level.bucket = bucket *= factor;
    }
    raw_.push_back(value);
    const std::size_t index = raw_.size() - 1;
    for (Level& level : levels_) {
        const std::size_t b = index / level.bucket;
        // Samples arrive singly, so b is at most one past the last bucket.
        if (b == level.min.size()) {
            level.min.push_back(value);
            level.max.push_back(value);
        } else {
            level.min[b] = std::fmin(level.min[b], value);
            level.max[b] = std::fmax(level.max[b], value);
        }
    }
}

void TracePyramid::visible(double lower, double upper, std::size_t maxPoints, std::vector<Point>& out) const
{
    out.clear();
    const std::size_t n = raw_.size();
    // The negated comparison also turns away not-a-number bounds.
    if (n == 0 || !(upper >= lower) || upper < -1.0 || lower > double(n))
        return;
    // One extra sample on each side lets a line run on past the edges: 10.4 to 20.2 reads 9 to 22.
    const double lo = std::max(0.0, std::floor(lower) - 1.0);
    const double hi = std::min(double(n - 1), std::ceil(upper) + 1.0);
    if (lo > hi)
        return;
    const auto first = std::size_t(lo);
    const auto last = std::size_t(hi);
    const std::size_t count = last - first + 1;
    maxPoints = std::max<std::size_t>(maxPoints, 4);

    if (count <= maxPoints || levels_.empty()) {
        out.reserve(count);
        for (std::size_t i = first; i <= last; ++i)
            out.push_back({double(i), raw_[i]});
        return;
    }
    // The coarsest level is the fallback, even if it exceeds maxPoints.
    const Level* level = &levels_.back();
    for (const Level& l : levels_) {
        // Two points per bucket, with 2 spare for partly covered ends: 10000 samples at 1000
        // points need 1254 from buckets of 16, so 256 is taken (82).
        if (2 * (count / l.bucket + 2) <= maxPoints) {
            level = &l;
            break;
        }
    }
    const std::size_t firstBucket = first / level->bucket;
    const std::size_t lastBucket = last / level->bucket;
    out.reserve(2 * (lastBucket - firstBucket + 1));
    for (std::size_t b = firstBucket; b <= lastBucket; ++b) {
        const std::size_t from = b * level->bucket;
        // A part-filled last bucket is centred on the samples it holds.
        const std::size_t to = std::min(n - 1, from + level->bucket - 1);
        const double key = (double(from) + double(to)) / 2.0;
        out.push_back({key, level->min[b]});
        out.push_back({key, level->max[b]});
    }
}
