/*
 * Finds the nearest widget that has a parameterless slot or invokable method of the given name and
 * calls it there. The search starts at the focus widget, or the active window when there is none,
 * and climbs through the parents up to that widget's window.
 */
#include "platform/ResponderChain.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QWidget>

bool ResponderChain::answers(const QObject* object, const char* method)
{
    if (!object)
        return false;
    // Only the no-argument form is looked for: "copy" is searched as "copy()".
    const QByteArray signature = QByteArray(method) + "()";
    const int index = object->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    const QMetaMethod meta = object->metaObject()->method(index);
    return meta.methodType() == QMetaMethod::Slot || meta.methodType() == QMetaMethod::Method;
}

QObject* ResponderChain::target(const char* method)
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        if (answers(widget, method))
            return widget;
    }
    return nullptr;
}

bool ResponderChain::send(const char* method)
{
    QObject* object = target(method);
    return object && QMetaObject::invokeMethod(object, method);
}
