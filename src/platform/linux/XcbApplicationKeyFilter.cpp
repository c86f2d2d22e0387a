/*
 * Passes the key presses and releases the X server delivers on Qt's connection to the taker, whose
 * answer decides whether Qt still sees them; every other event goes through.
 */
#include "platform/linux/XcbApplicationKeyFilter.h"

#include <QCoreApplication>

#include <utility>

XcbApplicationKeyFilter::XcbApplicationKeyFilter(Taker take)
    : m_take(std::move(take))
{
    // Without a running application no filter is installed, and m_take is never called.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

XcbApplicationKeyFilter::~XcbApplicationKeyFilter()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool XcbApplicationKeyFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event another client sent.
    if (event->response_type & 0x80)
        return false;
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    return m_take(event);
}
