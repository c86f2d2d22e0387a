#include "Settings/KeyDisplay.h"

#include "Settings/HotkeyBinding.h"
#include "platform/EventModifierFlags.h"

#include <QHash>

namespace {

struct KeyName {
    quint32 code;
    const char16_t* name;
};

// Virtual key codes of the US layout and their display names.
constexpr KeyName kKeyNames[] = {
    {0, u"A"}, {1, u"S"}, {2, u"D"}, {3, u"F"}, {4, u"H"}, {5, u"G"}, {6, u"Z"}, {7, u"X"}, {8, u"C"},
    {9, u"V"}, {11, u"B"}, {12, u"Q"}, {13, u"W"}, {14, u"E"}, {15, u"R"}, {16, u"Y"}, {17, u"T"},
    {31, u"O"}, {32, u"U"}, {34, u"I"}, {35, u"P"}, {37, u"L"}, {38, u"J"}, {40, u"K"}, {45, u"N"},
    {46, u"M"},
    {18, u"1"}, {19, u"2"}, {20, u"3"}, {21, u"4"}, {22, u"6"}, {23, u"5"}, {25, u"9"}, {26, u"7"},
    {28, u"8"}, {29, u"0"},
    {30, u"]"}, {33, u"["}, {39, u"'"}, {41, u";"}, {42, u"\\"}, {43, u","}, {44, u"/"}, {47, u"."},
    {50, u"`"},
    {36, u"Return"}, {48, u"Tab"}, {49, u"Space"}, {51, u"Delete"}, {53, u"Esc"}, {114, u"Help"},
    {115, u"Home"}, {116, u"PageUp"}, {117, u"\u2326"}, {119, u"End"}, {121, u"PageDown"},
    {122, u"F1"}, {120, u"F2"}, {99, u"F3"}, {118, u"F4"}, {96, u"F5"}, {97, u"F6"}, {98, u"F7"},
    {100, u"F8"}, {101, u"F9"}, {109, u"F10"}, {103, u"F11"}, {111, u"F12"}, {105, u"F13"},
    {107, u"F14"}, {113, u"F15"},
    {123, u"\u2190"}, {124, u"\u2192"}, {125, u"\u2193"}, {126, u"\u2191"},
};

struct ModifierSymbol {
    quint32 carbonBit;
    const char16_t* symbol;
    quint64 eventFlag;
};

constexpr ModifierSymbol kModifiers[] = {
    {HotkeyBinding::controlMask, u"\u2303", EventModifierFlags::control},
    {HotkeyBinding::optionMask, u"\u2325", EventModifierFlags::option},
    {HotkeyBinding::shiftMask, u"\u21E7", EventModifierFlags::shift},
    {HotkeyBinding::commandMask, u"\u2318", EventModifierFlags::command},
};

const QHash<quint32, QString>& keyNames()
{
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> h;
        for (const KeyName& k : kKeyNames)
            h.insert(k.code, QString::fromUtf16(k.name));
        return h;
    }();
    return names;
}

} // namespace

QString KeyDisplay::modifierString(quint32 carbonMask)
{
    QString text;
    for (const ModifierSymbol& m : kModifiers) {
        if (carbonMask & m.carbonBit)
            text += QString::fromUtf16(m.symbol);
    }
    return text;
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
    for (const ModifierSymbol& m : kModifiers) {
        if (eventFlags & m.eventFlag)
            mask |= m.carbonBit;
    }
    return mask;
}

QString KeyDisplay::bindingText(quint32 keyCode, quint32 carbonMask)
{
    return modifierString(carbonMask) + keyName(keyCode);
}
