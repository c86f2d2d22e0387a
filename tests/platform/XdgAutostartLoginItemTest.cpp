/*
 * Tests an autostart login item that keeps a desktop entry file in a given folder for a given
 * executable. Each test builds an item over a temporary folder and rewrites the entry file by hand
 * between steps. It then checks status(), startsAnotherProgram(), registerItem() and
 * unregisterItem() against that file, along with the static helpers execLine, programOf and
 * preferredExecutable. Within one test, each expectation depends on the entry that the lines
 * before it left behind.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Truncates and replaces the file, so each rewrite of the entry keeps no lines of the one before
// it.
void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

} // namespace

TEST(XdgAutostartLoginItem, StatusFollowsTheEntry)
{
    QTemporaryDir dir;
    // The autostart folder does not exist yet, so the first status sees no entry, and registerItem
    // has to create the folder for the entry to appear.
    XdgAutostartLoginItem item(dir.path() + "/autostart", QCoreApplication::applicationFilePath());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // An entry switched off from outside, by Hidden=true here or by the enabled key set to false
    // below, is reported as requiresApproval rather than notRegistered.
    write(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    write(item.entryPath(), "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);

    // Registering again replaces the switched-off entry and brings the status back to enabled.
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.unregisterItem();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Unregistering removes the file rather than marking it hidden.
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

TEST(XdgAutostartLoginItem, AnEntryOfAnotherCopyIsNotThisProgramsUntilRegisteredAgain)
{
    QTemporaryDir dir;
    // A path with a space, naming another copy of the program; no file is made there, since the
    // entry only names it.
    const QString other = dir.path() + "/old build/brimlow-desktop";
    XdgAutostartLoginItem item(dir.path(), QCoreApplication::applicationFilePath());
    write(item.entryPath(),
        "[Desktop Entry]\nType=Application\nExec=" + XdgAutostartLoginItem::execLine(other).toUtf8() + "\n");
    // An entry whose Exec names another executable does not count as this item's, yet
    // startsAnotherProgram reports that it is there.
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item.startsAnotherProgram());
    // Registering overwrites that entry with this program's own Exec line.
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_FALSE(item.startsAnotherProgram());

    // Switched off in the desktop's settings, whichever program it names.
    write(item.entryPath(),
        "[Desktop Entry]\nExec=" + XdgAutostartLoginItem::execLine(other).toUtf8() + "\nHidden=true\n");
    // Hidden takes precedence over the Exec comparison: the status is requiresApproval, and the
    // entry is not counted as another program's.
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    EXPECT_FALSE(item.startsAnotherProgram());
    // The same program through a link is this one.
    const QString link = dir.path() + "/link";
    // A symbolic link to the test binary still counts as this program, and the trailing argument
    // in Exec plays no part in the comparison.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), link));
    write(item.entryPath(), "[Desktop Entry]\nExec=" + XdgAutostartLoginItem::execLine(link).toUtf8() + " --flag\n");
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST(XdgAutostartLoginItem, MissingExecutableIsNotFoundAndCannotRegister)
{
    QTemporaryDir dir;
    // The executable's folder does not exist, so the status is notFound and registration throws
    // AppError.
    XdgAutostartLoginItem item(dir.path(), dir.path() + "/gone/brimlow-desktop");
    EXPECT_EQ(item.status(), LoginItemStatus::notFound);
    EXPECT_THROW(item.registerItem(), AppError);
}

TEST(XdgAutostartLoginItem, ExecQuotesPathsSoTheyReachTheProgramUnchanged)
{
    // A space needs only the surrounding double quotes.
    EXPECT_EQ(XdgAutostartLoginItem::execLine("/opt/My Apps/brimlow"), "\"/opt/My Apps/brimlow\"");
    EXPECT_EQ(XdgAutostartLoginItem::execLine(R"(/a"b$c`d\e%f)"), R"("/a\\"b\\$c\\`d\\\\e%%f")");
    // programOf has to undo execLine exactly, including a path that already holds a literal %%.
    for (const QString path : { "/opt/My Apps/brimlow", R"(/a"b$c`d\e%f)", "/x/100%%/y" })
        EXPECT_EQ(XdgAutostartLoginItem::programOf(XdgAutostartLoginItem::execLine(path)), path);
    // Without quotes, the program is the text up to the first space, and the arguments are
    // dropped.
    EXPECT_EQ(XdgAutostartLoginItem::programOf("/usr/bin/brimlow-desktop --hidden"), "/usr/bin/brimlow-desktop");
    // An empty Exec gives an empty program.
    EXPECT_EQ(XdgAutostartLoginItem::programOf(""), "");
}

TEST(XdgAutostartLoginItem, TheEntryStartsTheInstalledProgramRatherThanABuildTreeCopy)
{
    QTemporaryDir dir;
    const QString build = dir.path() + "/build";
    const QString installed = dir.path() + "/prefix/bin/brimlow-desktop";
    const QString elsewhere = dir.path() + "/opt/brimlow-desktop";
    for (const QString& path : { build + "/src/brimlow-desktop", installed, elsewhere }) {
        QDir().mkpath(QFileInfo(path).path());
        write(path, "#!/bin/sh\n");
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString fromBuild = build + "/src/brimlow-desktop";
    // A copy running from under the build folder is replaced by the installed one when that
    // exists.
    EXPECT_EQ(XdgAutostartLoginItem::preferredExecutable(fromBuild, installed, build), installed);
    EXPECT_EQ(XdgAutostartLoginItem::preferredExecutable(elsewhere, installed, build), elsewhere)
        << "a copy installed elsewhere starts itself";
    EXPECT_EQ(
        XdgAutostartLoginItem::preferredExecutable(fromBuild, dir.path() + "/none/brimlow-desktop", build), fromBuild)
        << "nothing installed: the build tree's program";

    // Registering with the preferred path writes the installed program into Exec.
    XdgAutostartLoginItem item(
        dir.path() + "/autostart", XdgAutostartLoginItem::preferredExecutable(fromBuild, installed, build));
    item.registerItem();
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=" + XdgAutostartLoginItem::execLine(installed).toUtf8() + "\n"))
        << text.toStdString();
    // The Icon key holds a bare name rather than a file path.
    EXPECT_TRUE(text.contains("\nIcon=brimlow-desktop\n"));
}
