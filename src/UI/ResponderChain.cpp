/*
 * Finds the object that should receive a parameterless command and calls it by name through Qt's
 * meta-object system. A window's responder is kept as a dynamic property on the window holding a
 * QPointer, so a destroyed responder reads back as null and answers nothing.
 */
#include "UI/ResponderChain.h"

#include <QApplication>
#include <QByteArray>
#include <QMetaMethod>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* windowResponderProperty = "brimlow.windowResponder";

QObject* windowResponder(const QWidget* window)
{
    return window->property(windowResponderProperty).value<QPointer<QObject>>().data();
}

} // namespace

bool ResponderChain::answers(const QObject* object, const char* method)
{
    if (!object)
        return false;
    // "copy" becomes "copy()", so only a method without parameters matches; signals are turned
    // away by the type check below.
    const QByteArray signature = QByteArray(method) + "()";
    const int index = object->metaObject()->indexOfMethod(signature.constData());
    if (index < 0)
        return false;
    const QMetaMethod meta = object->metaObject()->method(index);
    return meta.methodType() == QMetaMethod::Slot || meta.methodType() == QMetaMethod::Method;
}

void ResponderChain::setWindowResponder(QWidget* window, QObject* responder)
{
    window->setProperty(windowResponderProperty, QVariant::fromValue(QPointer<QObject>(responder)));
}

QObject* ResponderChain::target(const char* method)
{
    QWidget* widget = QApplication::focusWidget();
    if (!widget)
        widget = QApplication::activeWindow();
    // The walk ends at the first window: its parents are never asked, and its responder is the
    // chain's last link.
    for (; widget; widget = widget->parentWidget()) {
        if (answers(widget, method))
            return widget;
        if (widget->isWindow()) {
            QObject* responder = windowResponder(widget);
            return answers(responder, method) ? responder : nullptr;
        }
    }
    return nullptr;
}

bool ResponderChain::send(const char* method)
{
    QObject* object = target(method);
    // Also false when the invocation itself fails, not only when no target was found.
    return object && QMetaObject::invokeMethod(object, method);
}
