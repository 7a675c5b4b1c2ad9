#pragma once

#include <cstddef>
#include <vector>

// The value trace as the graph draws it: sample i at key i, plus minimum and maximum per bucket of
// 16, 256, 4096 and 65536 samples, so that a view of a million points hands the plot only about two
// points per pixel (with every spike kept) instead of all of them. The samples are kept here only:
// a run of weeks plots every reading, and a second copy would double what it grows by.
class TracePyramid {
public:
    struct Point {
        double key;
        double value;
    };

    void clear();
    // The trace becomes values (taken over, with its spare capacity), and its buckets are built.
    void assign(std::vector<double> values);
    void append(double value);
    const std::vector<double>& values() const { return raw_; }
    std::size_t size() const { return raw_.size(); }

    // The points to draw for the keys lower … upper (with one more on each side, so the line
    // runs on to the edges), at most about maxPoints of them: the samples themselves when few
    // enough, else the minimum and maximum of each bucket of the finest level that fits.
    void visible(double lower, double upper, std::size_t maxPoints, std::vector<Point>& out) const;

private:
    struct Level {
        std::size_t bucket;
        std::vector<double> min;
        std::vector<double> max;
    };
    void buildLevels();

    std::vector<double> raw_;
    std::vector<Level> levels_;
};
