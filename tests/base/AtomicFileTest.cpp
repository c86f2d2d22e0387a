/*
 * Tests AtomicFile's write and writeNew against injected and real failures, symbolic links and
 * file modes, and checks that UserDefaults and XdgAutostartLoginItem go through it.
 * FailingFileSystem makes one step of a write fail while it is in scope, and failureCases lists
 * the steps shared by the first and fourth tests. On failure the old contents must stay, no
 * temporary file may remain, and the thrown AppError must name the file. On success, write goes
 * through a link to the file it names and keeps that file's mode, while writeNew replaces the link
 * itself.
 */
#include "base/AtomicFile.h"
#include "base/AppError.h"
#include "base/UserDefaults.h"
#include "platform/linux/XdgAutostartLoginItem.h"

#include "support/FailingFileSystem.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file compares as empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct FailureCase {
    const char* name;
    FailingFileSystem::Step step;
    // For a write failure, how many bytes succeed before the disk reports full; it is 0 for the
    // other steps.
    size_t bytesBeforeFull;
};

// A disk that is full from the start, one that fills part-way, and every later step failing.
const FailureCase failureCases[] = {
    { "disk full at the first byte", FailingFileSystem::Step::write, 0 },
    { "disk full part-way", FailingFileSystem::Step::write, 7 },
    { "sync fails", FailingFileSystem::Step::fsync, 0 },
    { "close fails", FailingFileSystem::Step::close, 0 },
    { "rename fails", FailingFileSystem::Step::rename, 0 },
};

} // namespace

TEST(AtomicFile, AFailedStepLeavesTheOldFileAndNoTemporaryAndSaysWhy)
{
    for (const FailureCase& c : failureCases) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/file.png";
        // Written before the fake is in place, so it succeeds and sets up known old contents.
        AtomicFile::write(path, "old contents");
        {
            FailingFileSystem disk(c.step, c.bytesBeforeFull);
            try {
                // 4096 bytes, so even the part-way case with 7 bytes of room fails inside the
                // write.
                AtomicFile::write(path, QByteArray(4096, 'n'));
                ADD_FAILURE() << c.name << ": no error reported";
            } catch (const AppError& error) {
                // The message must name the file being written, here file.png.
                EXPECT_TRUE(error.localizedDescription().contains("file.png")) << c.name;
            }
        }
        EXPECT_EQ(readFile(path), "old contents") << c.name;
        // Hidden files are listed too, so a leftover temporary file would show up.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "file.png" }) << c.name;

        // Without an old file, nothing at all is left.
        const QString fresh = dir.path() + "/fresh.png";
        {
            FailingFileSystem disk(c.step, c.bytesBeforeFull);
            EXPECT_THROW(AtomicFile::write(fresh, QByteArray(4096, 'n')), AppError) << c.name;
        }
        EXPECT_FALSE(QFile::exists(fresh)) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "file.png" }) << c.name;
    }
}

TEST(AtomicFile, ReplacesTheFileALinkNamesAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/real.json";
    AtomicFile::write(target, "one");
    // 0640 differs from the usual 0644, so finding it after the rewrite shows the mode was carried
    // over.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(target, dir.path() + "/link.json"));

    // Written through the link: real.json gets the new contents while the link itself stays a
    // link.
    AtomicFile::write(dir.path() + "/link.json", "two");
    EXPECT_TRUE(QFileInfo(dir.path() + "/link.json").isSymLink());
    EXPECT_EQ(readFile(target), "two");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, ANewFileTakesTheLinksPlaceAndLeavesItsTargetAlone)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target.png";
    const QString other = dir.path() + "/other.png";
    AtomicFile::write(other, "kept");
    // target is never created, so the first pass uses a dangling link; other exists, so the second
    // pass uses a live one.
    for (const QString& pointee : { target, other }) {
        SCOPED_TRACE(pointee.toStdString());
        const QString path = dir.path() + "/new.png";
        // Clears the previous pass's file so the link can be made again.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(pointee, path));
        // writeNew replaces the link with a regular file and leaves whatever the link pointed at
        // untouched.
        AtomicFile::writeNew(path, "fresh");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readFile(path), "fresh");
        EXPECT_FALSE(QFileInfo::exists(target)) << "a dangling link does not come to life";
        EXPECT_EQ(readFile(other), "kept");
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({ "new.png", "other.png" }))
        << "no temporary file is left";
}

TEST(AtomicFile, SettingsAndTheAutostartEntryGoThroughIt)
{
    LogCapture log;
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    UserDefaults defaults(path);
    defaults.setString("format", "jpeg");
    const QByteArray before = readFile(path);

    // The entry path is checked directly after each failure, since the autostart folder is not a
    // file in the final listing.
    XdgAutostartLoginItem item(dir.path() + "/autostart", QCoreApplication::applicationFilePath());
    for (const FailureCase& c : failureCases) {
        FailingFileSystem disk(c.step, c.bytesBeforeFull);
        // The value is set again on each pass; the in-memory value changes while the disk write
        // fails, and lastWriteSucceeded reports that.
        defaults.setString("format", "png");
        EXPECT_FALSE(defaults.lastWriteSucceeded()) << c.name;
        EXPECT_EQ(defaults.string("format"), "png") << c.name << ": the session keeps the new value";
        EXPECT_EQ(readFile(path), before) << c.name;
        EXPECT_THROW(item.registerItem(), AppError) << c.name;
        EXPECT_FALSE(QFile::exists(item.entryPath())) << c.name;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "defaults.json" });
    // Each failed settings write logs one line, so the count must equal the number of cases.
    EXPECT_EQ(log.lines.filter("UserDefaults: cannot write").size(), qsizetype(std::size(failureCases)));
}

// The injected failures above run everywhere; where the test may mount a small tmpfs (as
// root), the same holds on a disk that is really full.
TEST(AtomicFile, ARealFullDiskIsReportedAndLosesNothing)
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Mounting needs privileges, so without them the test is skipped instead of failing.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    // Unmounts on every exit path, failed assertions included, so the tmpfs does not outlive the
    // test.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount { mountPoint };

    const QString path = dir.path() + "/defaults.json";
    // Written while space remains, giving the contents that must survive the failed write.
    AtomicFile::write(path, "{\"format\": \"jpeg\"}\n");
    {
        QFile filler(dir.path() + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // Unbuffered 4096-byte writes go on until one comes up short, leaving the 64k tmpfs
        // without room for another block.
        while (filler.write(block) == block.size()) { }
    }
    // 8192 bytes cannot fit after the filler, so this write fails on a disk that is really full.
    EXPECT_THROW(AtomicFile::write(path, QByteArray(8192, ' ')), AppError);
    EXPECT_EQ(readFile(path), "{\"format\": \"jpeg\"}\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList { "defaults.json", "filler" }));
}
