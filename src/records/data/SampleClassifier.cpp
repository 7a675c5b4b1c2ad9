#include "records/data/SampleClassifier.h"

#include "common/Overload.h"
#include "common/TextRules.h"

#include <cmath>
#include <limits>

int SampleClassifier::interval(const QString& intervalText)
{
    const std::optional<std::int32_t> n = TextRules::roundHalfEven32(TextRules::numericValue(intervalText));
    // An editable box may hold 0, a negative number or a huge one: every sample is then an
    // interval sample (0 and below), or the counter simply never wraps inside a run.
    if (!n)
        return TextRules::numericValue(intervalText) > 0 ? std::numeric_limits<int>::max() : 1;
    return *n < 1 ? 1 : int(*n);
}

SampleClassifier::Verdict SampleClassifier::classify(double R, const SampleConditions& conditions,
                                                     const QString& intervalText)
{
    Verdict verdict;
    const double H = ReadValueHold;
    if (iIntervalCount == 0) {
        verdict.code = '0';
    } else if (conditions.limMax && (Overload::isOverload(R) || R > *conditions.limMax)) {
        // An overload, of either sign, is beyond the range and so over any upper limit.
        verdict.code = '1';
    } else if (conditions.limMin && R < *conditions.limMin) {
        verdict.code = '2';
    } else if (conditions.math == QLatin1String("HOLD")) {
        if (R < H) {
            if (H == 0.0) {
                verdict.dropped = true;
                return verdict;
            }
            if (1.0 - R / H > 0.1)
                verdict.code = '3';
        } else if (R - H > 0.008 * std::abs(H)) {
            // The percent base is the hold value: a rise of more than 0.8 % of it.
            verdict.code = '4';
        }
    } else if (conditions.math == QLatin1String("AutoHold")) {
        if (R != H) {
            ++iHoldCount;
            if (iHoldCount > 200)
                verdict.code = '3';
            else if (R - H > 0.08 * std::abs(H))
                verdict.code = '4';
        }
    }

    const int n = interval(intervalText);
    iIntervalCount = int((qint64(iIntervalCount) + 1) % n);
    return verdict;
}

void SampleClassifier::stored(double R)
{
    ReadValueHold = R;
    iHoldCount = 0;
}

void SampleClassifier::reset()
{
    ReadValueHold = clearedHoldValue;
    iHoldCount = 0;
    iIntervalCount = 0;
}

QString conditionTextNew(char code)
{
    switch (code) {
    case '0':
        return QStringLiteral("Time");
    case '1':
        return QStringLiteral("Over MAX");
    case '2':
        return QStringLiteral("Below MIN");
    case '3':
        return QStringLiteral("Match condition:Level");
    case '4':
        return QStringLiteral("Match condition:%");
    default:
        return {};
    }
}

QString conditionTextListed(char code)
{
    switch (code) {
    case '3':
    case '4':
        return QStringLiteral("Match condition");
    default:
        return conditionTextNew(code);
    }
}
