#include "platform/DesktopTerms.h"

#include <QKeySequence>

namespace {

// X11 desktops have no per-application privacy switches: capture needs a reachable X
// server, synthetic scrolling the XTest extension, the microphone a sound server that lets
// us record. The phrases below say where a user looks instead.
constexpr DesktopTerms::Replacement rows[] = {
    { u"Open System Settings", u"Open Desktop Settings" },
    { u"System Settings \u203A Privacy & Security \u203A Screen Recording",
        u"the desktop's settings (screen sharing and privacy)" },
    { u"System Settings \u203A Privacy & Security \u203A Microphone", u"the desktop's sound settings (input device)" },
    { u"System Settings > General > Login Items", u"the desktop's startup applications settings" },
    { u"System Settings", u"the desktop's settings" },
    { u"macOS only allows for apps you trust in the Accessibility list",
        u"the X server only allows through its XTest extension" },
    { u"Reveal the file in Finder", u"Reveal the file in the file manager" },
    { u"Finder", u"the file manager" },
    { u"this Mac", u"this computer" },
    { u"a macOS system shortcut", u"a desktop shortcut" },
    { u"macOS 13+; ", u"all of the desktop's sound; " },
    { u"a macOS limitation", u"a desktop limitation" },
    { u"for macOS", u"for Linux" },
    { u"macOS needs your permission", u"The system needs your permission" },
    { u"macOS", u"the system" },
    // The other desktop's status codes; ours are the X server's error codes.
    { u"(OSStatus ", u"(X error " },
    // Pointer gestures: command or option held while scrolling.
    { u"\u2318/\u2325 + scroll", u"Ctrl/Alt + scroll" },
};

constexpr DesktopTerms::ModifierGlyph glyphs[] = {
    { u'\u2303', Qt::MetaModifier },
    { u'\u2325', Qt::AltModifier },
    { u'\u21E7', Qt::ShiftModifier },
    { u'\u2318', Qt::ControlModifier },
};

// Keys written as one glyph; every other key is written as its name or its character.
struct KeyGlyph {
    char16_t glyph;
    Qt::Key key;
};
constexpr KeyGlyph keyGlyphs[] = {
    { u'\u2190', Qt::Key_Left },
    { u'\u2192', Qt::Key_Right },
    { u'\u2191', Qt::Key_Up },
    { u'\u2193', Qt::Key_Down },
    { u'\u2326', Qt::Key_Delete },
    { u'\u232B', Qt::Key_Backspace },
    { u'\u238B', Qt::Key_Escape },
    { u'\u21A9', Qt::Key_Return },
    { u'\u21E5', Qt::Key_Tab },
};

Qt::KeyboardModifier modifierOf(QChar c)
{
    for (const auto& g : glyphs) {
        if (c.unicode() == g.glyph)
            return g.modifier;
    }
    return Qt::NoModifier;
}

// The key written at `at` after a run of modifier glyphs: a key glyph, a key's name ("Space",
// "Esc", "F5") or one character. Returns the key and advances `at` past it; Key(0) for none.
Qt::Key keyAt(QStringView s, qsizetype& at)
{
    if (at >= s.size() || s[at].isSpace())
        return Qt::Key(0);
    for (const KeyGlyph& g : keyGlyphs) {
        if (s[at].unicode() == g.glyph) {
            ++at;
            return g.key;
        }
    }
    qsizetype end = at;
    while (end < s.size() && s[end].isLetterOrNumber() && s[end].unicode() < 0x80)
        ++end;
    if (end - at > 1) {
        const QKeySequence named = QKeySequence::fromString(s.mid(at, end - at).toString(), QKeySequence::PortableText);
        if (named.count() == 1 && named[0].keyboardModifiers() == Qt::NoModifier && named[0].key() != Qt::Key_unknown) {
            at = end;
            return named[0].key();
        }
    }
    const QChar c = s[at++];
    return Qt::Key(c.toUpper().unicode());
}

// Rewrites each run of modifier glyphs and the key after it.
QString rewriteShortcuts(const QString& s)
{
    QString result;
    result.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        Qt::KeyboardModifiers modifiers;
        qsizetype at = i;
        while (at < s.size() && modifierOf(s[at]) != Qt::NoModifier)
            modifiers |= modifierOf(s[at++]);
        if (at == i) {
            result += s[i++];
            continue;
        }
        const Qt::Key key = keyAt(s, at);
        QString written = DesktopTerms::shortcutText(modifiers, key);
        if (key == Qt::Key(0))
            written.chop(1); // a modifier on its own carries no "+"
        result += written;
        i = at;
    }
    return result;
}

} // namespace

std::span<const DesktopTerms::Replacement> DesktopTerms::table()
{
    return rows;
}

std::span<const DesktopTerms::ModifierGlyph> DesktopTerms::modifierGlyphs()
{
    return glyphs;
}

QString DesktopTerms::text(QStringView original)
{
    QString result = original.toString();
    for (const Replacement& row : rows)
        result.replace(QString::fromUtf16(row.original), QString::fromUtf16(row.here));
    return rewriteShortcuts(result);
}

QString DesktopTerms::shortcutText(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    // Qt names the logo key after its X11 modifier, Meta; keyboards and desktops call it Super.
    QString result;
    if (modifiers & Qt::MetaModifier)
        result = QStringLiteral("Super+");
    modifiers &= ~Qt::MetaModifier;
    if (modifiers == Qt::NoModifier && key == Qt::Key(0))
        return result;
    return result + QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::NativeText);
}
