#include "platform/DesktopTerms.h"

#include <gtest/gtest.h>

TEST(DesktopTerms, TextsNameThisDesktopsPlacesAndKeepTheirOtherWords)
{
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
        { u"Screenshots, scrolling capture, screen recording and annotation for macOS",
            u"Screenshots, scrolling capture, screen recording and annotation for Linux" },
        { u"macOS needs your permission before this app can capture the screen.",
            u"The system needs your permission before this app can capture the screen." },
        { u"Capture Full Screen", u"Capture Full Screen" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopTerms::text(c.original), QString::fromUtf16(c.expected));
}

TEST(DesktopTerms, NoReplacementLeavesAMacOnlyNameBehind)
{
    for (const DesktopTerms::Replacement& row : DesktopTerms::table()) {
        const QString result = DesktopTerms::text(row.original);
        for (const char* word : { "macOS", "Finder", "System Settings", "this Mac" })
            EXPECT_FALSE(result.contains(QLatin1String(word))) << result.toStdString();
    }
}
