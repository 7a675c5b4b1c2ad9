/*
 * Holds two lookups by name: whether a widget exists in the running application, and which
 * function key a stored function name selects. Neither keeps any state.
 */
#include "coreui/ModQTV5170.h"

#include <QApplication>
#include <QWidget>

#include <array>

namespace ModQTV5170 {

bool IsFormLoaded(const QString& formName)
{
    const QString name = formName.trimmed();
    // An empty name has to stop here, as it would equal the object name of any window that was
    // given none.
    if (name.isEmpty() || QApplication::instance() == nullptr)
        return false;
    const auto tops = QApplication::topLevelWidgets();
    for (const QWidget* top : tops) {
        // findChild() searches the whole tree below the window, and visibility is not asked, so a
        // hidden form counts too.
        if (top->objectName() == name || top->findChild<QWidget*>(name) != nullptr)
            return true;
    }
    return false;
}

QString keyForStoredFunction(const QString& stored, bool ready)
{
    struct Row {
        const char* code;
        const char* name;
        const char* key;
    };
    static constexpr std::array<Row, 13> rows{{
        {"DCV", "DC Voltage", "cmdDCV"},
        {"ACV", "AC Voltage", "cmdACV"},
        {"AC+DCV", "AC+DC Voltage", "cmdACDC_Vol"},
        {"Hz+ACV", "ACV + Frequence", "cmdACVFeq"},
        {"DCA", "DC Current", "cmdDCA"},
        {"ACA", "AC Current", "cmdACA"},
        {"AC+DCA", "AC+DC Current", "cmdACDC_Cur"},
        {"Hz+ACA", "ACA + Frequence", "cmdACA_Frq"},
        {"OHM", "Resitance", "cmdOhm"},
        {"CAPACITANCE", "Capacitance", "cmdCapacitance"},
        {"DIODE", "Diode", "cmdDIODE"},
        {"CONT", "Continuity", "cmdContinue"},
        {"RIPPLE", "Ripple", "cmdRipple"},
    }};
    const QString name = stored.trimmed();
    if (name.isEmpty() || !ready)
        return QStringLiteral("cmdDCV");
    for (const Row& row : rows) {
        // Only the table's side is cut, so the stored name must already be at most ten characters:
        // "AC+DC Volt" finds cmdACDC_Vol.
        if (name == QString::fromLatin1(row.code).left(10) || name == QString::fromLatin1(row.name).left(10))
            return QString::fromLatin1(row.key);
    }
    return QStringLiteral("cmdDCV");
}

} // namespace ModQTV5170
