/*
 * Makes accessibility actions on check boxes and option buttons act as clicks. install registers
 * factory, which wraps these two kinds of button in ClickingToggle; its doAction then calls
 * click() where the base class would only change the state.
 */
#include "coreui/ClickingToggles.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QRadioButton>

#include <mutex>

namespace {

class ClickingToggle : public QAccessibleWidget {
public:
    ClickingToggle(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
    }

    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        if (const auto* box = qobject_cast<const QCheckBox*>(button()))
            s.checkStateMixed = box->checkState() == Qt::PartiallyChecked;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // A name set on the widget wins; otherwise the label is used without its shortcut mark, so
        // "&Auto" is read as "Auto".
        if (t == QAccessible::Name && text.isEmpty())
            text = button()->text().remove(u'&');
        return text;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            // On a disabled button the action does nothing, but it still counts as handled and is
            // not passed to the base class.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // Qt asks with the object's own class name first and then with its base classes, so subclasses
    // can be matched here too. A nullptr lets it go on looking.
    if (className == u"QCheckBox")
        if (auto* box = qobject_cast<QCheckBox*>(object))
            return new ClickingToggle(box, QAccessible::CheckBox);
    if (className == u"QRadioButton")
        if (auto* option = qobject_cast<QRadioButton*>(object))
            return new ClickingToggle(option, QAccessible::RadioButton);
    return nullptr;
}

} // namespace

void ClickingToggles::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(factory); });
}
