#include "platform/linux/VirtualKeySyms.h"

#include <Qt>

#include <unordered_map>

namespace {

// Keypad keys reach Qt as the main keys' codes with the keypad modifier; they are found
// through the keyboard map instead.
constexpr Qt::Key noQtKey = Qt::Key(0);

struct Entry {
    quint32 virtualKeyCode;
    quint32 keysym;
    Qt::Key qtKey; // the key Qt reports for the unshifted key
};

// Keysym values from X11/keysymdef.h and XF86keysym.h. One row per key, read both ways:
// from a stored code to the key to grab, and from a pressed key to the code to store.
constexpr Entry table[] = {
    // Letters (lower-case keysyms: the key itself, not its shifted level)
    { 0, 0x61, Qt::Key_A },
    { 1, 0x73, Qt::Key_S },
    { 2, 0x64, Qt::Key_D },
    { 3, 0x66, Qt::Key_F },
    { 4, 0x68, Qt::Key_H },
    { 5, 0x67, Qt::Key_G },
    { 6, 0x7a, Qt::Key_Z },
    { 7, 0x78, Qt::Key_X },
    { 8, 0x63, Qt::Key_C },
    { 9, 0x76, Qt::Key_V },
    { 11, 0x62, Qt::Key_B },
    { 12, 0x71, Qt::Key_Q },
    { 13, 0x77, Qt::Key_W },
    { 14, 0x65, Qt::Key_E },
    { 15, 0x72, Qt::Key_R },
    { 16, 0x79, Qt::Key_Y },
    { 17, 0x74, Qt::Key_T },
    { 31, 0x6f, Qt::Key_O },
    { 32, 0x75, Qt::Key_U },
    { 34, 0x69, Qt::Key_I },
    { 35, 0x70, Qt::Key_P },
    { 37, 0x6c, Qt::Key_L },
    { 38, 0x6a, Qt::Key_J },
    { 40, 0x6b, Qt::Key_K },
    { 45, 0x6e, Qt::Key_N },
    { 46, 0x6d, Qt::Key_M },
    // Digits
    { 18, 0x31, Qt::Key_1 },
    { 19, 0x32, Qt::Key_2 },
    { 20, 0x33, Qt::Key_3 },
    { 21, 0x34, Qt::Key_4 },
    { 22, 0x36, Qt::Key_6 },
    { 23, 0x35, Qt::Key_5 },
    { 25, 0x39, Qt::Key_9 },
    { 26, 0x37, Qt::Key_7 },
    { 28, 0x38, Qt::Key_8 },
    { 29, 0x30, Qt::Key_0 },
    // Punctuation
    { 24, 0x3d, Qt::Key_Equal /* equal */ },
    { 27, 0x2d, Qt::Key_Minus /* minus */ },
    { 30, 0x5d, Qt::Key(u']') /* bracketright */ },
    { 33, 0x5b, Qt::Key_BracketLeft /* bracketleft */ },
    { 39, 0x27, Qt::Key_Apostrophe /* apostrophe */ },
    { 41, 0x3b, Qt::Key_Semicolon /* semicolon */ },
    { 42, 0x5c, Qt::Key_Backslash /* backslash */ },
    { 43, 0x2c, Qt::Key_Comma /* comma */ },
    { 44, 0x2f, Qt::Key_Slash /* slash */ },
    { 47, 0x2e, Qt::Key_Period /* period */ },
    { 50, 0x60, Qt::Key_QuoteLeft /* grave */ },
    // Named keys
    { 36, 0xff0d, Qt::Key_Return /* Return */ },
    { 48, 0xff09, Qt::Key_Tab /* Tab */ },
    { 49, 0x20, Qt::Key_Space /* space */ },
    { 51, 0xff08, Qt::Key_Backspace /* BackSpace */ },
    { 53, 0xff1b, Qt::Key_Escape /* Escape */ },
    // The logo key, held for the desktop's own shortcuts; the recorder takes it as a modifier.
    { 59, 0xffeb, Qt::Key_Super_L /* Super_L */ },
    // The Help key sits where PC keyboards have Insert.
    { 114, 0xff63, Qt::Key_Insert /* Insert */ },
    { 115, 0xff50, Qt::Key_Home /* Home */ },
    { 116, 0xff55, Qt::Key_PageUp /* Prior */ },
    { 117, 0xffff, Qt::Key_Delete /* Delete */ },
    { 119, 0xff57, Qt::Key_End /* End */ },
    { 121, 0xff56, Qt::Key_PageDown /* Next */ },
    // Function keys
    { 122, 0xffbe, Qt::Key_F1 },
    { 120, 0xffbf, Qt::Key_F2 },
    { 99, 0xffc0, Qt::Key_F3 },
    { 118, 0xffc1, Qt::Key_F4 },
    { 96, 0xffc2, Qt::Key_F5 },
    { 97, 0xffc3, Qt::Key_F6 },
    { 98, 0xffc4, Qt::Key_F7 },
    { 100, 0xffc5, Qt::Key_F8 },
    { 101, 0xffc6, Qt::Key_F9 },
    { 109, 0xffc7, Qt::Key_F10 },
    { 103, 0xffc8, Qt::Key_F11 },
    { 111, 0xffc9, Qt::Key_F12 },
    // F13 sits where PC keyboards have Print, the desktops' screenshot key.
    { 105, 0xff61, Qt::Key_Print /* Print */ },
    { 107, 0xffcb, Qt::Key_F14 },
    { 113, 0xffcc, Qt::Key_F15 },
    { 106, 0xffcd, Qt::Key_F16 },
    { 64, 0xffce, Qt::Key_F17 },
    { 79, 0xffcf, Qt::Key_F18 },
    { 80, 0xffd0, Qt::Key_F19 },
    { 90, 0xffd1, Qt::Key_F20 },
    // Arrows
    { 123, 0xff51, Qt::Key_Left /* Left */ },
    { 124, 0xff53, Qt::Key_Right /* Right */ },
    { 125, 0xff54, Qt::Key_Down /* Down */ },
    { 126, 0xff52, Qt::Key_Up /* Up */ },
    // Keypad (the Clear key is left out: PC keyboards have Num Lock in its place)
    { 65, 0xffae, noQtKey /* KP_Decimal */ },
    { 67, 0xffaa, noQtKey /* KP_Multiply */ },
    { 69, 0xffab, noQtKey /* KP_Add */ },
    { 75, 0xffaf, noQtKey /* KP_Divide */ },
    { 76, 0xff8d, noQtKey /* KP_Enter */ },
    { 78, 0xffad, noQtKey /* KP_Subtract */ },
    { 81, 0xffbd, noQtKey /* KP_Equal */ },
    { 82, 0xffb0, noQtKey },
    { 83, 0xffb1, noQtKey },
    { 84, 0xffb2, noQtKey },
    { 85, 0xffb3, noQtKey },
    { 86, 0xffb4, noQtKey },
    { 87, 0xffb5, noQtKey },
    { 88, 0xffb6, noQtKey },
    { 89, 0xffb7, noQtKey },
    { 91, 0xffb8, noQtKey },
    { 92, 0xffb9, noQtKey },
    // Volume keys
    { 72, 0x1008ff13, Qt::Key_VolumeUp /* AudioRaiseVolume */ },
    { 73, 0x1008ff11, Qt::Key_VolumeDown /* AudioLowerVolume */ },
    { 74, 0x1008ff12, Qt::Key_VolumeMute /* AudioMute */ },
};

template <typename Key, typename Value> std::optional<Value> lookUp(const std::unordered_map<Key, Value>& map, Key key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

template <typename Key, typename Value, typename Project> std::unordered_map<Key, Value> index(Project project)
{
    std::unordered_map<Key, Value> map;
    for (const Entry& e : table) {
        const auto [key, value] = project(e);
        if (key)
            map.emplace(key, value);
    }
    return map;
}

} // namespace

std::optional<quint32> VirtualKeySyms::keysym(quint32 virtualKeyCode)
{
    // Code 0 is the A key, so this index keeps its zero key.
    static const auto byCode = [] {
        std::unordered_map<quint32, quint32> map;
        for (const Entry& e : table)
            map.emplace(e.virtualKeyCode, e.keysym);
        return map;
    }();
    return lookUp(byCode, virtualKeyCode);
}

std::optional<quint32> VirtualKeySyms::virtualKeyCode(quint32 keysym)
{
    static const auto byKeysym
        = index<quint32, quint32>([](const Entry& e) { return std::pair(e.keysym, e.virtualKeyCode); });
    return lookUp(byKeysym, keysym);
}

std::optional<quint32> VirtualKeySyms::virtualKeyCodeForQtKey(int qtKey)
{
    static const auto byQtKey
        = index<int, quint32>([](const Entry& e) { return std::pair(int(e.qtKey), e.virtualKeyCode); });
    return lookUp(byQtKey, qtKey);
}
