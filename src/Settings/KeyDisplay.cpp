#include "Settings/KeyDisplay.h"

#include "Settings/HotkeyBinding.h"
#include "platform/DesktopTerms.h"
#include "platform/EventModifierFlags.h"

#include <QHash>

namespace {

struct KeyName {
    quint32 code;
    Qt::Key key;
};

// Virtual key codes of the US layout and the keys they stand for on a PC keyboard, named
// as Qt names them on this desktop. The keys are those the global shortcuts grab: the key
// the other layout calls Delete is Backspace, its forward delete is Delete, and its Help
// key sits where PC keyboards have Insert, its F13 where they have Print, and the key the other
// layout calls control is the logo key (Super).
constexpr KeyName kKeyNames[] = {
    { 0, Qt::Key_A },
    { 1, Qt::Key_S },
    { 2, Qt::Key_D },
    { 3, Qt::Key_F },
    { 4, Qt::Key_H },
    { 5, Qt::Key_G },
    { 6, Qt::Key_Z },
    { 7, Qt::Key_X },
    { 8, Qt::Key_C },
    { 9, Qt::Key_V },
    { 11, Qt::Key_B },
    { 12, Qt::Key_Q },
    { 13, Qt::Key_W },
    { 14, Qt::Key_E },
    { 15, Qt::Key_R },
    { 16, Qt::Key_Y },
    { 17, Qt::Key_T },
    { 31, Qt::Key_O },
    { 32, Qt::Key_U },
    { 34, Qt::Key_I },
    { 35, Qt::Key_P },
    { 37, Qt::Key_L },
    { 38, Qt::Key_J },
    { 40, Qt::Key_K },
    { 45, Qt::Key_N },
    { 46, Qt::Key_M },
    { 18, Qt::Key_1 },
    { 19, Qt::Key_2 },
    { 20, Qt::Key_3 },
    { 21, Qt::Key_4 },
    { 22, Qt::Key_6 },
    { 23, Qt::Key_5 },
    { 25, Qt::Key_9 },
    { 26, Qt::Key_7 },
    { 28, Qt::Key_8 },
    { 29, Qt::Key_0 },
    { 30, Qt::Key_BracketRight },
    { 33, Qt::Key_BracketLeft },
    { 39, Qt::Key_Apostrophe },
    { 41, Qt::Key_Semicolon },
    { 42, Qt::Key_Backslash },
    { 43, Qt::Key_Comma },
    { 44, Qt::Key_Slash },
    { 47, Qt::Key_Period },
    { 50, Qt::Key_QuoteLeft },
    { 36, Qt::Key_Return },
    { 48, Qt::Key_Tab },
    { 49, Qt::Key_Space },
    { 51, Qt::Key_Backspace },
    { 53, Qt::Key_Escape },
    { 59, Qt::Key_Super_L },
    { 114, Qt::Key_Insert },
    { 115, Qt::Key_Home },
    { 116, Qt::Key_PageUp },
    { 117, Qt::Key_Delete },
    { 119, Qt::Key_End },
    { 121, Qt::Key_PageDown },
    { 122, Qt::Key_F1 },
    { 120, Qt::Key_F2 },
    { 99, Qt::Key_F3 },
    { 118, Qt::Key_F4 },
    { 96, Qt::Key_F5 },
    { 97, Qt::Key_F6 },
    { 98, Qt::Key_F7 },
    { 100, Qt::Key_F8 },
    { 101, Qt::Key_F9 },
    { 109, Qt::Key_F10 },
    { 103, Qt::Key_F11 },
    { 111, Qt::Key_F12 },
    { 105, Qt::Key_Print },
    { 107, Qt::Key_F14 },
    { 113, Qt::Key_F15 },
    { 123, Qt::Key_Left },
    { 124, Qt::Key_Right },
    { 125, Qt::Key_Down },
    { 126, Qt::Key_Up },
};

struct Modifier {
    quint32 carbonBit;
    Qt::KeyboardModifier qtModifier;
    quint64 eventFlag;
};

constexpr Modifier kModifiers[] = {
    { HotkeyBinding::controlMask, Qt::MetaModifier, EventModifierFlags::control },
    { HotkeyBinding::optionMask, Qt::AltModifier, EventModifierFlags::option },
    { HotkeyBinding::shiftMask, Qt::ShiftModifier, EventModifierFlags::shift },
    { HotkeyBinding::commandMask, Qt::ControlModifier, EventModifierFlags::command },
};

const QHash<quint32, QString>& keyNames()
{
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> h;
        for (const KeyName& k : kKeyNames) {
            // The logo key on its own is named as desktops label it, like the modifier.
            const QString name = k.key == Qt::Key_Super_L ? DesktopTerms::shortcutText(Qt::MetaModifier).chopped(1)
                                                          : DesktopTerms::shortcutText(Qt::NoModifier, k.key);
            h.insert(k.code, name);
        }
        return h;
    }();
    return names;
}

} // namespace

QString KeyDisplay::modifierString(quint32 carbonMask)
{
    Qt::KeyboardModifiers modifiers;
    for (const Modifier& m : kModifiers) {
        if (carbonMask & m.carbonBit)
            modifiers |= m.qtModifier;
    }
    return DesktopTerms::shortcutText(modifiers);
}

std::optional<QString> KeyDisplay::tableName(quint32 keyCode)
{
    const auto it = keyNames().constFind(keyCode);
    if (it == keyNames().constEnd())
        return std::nullopt;
    return *it;
}

QString KeyDisplay::keyName(quint32 keyCode)
{
    return tableName(keyCode).value_or(QStringLiteral("Key %1").arg(keyCode));
}

quint32 KeyDisplay::carbonFlags(quint64 eventFlags)
{
    quint32 mask = 0;
    for (const Modifier& m : kModifiers) {
        if (eventFlags & m.eventFlag)
            mask |= m.carbonBit;
    }
    return mask;
}

QString KeyDisplay::bindingText(quint32 keyCode, quint32 carbonMask)
{
    return modifierString(carbonMask) + keyName(keyCode);
}
