/*
 * Exercises ImageFileWriter's naming, encoding and failure handling on real files in a temporary
 * folder. The fixture is also a TemporarySettings: its settings point quick saves at a 'shots'
 * subfolder, and its dir holds everything the tests create. Every save uses one fixed capture
 * time, so names are predictable and repeated saves collide on purpose. quickSave results are
 * compared with defaultFileName and uniqueURL, so the two ways of choosing a name must agree.
 * FailingFileSystem injects an error at a chosen step of the write, and the folder is listed
 * afterwards to prove nothing was left behind.
 */
#include "Utilities/ImageFileWriter.h"
#include "Settings/AppSettings.h"
#include "base/AppError.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"

#include "support/FailingFileSystem.h"
#include "support/TemporarySettings.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ImageFileWriterTest : public ::testing::Test, public TemporarySettings {
protected:
    // Nothing creates the 'shots' folder here, so the first quick save in a test must make it
    // itself.
    ImageFileWriterTest()
    {
        settings.setDestinationPath(dir.path() + "/shots");
        image.fill(QColor(10, 200, 30));
    }

    QString folder() const { return dir.path() + "/shots"; }
    // Creates an empty file under the save folder only to occupy a name; the folder must already
    // exist.
    void touch(const QString& name)
    {
        QFile f(folder() + "/" + name);
        f.open(QIODevice::WriteOnly);
    }

    QImage image { 64, 48, QImage::Format_RGB32 };
    // One fixed time for every save, so each call builds the same base name and collisions are
    // certain.
    const QDateTime when { QDate(2025, 3, 5), QTime(14, 7, 9) };
};

} // namespace

TEST_F(ImageFileWriterTest, NamesFollowTheDateAndCountUpWithinOneSecond)
{
    // The base name carries no extension and separates hours, minutes and seconds with dots.
    EXPECT_EQ(ImageFileWriter::defaultFileName(when), "Screenshot 2025-03-05 at 14.07.09");
    const QString first = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
    const QString second = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
    // Three saves in the same second: the first takes the bare name, and later ones append a space
    // and a counter starting at 2.
    const QString third = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
    EXPECT_EQ(first, folder() + "/Screenshot 2025-03-05 at 14.07.09.png");
    EXPECT_EQ(second, folder() + "/Screenshot 2025-03-05 at 14.07.09 2.png");
    EXPECT_EQ(third, folder() + "/Screenshot 2025-03-05 at 14.07.09 3.png");
}

TEST_F(ImageFileWriterTest, FormatDecidesExtensionAndEncoding)
{
    const QString png = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
    EXPECT_EQ(QImageReader(png).format(), "png");
    EXPECT_EQ(QImage(png).size(), image.size());

    settings.setFormat(ImageFormat::jpeg);
    // 5.0 is handed on as stored, and the save must still yield a file that reads back as JPEG.
    settings.setJpegQuality(5.0); // outside the slider's range: used as stored
    const QString jpg = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
    EXPECT_TRUE(jpg.endsWith(".jpg"));
    EXPECT_EQ(QImageReader(jpg).format(), "jpeg");
    settings.setJpegQuality(0.1);
    // Scaled to 640×480 so the file is large enough for the quality setting to change its size
    // measurably.
    const QString low = ImageFileWriter::quickSave(image.scaled(640, 480), settings, when).toLocalFile();
    settings.setJpegQuality(1.0);
    const QString high = ImageFileWriter::quickSave(image.scaled(640, 480), settings, when).toLocalFile();
    EXPECT_LT(QFileInfo(low).size(), QFileInfo(high).size()) << "the quality reaches the encoder";
}

TEST_F(ImageFileWriterTest, UniqueUrlSkipsFilesAndFoldersThenFallsBackToUuid)
{
    // A folder named 'a.png' counts as taken just as a file does; with 'a 2.png' also present, the
    // first free name is 'a 3.png'.
    QDir().mkpath(folder() + "/a.png");
    touch("a 2.png");
    EXPECT_EQ(
        ImageFileWriter::uniqueURL(QUrl::fromLocalFile(folder()), "a", "png").toLocalFile(), folder() + "/a 3.png");
    // The dot inside the stem stays part of the name, and only the given extension is appended,
    // giving 'b.tar.gz'.
    EXPECT_EQ(
        ImageFileWriter::uniqueURL(QUrl::fromLocalFile(folder()), "b.tar", "gz").toLocalFile(), folder() + "/b.tar.gz");

    touch("c.png");
    // Occupies 'c.png' and 'c 2' through 'c 9999', exhausting the counter, so uniqueURL falls back
    // to the stem, a hyphen and an upper-case UUID.
    for (int i = 2; i <= 9999; ++i)
        touch(QString("c %1.png").arg(i));
    const QString name
        = QFileInfo(ImageFileWriter::uniqueURL(QUrl::fromLocalFile(folder()), "c", "png").toLocalFile()).fileName();
    EXPECT_TRUE(QRegularExpression("^c-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
}

// A link in the save folder is a taken name whatever it points at, and a quick save never
// writes through one: a dangling link named like the capture would otherwise send the
// image wherever it points.
TEST_F(ImageFileWriterTest, LinksCountAsTakenNamesAndAreNeverWrittenThrough)
{
    // The link targets live outside the save folder, so any write through a link would show up
    // there.
    QDir().mkpath(dir.path() + "/elsewhere/folder");
    QFile existing(dir.path() + "/elsewhere/file.png");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const struct {
        const char* name;
        QString target;
    } cases[] = {
        { "a dangling link", dir.path() + "/elsewhere/missing.png" },
        { "a link to a file", dir.path() + "/elsewhere/file.png" },
        { "a link to a folder", dir.path() + "/elsewhere/folder" },
        { "a relative dangling link", "../elsewhere/relative.png" },
    };
    const QString stem = ImageFileWriter::defaultFileName(when);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        // Both the bare name and the ' 2' name are links, so in every case, dangling ones
        // included, the first free name must be ' 3'.
        ASSERT_TRUE(QFile::link(c.target, folder() + "/" + stem + ".png"));
        ASSERT_TRUE(QFile::link(c.target, folder() + "/" + stem + " 2.png"));
        EXPECT_EQ(ImageFileWriter::uniqueURL(QUrl::fromLocalFile(folder()), stem, "png").toLocalFile(),
            folder() + "/" + stem + " 3.png");

        // The quick save must land on that same ' 3' name and be a regular file holding the image.
        const QString saved = ImageFileWriter::quickSave(image, settings, when).toLocalFile();
        EXPECT_EQ(saved, folder() + "/" + stem + " 3.png");
        EXPECT_FALSE(QFileInfo(saved).isSymLink());
        EXPECT_EQ(QImage(saved).size(), image.size());
        EXPECT_TRUE(QFileInfo(folder() + "/" + stem + ".png").isSymLink()) << "the links stay as they were";
        // Only the two entries set up beforehand remain, so no link target was created, whether
        // the link was absolute or relative.
        EXPECT_EQ(QDir(dir.path() + "/elsewhere").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({ "file.png", "folder" }))
            << "nothing was written where a link points";
        // The linked file stays empty and the linked folder holds nothing.
        EXPECT_EQ(QFileInfo(dir.path() + "/elsewhere/file.png").size(), 0);
        EXPECT_TRUE(QDir(dir.path() + "/elsewhere/folder").isEmpty());
    }
}

TEST_F(ImageFileWriterTest, UnwritableFolderThrowsAndLeavesNothing)
{
    // A plain file in the path makes the 'shots' folder impossible to create, which gives the
    // unwritable case.
    QFile blocker(dir.path() + "/blocker");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    settings.setDestinationPath(dir.path() + "/blocker/shots");
    try {
        ImageFileWriter::quickSave(image, settings, when);
        FAIL() << "expected a failure";
    } catch (const AppError& e) {
        EXPECT_FALSE(e.localizedDescription().isEmpty());
    }
    EXPECT_THROW(ImageFileWriter::quickSave(QImage(), settings, when), AppError) << "a null image cannot be encoded";
}

// A disk that fills, or any later step that fails, throws and leaves no file behind: no
// 0-byte or cut-off image under a name the user would take for the capture.
TEST_F(ImageFileWriterTest, AFailingDiskThrowsAndLeavesNoPartialFile)
{
    const struct {
        const char* name;
        FailingFileSystem::Step step;
        size_t room;
    } cases[] = {
        { "full disk", FailingFileSystem::Step::write, 0 },
        { "disk fills after 100 bytes", FailingFileSystem::Step::write, 100 },
        { "sync fails", FailingFileSystem::Step::fsync, 0 },
        { "rename fails", FailingFileSystem::Step::rename, 0 },
    };
    // Each failure step is tried with both formats, and the save folder is checked after each try.
    for (const ImageFormat format : { ImageFormat::png, ImageFormat::jpeg }) {
        settings.setFormat(format);
        for (const auto& c : cases) {
            // Built anew for each case so every case starts fresh, and it fails only while in
            // scope; 'room' is how many bytes are written before the disk reports full.
            FailingFileSystem disk(c.step, c.room);
            try {
                ImageFileWriter::quickSave(image, settings, when);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const AppError& e) {
                EXPECT_FALSE(e.localizedDescription().isEmpty()) << c.name;
            }
            // Hidden files are listed too, so a leftover temporary file would show up as well as
            // the final name.
            EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.name;
        }
    }
}
