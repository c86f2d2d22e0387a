#include "platform/linux/VirtualKeySyms.h"

#include <unordered_map>

namespace {

struct Entry {
    quint32 virtualKeyCode;
    quint32 keysym;
};

// Values from X11/keysymdef.h and XF86keysym.h.
constexpr Entry table[] = {
    // Letters (lower-case keysyms: the key itself, not its shifted level)
    { 0, 0x61 },
    { 1, 0x73 },
    { 2, 0x64 },
    { 3, 0x66 },
    { 4, 0x68 },
    { 5, 0x67 },
    { 6, 0x7a },
    { 7, 0x78 },
    { 8, 0x63 },
    { 9, 0x76 },
    { 11, 0x62 },
    { 12, 0x71 },
    { 13, 0x77 },
    { 14, 0x65 },
    { 15, 0x72 },
    { 16, 0x79 },
    { 17, 0x74 },
    { 31, 0x6f },
    { 32, 0x75 },
    { 34, 0x69 },
    { 35, 0x70 },
    { 37, 0x6c },
    { 38, 0x6a },
    { 40, 0x6b },
    { 45, 0x6e },
    { 46, 0x6d },
    // Digits
    { 18, 0x31 },
    { 19, 0x32 },
    { 20, 0x33 },
    { 21, 0x34 },
    { 22, 0x36 },
    { 23, 0x35 },
    { 25, 0x39 },
    { 26, 0x37 },
    { 28, 0x38 },
    { 29, 0x30 },
    // Punctuation
    { 24, 0x3d /* equal */ },
    { 27, 0x2d /* minus */ },
    { 30, 0x5d /* bracketright */ },
    { 33, 0x5b /* bracketleft */ },
    { 39, 0x27 /* apostrophe */ },
    { 41, 0x3b /* semicolon */ },
    { 42, 0x5c /* backslash */ },
    { 43, 0x2c /* comma */ },
    { 44, 0x2f /* slash */ },
    { 47, 0x2e /* period */ },
    { 50, 0x60 /* grave */ },
    // Named keys
    { 36, 0xff0d /* Return */ },
    { 48, 0xff09 /* Tab */ },
    { 49, 0x20 /* space */ },
    { 51, 0xff08 /* BackSpace */ },
    { 53, 0xff1b /* Escape */ },
    // The Help key sits where PC keyboards have Insert.
    { 114, 0xff63 /* Insert */ },
    { 115, 0xff50 /* Home */ },
    { 116, 0xff55 /* Prior */ },
    { 117, 0xffff /* Delete */ },
    { 119, 0xff57 /* End */ },
    { 121, 0xff56 /* Next */ },
    // Function keys
    { 122, 0xffbe },
    { 120, 0xffbf },
    { 99, 0xffc0 },
    { 118, 0xffc1 },
    { 96, 0xffc2 },
    { 97, 0xffc3 },
    { 98, 0xffc4 },
    { 100, 0xffc5 },
    { 101, 0xffc6 },
    { 109, 0xffc7 },
    { 103, 0xffc8 },
    { 111, 0xffc9 },
    { 105, 0xffca },
    { 107, 0xffcb },
    { 113, 0xffcc },
    { 106, 0xffcd },
    { 64, 0xffce },
    { 79, 0xffcf },
    { 80, 0xffd0 },
    { 90, 0xffd1 },
    // Arrows
    { 123, 0xff51 /* Left */ },
    { 124, 0xff53 /* Right */ },
    { 125, 0xff54 /* Down */ },
    { 126, 0xff52 /* Up */ },
    // Keypad (the Clear key is left out: PC keyboards have Num Lock in its place)
    { 65, 0xffae /* KP_Decimal */ },
    { 67, 0xffaa /* KP_Multiply */ },
    { 69, 0xffab /* KP_Add */ },
    { 75, 0xffaf /* KP_Divide */ },
    { 76, 0xff8d /* KP_Enter */ },
    { 78, 0xffad /* KP_Subtract */ },
    { 81, 0xffbd /* KP_Equal */ },
    { 82, 0xffb0 },
    { 83, 0xffb1 },
    { 84, 0xffb2 },
    { 85, 0xffb3 },
    { 86, 0xffb4 },
    { 87, 0xffb5 },
    { 88, 0xffb6 },
    { 89, 0xffb7 },
    { 91, 0xffb8 },
    { 92, 0xffb9 },
    // Volume keys
    { 72, 0x1008ff13 /* AudioRaiseVolume */ },
    { 73, 0x1008ff11 /* AudioLowerVolume */ },
    { 74, 0x1008ff12 /* AudioMute */ },
};

} // namespace

std::optional<quint32> VirtualKeySyms::keysym(quint32 virtualKeyCode)
{
    static const std::unordered_map<quint32, quint32> byCode = [] {
        std::unordered_map<quint32, quint32> map;
        for (const Entry& e : table)
            map.emplace(e.virtualKeyCode, e.keysym);
        return map;
    }();
    const auto it = byCode.find(virtualKeyCode);
    if (it == byCode.end())
        return std::nullopt;
    return it->second;
}
