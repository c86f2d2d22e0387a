/*
 * Checks that refreshing launch at login at start-up reads an existing autostart entry and
 * rewrites it only when it names another copy of the program. Each case writes an entry into a
 * temporary autostart folder and builds fresh settings objects around the real
 * XdgAutostartLoginItem. It then calls refreshLaunchAtLogin, reads launchAtLogin back and compares
 * the file on disk with what was expected.
 */
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing entry never matches a
// written one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A start of the program refreshes launch at login against the entry in the autostart folder.
class AutostartEntryRefreshTest : public ::testing::Test {
protected:
    // section('/', 0, -2) drops the last path component, so for <dir>/autostart/<name> the folder
    // made is <dir>/autostart. The settings objects are rebuilt on every call around the same
    // defaults file in the temporary folder.
    bool refreshWith(const QByteArray& entry)
    {
        QDir().mkpath(item.entryPath().section('/', 0, -2));
        QFile f(item.entryPath());
        // Truncate matters because the cases of one test reuse the same entry path, and a shorter
        // entry must not keep the tail of a longer one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(entry);
        f.close();
        UserDefaults defaults(dir.path() + "/defaults.json");
        NotificationCenter center;
        AppSettings settings(defaults, item, center);
        settings.refreshLaunchAtLogin();
        return settings.launchAtLogin();
    }

    // Declared before item because members are built in declaration order, and item's folder is
    // taken from dir.
    QTemporaryDir dir;
    const QString program = QCoreApplication::applicationFilePath();
    XdgAutostartLoginItem item { dir.path() + "/autostart", program };
};

TEST_F(AutostartEntryRefreshTest, EntriesTheUserWroteAreLeftByteForByteAndCountAsOn)
{
    // execLine gives the Exec value the item writes for this program. The env case wraps it, so
    // the line still names this copy but remains the user's own.
    const QByteArray quoted = XdgAutostartLoginItem::execLine(program).toUtf8();
    const QByteArray execs[] = {
        "/home/user/bin/start-brimlow.sh --quiet",
        "env QT_SCALE_FACTOR=1.5 " + quoted,
        "sh -c \"sleep 20; exec /opt/old/brimlow-desktop\"",
        // A name looked up on the PATH is the user's choice of copy.
        "brimlow-desktop --quiet",
    };
    for (const QByteArray& exec : execs) {
        // CRLF endings, extra keys and a comment line make any rewrite, even one that only
        // reformats the file, fail the byte comparison.
        const QByteArray entry = "[Desktop Entry]\r\nType=Application\r\nName=Brimlow (mine)\r\nExec=" + exec
            + "\r\nX-GNOME-Autostart-Delay=10\r\nOnlyShowIn=XFCE;\r\n# keep me\r\n";
        EXPECT_TRUE(refreshWith(entry)) << exec.toStdString();
        EXPECT_EQ(contents(item.entryPath()).toStdString(), entry.toStdString());
    }
}

TEST_F(AutostartEntryRefreshTest, AnEntryOfAnotherCopyGetsOnlyItsProgramPathChanged)
{
    const QByteArray quoted = XdgAutostartLoginItem::execLine(program).toUtf8();
    // Each program token is swapped for quoted while arguments, spacing and field codes after it
    // stay. A quoted path containing a space and a path with an escape sequence each count as one
    // token.
    const struct {
        QByteArray exec;
        QByteArray repointed;
    } cases[] = {
        { "/opt/old/brimlow-desktop", quoted },
        { "env QT_SCALE_FACTOR=1.5 LANG=de_DE.UTF-8 /opt/old/brimlow-desktop --quiet",
            "env QT_SCALE_FACTOR=1.5 LANG=de_DE.UTF-8 " + quoted + " --quiet" },
        { "\"/home/u/old build/brimlow-desktop\"  --quiet %U", quoted + "  --quiet %U" },
        { "/home/u/old\\\\sbuild/brimlow-desktop --quiet", quoted + " --quiet" },
    };
    for (const auto& c : cases) {
        const QByteArray before = "[Desktop Entry]\nType=Application\nExec=" + c.exec
            + "\nX-GNOME-Autostart-Delay=10\nOnlyShowIn=XFCE;\n\n[Desktop Action x]\nExec=/opt/old/brimlow-desktop\n";
        // Only the main group's Exec: the action's own line stays too.
        QByteArray after = before;
        // In the first case the action group's line is identical to the main one. indexOf finds
        // the first hit, which is the main group's line, so only that line is replaced in the
        // expected text.
        const QByteArray oldLine = "Exec=" + c.exec + "\n";
        after.replace(after.indexOf(oldLine), oldLine.size(), "Exec=" + c.repointed + "\n");
        EXPECT_TRUE(refreshWith(before)) << c.exec.toStdString();
        EXPECT_EQ(contents(item.entryPath()).toStdString(), after.toStdString());
        // A rewritten entry must still read as enabled.
        EXPECT_EQ(item.status(), LoginItemStatus::enabled) << c.exec.toStdString();
    }
}

} // namespace
