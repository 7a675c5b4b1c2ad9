#pragma once

#include "core/TextSlot.h"

#include <QWidget>

#include <memory>

struct AppContext;
class MeterDial;
class ViewLinks;

// The analog meter "ANALOG METER": the primary reading as a needle on a dial of −S … +S dial
// units with a multiplier caption ("x100 V"), and pointers for the low limit, the high limit
// and the relative reference.
class frmANALOGMETER : public QWidget {
    Q_OBJECT

public:
    frmANALOGMETER(AppContext& ctx, std::unique_ptr<ViewLinks> links, QWidget* parent = nullptr);
    ~frmANALOGMETER() override;

    // Input slots; each reacts at once when its text changes.
    TextSlot Value;    // the reading (initially "0")
    TextSlot LimHigh;  // high limit, empty = none
    TextSlot LimLow;   // low limit, empty = none
    TextSlot txtRel;   // the relative reference changed (the pointer reads the status bar)
    TextSlot GridBase; // the multiplier "1000", "100", "10" or "1"
    TextSlot GridMax;  // the dial's half-span

    MeterDial* CWKnob1 = nullptr;

    // Chooses multiplier and span from the band table of the primary unit; lowers d to the top
    // of the meter's scale when it lies above.
    void ChangeBase(double& d);
    // Forgets the largest reading and puts the needle at 0.
    void ClearData();
    // No reading is current (the link is DEAD): the needle is drawn faint until the next Value.
    void showNoReading();

    int dialBase() const { return dialBase_; }
    double dialSpan() const { return dialSpan_; }
    double meterMagnitude() const { return meterMagnitude_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onValue();
    void onGridBase();
    void onGridMax();
    void onLimHigh();
    void onLimLow();
    void onRel();
    void refreshCaption();
    // The needle at the last reading and the limit and reference pointers at their values, in
    // dial units of the multiplier now in use.
    void showNeedle();
    void placePointers();
    double pointerFor(const QString& text, double parked) const;

    AppContext& ctx_;
    std::unique_ptr<ViewLinks> links_;
    int dialBase_ = 100;
    double dialSpan_ = 12.0;
    double meterMagnitude_ = 0.0;
    QString relText_; // the reference text pointer 4 was last placed from; empty parks it
};
