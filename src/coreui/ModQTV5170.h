#pragma once

#include <QString>

namespace ModQTV5170 {

// Whether a window of that object name (the argument trimmed; compared exactly) exists in the
// application, as a top-level window or inside one.
bool IsFormLoaded(const QString& formName);

// The front panel's first activation: the object name of the function key that the stored
// function name re-selects. Names are compared by their first ten characters, as the stored field
// holds only ten; an empty name, an unknown one, or a meter that is not ready selects "cmdDCV".
QString keyForStoredFunction(const QString& stored, bool ready);

} // namespace ModQTV5170
