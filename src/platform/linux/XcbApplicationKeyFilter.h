#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

#include <xcb/xcb.h>

// Shows the key events that reach Qt's own connection to `take`, which may keep one from Qt
// by returning true. While a window of ours holds an active keyboard grab (the selection
// overlay, an open pop-up menu) the server sends every key there, and passive grabs on any
// other connection see nothing. Events another client sent (SendEvent) are not shown: no
// shortcut can be forged that way.
class XcbApplicationKeyFilter : public QAbstractNativeEventFilter {
public:
    using Taker = std::function<bool(const xcb_generic_event_t*)>;

    // Installs itself on the running application; removes itself when destroyed.
    explicit XcbApplicationKeyFilter(Taker take);
    ~XcbApplicationKeyFilter() override;
    XcbApplicationKeyFilter(const XcbApplicationKeyFilter&) = delete;
    XcbApplicationKeyFilter& operator=(const XcbApplicationKeyFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    Taker m_take;
};
