/*
 * Checks DesktopTerms, which rewrites the app's macOS wording for this desktop. text() swaps Mac
 * place names, the Mac itself and shortcut glyphs inside a sentence and keeps every other word.
 * shortcutText() spells a modifier set and key in Qt's native text, with the logo key as Super.
 * table() holds the replacement rows, whose order the last test constrains.
 */
#include "platform/DesktopTerms.h"

#include <QKeySequence>
#include <gtest/gtest.h>

TEST(DesktopTerms, TextsNameThisDesktopsPlacesAndKeepTheirOtherWords)
{
    // Each case pairs a text as the app writes it with what text() must return; char16_t literals
    // let the glyphs be written as escapes and compared through QString::fromUtf16.
    const struct {
        const char16_t* original;
        const char16_t* expected;
    } cases[] = {
        { u"Open System Settings", u"Open Desktop Settings" },
        { u"Reveal the file in Finder after saving", u"Reveal the file in the file manager after saving" },
        { u"No microphone was found on this Mac", u"No microphone was found on this computer" },
        { u"May conflict with a macOS system shortcut: ", u"May conflict with a desktop shortcut: " },
        { u"Grant it in System Settings \u203A Privacy & Security \u203A Microphone, or keep recording without "
          u"microphone audio",
            u"Grant it in the desktop's sound settings (input device), or keep recording without microphone audio" },
        { u"If you just granted a permission in System Settings and the status has not changed",
            u"If you just granted a permission in the desktop's settings and the status has not changed" },
        { u"restart the app if capturing still fails, which is a macOS limitation of the Screen Recording permission.",
            u"restart the app if capturing still fails, which is a desktop limitation of the Screen Recording "
            u"permission." },
        { u"Screenshots, scrolling capture, screen recording and annotation for macOS",
            u"Screenshots, scrolling capture, screen recording and annotation for Linux" },
        { u"macOS needs your permission before this app can capture the screen.",
            u"The system needs your permission before this app can capture the screen." },
        { u"Capture Full Screen", u"Capture Full Screen" },
        // Shortcuts written with the other desktop's glyphs, in the desktop's order and words.
        { u"Copy the image to the clipboard (\u2318C)", u"Copy the image to the clipboard (Ctrl+C)" },
        { u"Redo the action you undid (\u21E7\u2318Z)", u"Redo the action you undid (Ctrl+Shift+Z)" },
        { u"System screenshot (\u2318\u21E73)", u"System screenshot (Ctrl+Shift+3)" },
        { u"Search (\u2318Space)", u"Search (Ctrl+Space)" },
        { u"Force Quit (\u2325\u2318Esc)", u"Force Quit (Ctrl+Alt+Esc)" },
        { u"Show all windows (\u2303\u2191)", u"Show all windows (Super+Up)" },
        { u"Press \u2318, to open the settings", u"Press Ctrl+, to open the settings" },
        { u"Zoom in (\u2318/\u2325 + scroll or pinch also works)", u"Zoom in (Ctrl/Alt + scroll or pinch also works)" },
        { u"Hold \u21E7 while dragging", u"Hold Shift while dragging" },
        { u"\u2318\u2326 deletes it", u"Ctrl+Del deletes it" },
    };
    // Two cases give the same pair of glyphs in opposite orders and both come out Ctrl+Shift, so
    // the desktop's own modifier order wins. A glyph with no key after it, as in the Hold and
    // slash cases, becomes its bare name with no plus. A text with no Mac term passes through
    // unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopTerms::text(c.original), QString::fromUtf16(c.expected));
}

// Runs each row's own original through the whole of text(), so no row's output, after every other
// row has also been applied, may still hold one of the listed Mac names or glyphs.
TEST(DesktopTerms, NoReplacementLeavesAMacOnlyNameBehind)
{
    for (const DesktopTerms::Replacement& row : DesktopTerms::table()) {
        const QString result = DesktopTerms::text(row.original);
        for (const char* word :
            { "macOS", "Finder", "System Settings", "this Mac", "\u2318", "\u2325", "\u21E7", "\u2303" })
            EXPECT_FALSE(result.contains(QString::fromUtf8(word))) << result.toStdString();
    }
}

// A modifier set with no key ends in a plus, ready for a key to follow, and no modifier gives an
// empty string; Ctrl+Comma is compared with Qt's native text rather than a literal, so the test
// holds whatever Qt's spelling is.
TEST(DesktopTerms, ShortcutTextsFollowQtsNativeTextAndNameTheLogoKeySuper)
{
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_1), "Ctrl+Shift+1");
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::ControlModifier, Qt::Key_Comma),
        QKeySequence(Qt::CTRL | Qt::Key_Comma).toString(QKeySequence::NativeText));
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::MetaModifier | Qt::AltModifier, Qt::Key_Left), "Super+Alt+Left");
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::ControlModifier | Qt::AltModifier), "Ctrl+Alt+");
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::MetaModifier), "Super+");
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::NoModifier), "");
    EXPECT_EQ(DesktopTerms::shortcutText(Qt::NoModifier, Qt::Key_PageUp), "PgUp");
}

// An earlier row's replacement changes the text before later rows are tried, so a longer phrase
// listed after a shorter row it contains could never match; every pair of rows is checked, so such
// phrases must come first.
TEST(DesktopTerms, APhraseComesBeforeTheShorterRowsItContains)
{
    const auto rows = DesktopTerms::table();
    for (size_t earlier = 0; earlier < rows.size(); ++earlier) {
        for (size_t later = earlier + 1; later < rows.size(); ++later) {
            const QString shorter = QString::fromUtf16(rows[earlier].original);
            const QString phrase = QString::fromUtf16(rows[later].original);
            EXPECT_FALSE(phrase.contains(shorter)) << phrase.toStdString() << " is never reached";
        }
    }
}
