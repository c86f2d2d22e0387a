#include "platform/KeyboardEvents.h"

#include "platform/EventModifierFlags.h"
#include "platform/linux/VirtualKeySyms.h"
#include "platform/linux/XcbConnection.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>

#include <xcb/xcb_keysyms.h>

namespace {

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// The key's code through the keyboard map: its first level, then its second (keypad digits
// sit on the second level, behind Num Lock). Read afresh each time, so a changed layout counts.
std::optional<quint32> codeFromKeyboardMap(quint32 keycode)
{
    xcb_connection_t* connection = XcbConnection::application();
    if (!connection || keycode == 0 || keycode > 255)
        return std::nullopt;
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection));
    if (!symbols)
        return std::nullopt;
    for (int level = 0; level < 2; ++level) {
        const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(keycode), level);
        if (keysym == XCB_NO_SYMBOL)
            continue;
        if (const auto code = VirtualKeySyms::virtualKeyCode(keysym))
            return code;
    }
    return std::nullopt;
}

} // namespace

std::optional<quint32> KeyboardEvents::virtualKeyCode(const QKeyEvent& event)
{
    // The X keycode names the physical key; Qt's key and keysym already carry the shift level.
    if (const auto code = codeFromKeyboardMap(event.nativeScanCode()))
        return code;
    if (event.modifiers() & Qt::KeypadModifier)
        return std::nullopt;
    return VirtualKeySyms::virtualKeyCodeForQtKey(event.key());
}

bool KeyboardEvents::isModifierKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

quint64 KeyboardEvents::currentModifierFlags()
{
    return EventModifierFlags::fromQt(QGuiApplication::queryKeyboardModifiers());
}
