#pragma once

// The print preview's own copy of the trace, rebuilt from datatemp, and the statistics captions
// it gives Label1(1) to Label1(6). No widget: the preview plots what this holds.

#include "records/report/ReportPage.h"

#include <QList>
#include <QString>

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
};

} // namespace Report
