#pragma once

#include <QIcon>

// The program's icon (assets/qtv5170.svg drawn without an SVG reader, which Qt needs a plugin
// for): a yellow meter with its display, dial and two jacks. Every window and dialog shows it.
QIcon appIcon();
