#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// How a screen reader or a GUI robot (AT-SPI) meets a window: its controls are operated
// through their accessible actions and known by their accessible names.
namespace AccessibleControls {

// Every checkable control under `root` that is shown in it, in creation order.
inline QList<QAbstractButton*> checkable(QWidget* root)
{
    QList<QAbstractButton*> result;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isCheckable() && button->isVisibleTo(root))
            result << button;
    }
    return result;
}

inline QString name(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// Operates the control as assistive technology does: its Toggle action, or Press when it has none.
// Returns false when the control offers neither.
inline bool toggle(QObject* control)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions)
        return false;
    for (const QString& action :
        { QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction() }) {
        if (actions->actionNames().contains(action)) {
            actions->doAction(action);
            return true;
        }
    }
    return false;
}

// Calls `visit` for every shown node of the accessibility tree under `root`, as a screen
// reader walks it from the window down.
template <typename Visit> void walk(QObject* root, Visit visit)
{
    const auto step = [&visit](auto& self, QAccessibleInterface* node, int depth) -> void {
        if (!node || depth > 64 || node->state().invisible)
            return;
        visit(node);
        for (int i = 0; i < node->childCount(); ++i)
            self(self, node->child(i), depth + 1);
    };
    step(step, QAccessible::queryAccessibleInterface(root), 0);
}

// The names of every shown node under `root`.
inline QStringList named(QObject* root)
{
    QStringList result;
    walk(root, [&result](QAccessibleInterface* node) { result << node->text(QAccessible::Name); });
    return result;
}

// The buttons, toggles, fields and list items in the accessibility tree under `root` that
// are shown and have no name, each described by its role and class for the failure message.
inline QStringList nameless(QObject* root)
{
    QStringList result;
    walk(root, [&result](QAccessibleInterface* node) {
        switch (node->role()) {
        case QAccessible::PushButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ListItem:
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                const QObject* object = node->object();
                result << QStringLiteral("role %1 %2 \"%3\"")
                              .arg(int(node->role()))
                              .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString())
                              .arg(object ? object->objectName() : QString());
            }
            break;
        default:
            break;
        }
    });
    return result;
}

} // namespace AccessibleControls
