#pragma once

// The print preview's own copy of the trace, rebuilt from datatemp, and the statistics captions
// it gives Label1(1) to Label1(6). No widget: the preview plots what this holds.

#include "records/report/ReportPage.h"

#include <QList>
#include <QString>

#include <functional>
#include <string_view>

class QSqlDatabase;
class TraceStore;

namespace Report {

// The trend graph's limit and reference boxes, read when the trace is rebuilt.
struct TraceLimits {
    QString limHigh;
    QString limLow;
    QString txtRel;
};

class PreviewTrace {
public:
    QList<double> Values;
    QList<double> HighLimits;
    QList<double> LowLimits;
    QList<double> RelValues;
    // The sample each of Values stands at; empty: Values[i] is sample i. Set by thin().
    QList<double> Keys;
    int SampleCount = 0;
    int MatchCount = 0;
    double MaxValue = -1000000000.0;
    double MinValue = 1000000000.0;
    bool hasHigh = false; // the box held a number: its line is drawn
    bool hasLow = false;
    bool hasRel = false;

    void ClearGraph();
    // Rebuilds from datatemp (max seqno, then every row in order) and writes the statistics
    // captions. Empty text on success, else the database's reason (the trace is then cleared).
    QString ReDraw(const TraceStore& store, const TraceLimits& limits,
                   std::array<QString, labelCount>& captions);

    // ReDraw in steps, for a reader on another connection: begin with max(seqno), add each stored
    // primary reading in SeqNo order, then finish. goOn(done, total), asked once a chunk, stops
    // the reading when it returns false (the read then gives false with no error).
    bool read(const QSqlDatabase& db, const TraceLimits& limits, QString* why,
              const std::function<bool(qint64, qint64)>& goOn = {});
    // Writes the statistics captions of what was read.
    void captionsInto(std::array<QString, labelCount>& captions) const;
    // Keeps, of each run of samples narrower than the picture can show apart, its first, lowest,
    // highest and last value and its first gap, at their own keys: the curve looks the same
    // within the time range [lower, upper] at up to `columns` points across, and a long trace is
    // plotted from a few thousand points instead of every sample. Outside the range only the
    // samples next to its edges are kept.
    void thin(double lower, double upper, int columns);

private:
    void begin(qint64 maxSeqNo, const TraceLimits& limits);
    void add(std::string_view primary);
    // The limit and reference lines at each of Values' keys: flat, 0 past the last sample.
    void fillLines();
    double high_ = 0;
    double low_ = 0;
    double rel_ = 0;
};

} // namespace Report
