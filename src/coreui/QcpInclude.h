#pragma once

// qcustomplot.h uses Qt's lower-case keywords, which this project turns off (QT_NO_KEYWORDS).
// Spell them as the macros they stand for while the header is read, then drop them again.
#ifndef signals
#define QTV_QCP_KEYWORDS
#define signals Q_SIGNALS
#define slots Q_SLOTS
#define emit Q_EMIT
#define foreach Q_FOREACH
#endif
#include <qcustomplot.h>
#ifdef QTV_QCP_KEYWORDS
#undef signals
#undef slots
#undef emit
#undef foreach
#undef QTV_QCP_KEYWORDS
#endif
