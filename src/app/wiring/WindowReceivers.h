#pragma once

#include "acquisition/run/SamplingRun.h"

#include <memory>

struct AppContext;
class QAbstractButton;

// The run's results written into the loaded windows of ctx (a window not loaded is skipped), the
// Start key's look into startKey when given, and the hourglass for the length of a press.
std::unique_ptr<RunReceivers> windowReceivers(AppContext& ctx, QAbstractButton* startKey = nullptr);

// The Start key's caption, tip and colour for a continuous run that is on or off.
void showStartKey(QAbstractButton& key, bool running);

// The hourglass over the Start key while its press is in flight (true), or off; the rest of the
// window goes on as usual meanwhile.
void showBusy(QAbstractButton* key, bool on);
