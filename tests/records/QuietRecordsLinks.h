#pragma once

#include "records/RecordsLinks.h"

// The records windows on their own: no status bar, no views, no watchers. The conditions come
// from the table's conditionSource in these tests.
class QuietRecordsLinks : public RecordsLinks {
public:
    SampleConditions conditions() const override { return {}; }
    void redrawGraph() override {}
    void showOneSecondInterval() override {}
    void clearViews() override {}
    QWidget* graphView() const override { return nullptr; }
    void showStoring(const QString&, const QString&, qint64) override {}
};
