#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A per-sample array that mostly holds one value for long stretches (a limit line): kept as runs
// of equal values, so ten million samples under one limit cost one run instead of 80 MB.
class StepLine {
public:
    struct Run {
        std::size_t start;
        double value;
    };

    void clear()
    {
        runs_.clear();
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    // Every entry `value`.
    void assign(std::size_t size, double value)
    {
        clear();
        resize(size, value);
    }
    // Grows with `value` entries, or cuts the end off.
    void resize(std::size_t size, double value = 0.0)
    {
        if (size <= size_) {
            while (!runs_.empty() && runs_.back().start >= size)
                runs_.pop_back();
        } else if (runs_.empty() || runs_.back().value != value) {
            runs_.push_back({size_, value});
        }
        size_ = size;
    }
    double at(std::size_t i) const
    {
        std::size_t lo = 0, hi = runs_.size();
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            (runs_[mid].start <= i ? lo : hi) = mid;
        }
        return runs_.empty() ? 0.0 : runs_[lo].value;
    }
    // Entry i (below size()) becomes value.
    void set(std::size_t i, double value);
    const std::vector<Run>& runs() const { return runs_; }
    std::vector<double> expanded() const
    {
        std::vector<double> out;
        out.reserve(size_);
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            const std::size_t end = r + 1 < runs_.size() ? runs_[r + 1].start : size_;
            out.insert(out.end(), end - runs_[r].start, runs_[r].value);
        }
        return out;
    }

private:
    std::vector<Run> runs_;
    std::size_t size_ = 0;
};

inline void StepLine::set(std::size_t i, double value)
{
    if (i >= size_ || at(i) == value)
        return;
    // The run holding i.
    std::size_t r = 0;
    {
        std::size_t lo = 0, hi = runs_.size();
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            (runs_[mid].start <= i ? lo : hi) = mid;
        }
        r = lo;
    }
    const std::size_t end = r + 1 < runs_.size() ? runs_[r + 1].start : size_;
    // Entries set in order (a rebuild): the run before grows by one.
    if (runs_[r].start == i && r > 0 && runs_[r - 1].value == value) {
        if (i + 1 < end) {
            runs_[r].start = i + 1;
        } else {
            runs_.erase(runs_.begin() + std::ptrdiff_t(r));
            if (r < runs_.size() && runs_[r].value == runs_[r - 1].value)
                runs_.erase(runs_.begin() + std::ptrdiff_t(r));
        }
        return;
    }
    const double old = runs_[r].value;
    // Split into [start, i) old, [i] value, [i + 1, end) old, then merge equal neighbours.
    std::vector<Run> replacement;
    if (runs_[r].start < i)
        replacement.push_back({runs_[r].start, old});
    replacement.push_back({i, value});
    if (i + 1 < end)
        replacement.push_back({i + 1, old});
    runs_.erase(runs_.begin() + std::ptrdiff_t(r));
    runs_.insert(runs_.begin() + std::ptrdiff_t(r), replacement.begin(), replacement.end());
    std::vector<Run> merged;
    merged.reserve(runs_.size());
    // Only the runs around r can have become equal to a neighbour.
    const std::size_t from = r > 0 ? r - 1 : 0;
    const std::size_t to = std::min(runs_.size(), r + replacement.size() + 1);
    merged.assign(runs_.begin(), runs_.begin() + std::ptrdiff_t(from));
    for (std::size_t k = from; k < to; ++k)
        if (merged.empty() || merged.back().value != runs_[k].value)
            merged.push_back(runs_[k]);
    merged.insert(merged.end(), runs_.begin() + std::ptrdiff_t(to), runs_.end());
    runs_.swap(merged);
}
