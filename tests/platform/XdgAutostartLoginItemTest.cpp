#include "platform/linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
    XdgAutostartLoginItem item(dir.path() + "/autostart", QCoreApplication::applicationFilePath());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    write(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);
    write(item.entryPath(), "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(item.status(), LoginItemStatus::requiresApproval);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.unregisterItem();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(QFile::exists(item.entryPath()));
}

TEST(XdgAutostartLoginItem, MissingExecutableIsNotFoundAndCannotRegister)
{
    QTemporaryDir dir;
    XdgAutostartLoginItem item(dir.path(), dir.path() + "/gone/brimlow-desktop");
    EXPECT_EQ(item.status(), LoginItemStatus::notFound);
    EXPECT_THROW(item.registerItem(), AppError);
}

TEST(XdgAutostartLoginItem, ExecQuotesPathsSoTheyReachTheProgramUnchanged)
{
    EXPECT_EQ(XdgAutostartLoginItem::execLine("/opt/My Apps/brimlow"), "\"/opt/My Apps/brimlow\"");
    EXPECT_EQ(XdgAutostartLoginItem::execLine(R"(/a"b$c`d\e%f)"), R"("/a\\"b\\$c\\`d\\\\e%%f")");
}
