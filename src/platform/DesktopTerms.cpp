#include "platform/DesktopTerms.h"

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
    { u"a macOS limitation", u"a limitation of the desktop" },
    { u"for macOS", u"for Linux" },
    { u"macOS needs your permission", u"The system needs your permission" },
    { u"macOS", u"the system" },
};

} // namespace

std::span<const DesktopTerms::Replacement> DesktopTerms::table()
{
    return rows;
}

QString DesktopTerms::text(QStringView original)
{
    QString result = original.toString();
    for (const Replacement& row : rows)
        result.replace(QString::fromUtf16(row.original), QString::fromUtf16(row.here));
    return result;
}
