#pragma once

#include "views/ViewLinks.h"

#include <QMap>
#include <QStringList>

// Stands in for the status bar, the front panel and the sample table; records what the views
// told them.
struct FakeLinksState {
    QString unit, range, limMax, limMin, rel;
    bool continuous = true;
    int graphClosedCalls = 0;
    QStringList echoed;
    QList<int> selectedRows;
    QMap<int, QString> dates;         // row → record time
    QMap<int, QString> valuesPrimary; // row → reading text
};

class FakeLinks final : public ViewLinks {
public:
    explicit FakeLinks(FakeLinksState& s)
        : s_(s)
    {
    }
    QString statusUnit() const override { return s_.unit; }
    QString statusRange() const override { return s_.range; }
    QString statusLimMax() const override { return s_.limMax; }
    QString statusLimMin() const override { return s_.limMin; }
    QString statusRel() const override { return s_.rel; }
    bool continuousSampling() const override { return s_.continuous; }
    void graphClosed() override { ++s_.graphClosedCalls; }
    void echoValue(const QString& text) override { s_.echoed << text; }
    void selectRow(int n) override { s_.selectedRows << n; }
    QString rowDate(int n) const override { return s_.dates.value(n); }
    QString rowValuePrimary(int n) const override { return s_.valuesPrimary.value(n); }

private:
    FakeLinksState& s_;
};
