#pragma once

// Qt's accessible "Toggle" action on a check box or an option button only flips its state: the
// handlers, which listen to `clicked` as a mouse click gives it, never run (the panel would show
// 500 V while the meter stays in auto). Once installed (the first call; later calls do nothing),
// every check box and option button offers "Toggle" and "Press" with the effect of a click.
namespace ClickingToggles {
void install();
} // namespace ClickingToggles
