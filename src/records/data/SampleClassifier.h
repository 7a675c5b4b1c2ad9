#pragma once

#include <QString>

#include <optional>

// The match conditions when a sample arrives. The limits are those last accepted (sent to the
// meter, drawn on the graph), never a text still being typed or one that was refused.
struct SampleConditions {
    std::optional<double> limMax; // none = no upper limit
    std::optional<double> limMin; // none = no lower limit
    QString math;                 // "", "HOLD", "AutoHold", "MAX" or "MIN"
};

// Decides which readings of a run are stored and with which reason code:
//   '0' interval sample, '1' over the upper limit, '2' below the lower limit,
//   '3' level condition, '4' percent condition.
// It owns the counters of the sample table (interval position, auto-hold count, hold value).
class SampleClassifier {
public:
    static constexpr double clearedHoldValue = 99999999.0;

    struct Verdict {
        std::optional<char> code; // no value: not stored
        bool dropped = false;     // hold value 0 with a lower reading: no counter moved
    };

    // Classifies reading R and advances the interval counter (except for a dropped sample).
    // intervalText is the sampling interval box; a number below 1 counts as 1.
    Verdict classify(double R, const SampleConditions& conditions, const QString& intervalText);

    // A sample with this reading was stored: it becomes the hold value.
    void stored(double R);

    // The state after clearing the table.
    void reset();

    // The interval N that intervalText stands for (at least 1).
    static int interval(const QString& intervalText);

    int iIntervalCount = 0;                  // 0: the next sample is an interval sample
    int iHoldCount = 0;                      // auto-hold samples since the last stored one
    double ReadValueHold = clearedHoldValue; // reading of the last stored sample
};

// The condition text of a reason code: as a new row shows it, and as a full relisting shows it.
QString conditionTextNew(char code);
QString conditionTextListed(char code);
