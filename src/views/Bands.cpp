/*
 * Chooses a scale step for a magnitude from one row of bands for each unit. Both graphAxis and
 * meterDial hand their rows to pick, the first getting a half span and the second a pair of texts.
 * Nothing is stored between calls, but meterDial may lower the caller's d.
 */
#include "views/Bands.h"

#include <initializer_list>

namespace Bands {

namespace {

// One band of a row: lower < d ≤ upper, the lower bound being the next band's upper bound or,
// for the last band, the row's lowest bound.
template <typename T> struct Band {
    double upper;
    T result;
};

// The first band holding d: d above `top` takes topResult; nullopt below the lowest band.
template <typename T>
std::optional<T> pick(double d, double top, const T& topResult, std::initializer_list<Band<T>> bands,
                      double lowest, bool lowestInclusive)
{
    // The bands must be listed from the highest upper bound down, as each takes its lower bound
    // from the next. With 500, 50, 5 and 0.5, a d of 50 fails the first band (50 is not above 50)
    // and falls in the second. NaN fails every comparison and gives nullopt.
    if (d > top)
        return topResult;
    const Band<T>* b = bands.begin();
    const int count = int(bands.size());
    for (int i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const double lower = last ? lowest : b[i + 1].upper;
        // Only the last band can include its lower bound: 0 nF is in a band, while -0.5 V is in
        // none.
        const bool aboveLower = last && lowestInclusive ? d >= lower : d > lower;
        if (d <= b[i].upper && aboveLower)
            return b[i].result;
    }
    return std::nullopt;
}

} // namespace

AxisChange graphAxis(QStringView unit, double d)
{
    // An empty unit is read as volts. The nF row ends at 5, so 0.3 nF gets a half span of 5 where
    // 0.3 V gets 0.5.
    std::optional<double> x;
    if (unit.isEmpty() || unit == u"V")
        x = pick<double>(d, 500, 1200, {{500, 500}, {50, 50}, {5, 5}, {0.5, 0.5}}, -0.5, false);
    else if (unit == u"mA")
        x = pick<double>(d, 2000, 20000, {{2000, 2000}, {500, 500}, {50, 50}, {5, 5}, {0.5, 0.5}}, -0.5,
                         false);
    else if (unit == u"kohm")
        x = pick<double>(d, 5000, 20000, {{5000, 5000}, {500, 500}, {50, 50}, {5, 5}, {0.5, 0.5}}, -0.5,
                         false);
    else if (unit == u"nF")
        x = pick<double>(d, 5000, 50000, {{5000, 5000}, {500, 500}, {50, 50}, {5, 5}}, 0, true);
    else if (unit == u"kHz")
        return {};
    else
        return {AxisChange::HalfSpanOnly, 50};
    if (!x)
        return {};
    return {AxisChange::SetRange, *x};
}

// Multiplier times span gives the top of the band: 10 × 50 is 500, 100 × 12 is 1200. So 1500 V is
// lowered to 1200 and gets "100" and "12". For a unit without a row d stays untouched.
std::optional<DialBand> meterDial(QStringView unit, double& d)
{
    using B = Band<DialBand>;
    auto dial = [](const char* base, const char* span) {
        return DialBand{QString::fromLatin1(base), QString::fromLatin1(span)};
    };
    std::optional<DialBand> band;
    if (unit.isEmpty() || unit == u"V") {
        if (d > 1200)
            d = 1200;
        band = pick<DialBand>(d, 500, dial("100", "12"),
                              {B{500, dial("10", "50")}, B{50, dial("1", "50")}, B{5, dial("1", "5")},
                               B{0.5, dial("1", "0.5")}},
                              -0.5, false);
    } else if (unit == u"mA" || unit == u"kohm") {
        if (d > 20000)
            d = 20000;
        // The two units differ only at the top: 3000 mA is above 2000 and gets 1000 × 20, while
        // 3000 kohm is within 5000 and gets 100 × 50.
        const bool mA = unit == u"mA";
        band = pick<DialBand>(d, mA ? 2000 : 5000, dial("1000", "20"),
                              {mA ? B{2000, dial("100", "20")} : B{5000, dial("100", "50")},
                               B{500, dial("10", "50")}, B{50, dial("1", "50")}, B{5, dial("1", "5")},
                               B{0.5, dial("1", "0.5")}},
                              -0.5, false);
    } else if (unit == u"nF") {
        if (d > 50000)
            d = 20000;
        band = pick<DialBand>(d, 5000, dial("1000", "50"),
                              {B{5000, dial("100", "50")}, B{500, dial("10", "50")}, B{50, dial("1", "50")},
                               B{5, dial("1", "5")}},
                              0, true);
    }
    return band;
}

} // namespace Bands
