/*
 * Tests for turning an edited capture into output: flattening the crop and annotations into one
 * image, copying it to the clipboard, and saving it through the overwrite alert and the save
 * panel. Each test builds a model with the fixture's makeModel and queues answers on the alert and
 * panel fakes. It then calls copyImage or saveAs and checks the fakes' recorded requests and the
 * files left on disk. The helpers make images whose pixels name their own position, read the real
 * encoding of a written file, and compare pixels across formats. HeldPool occupies every thread of
 * the global pool, so work the model hands to it cannot start until a test lets go.
 */
#include "EditorFixture.h"

#include "EditWhileWriting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace {

// Every pixel tells where it is: red = x, green = row from the top, blue = 77.
QImage coordinateImage(int width, int height)
{
    // With Format_RGB32 every pixel is opaque. In the 200 × 120 images used here no channel wraps
    // at 256, so pixel (11, 50) is the only one with red 11 and green 50.
    QImage image(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, row, qRgb(x % 256, row % 256, 77));
    return image;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which never equals the non-empty contents
    // the tests compare against.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The encoding by the file's first bytes, whatever its name says.
QString encoding(const QString& path)
{
    // Four bytes cover both checks: the PNG signature begins 0x89 'P' 'N' 'G' and a JPEG stream
    // begins FF D8 FF. Shorter or other files give "unknown".
    const QByteArray head = readAll(path).left(4);
    if (head.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    return QStringLiteral("unknown");
}

// The same pixels, whatever the formats the images came in.
bool samePixels(const QImage& a, const QImage& b)
{
    // QImage equality also compares formats, so converting both sides to one format leaves only
    // size and pixel values to decide.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Keeps every thread of the global pool busy until let go, so work handed to it waits.
class HeldPool {
public:
    // Queues one blocking task per pool thread. Acquiring m_threads permits returns only once
    // every task is running, so each thread is taken before the constructor ends.
    HeldPool()
        : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(m_threads);
    }
    // Letting go here unblocks the tasks even when a test returns early, so no pool thread stays
    // waiting on a semaphore this object owns.
    ~HeldPool() { letGo(); }
    // The queued tasks hold this object's address, so it can be neither copied nor assigned.
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void letGo()
    {
        // std::exchange makes the release happen once: an explicit letGo followed by the
        // destructor releases m_threads permits in total, not twice that.
        if (!std::exchange(m_released, true))
            m_release.release(m_threads);
    }

private:
    // Fixed at construction, so the permits released always match the tasks started, whatever the
    // pool's limit becomes later.
    const int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_released = false;
};

class EditorExportTest : public EditorFixture {
protected:
    // Creates the settings destination folder and writes plain text at the automatic save path.
    // saveAs then finds an existing file, and a test can tell the file was rewritten because its
    // bytes no longer read "automatic save".
    EditorExportTest()
    {
        QDir().mkpath(path("shots"));
        QFile file(autoSavedPath);
        file.open(QIODevice::WriteOnly);
        file.write("automatic save");
    }

    // An edited model whose capture was saved automatically.
    std::unique_ptr<EditorViewModel> editedModel()
    {
        // The rectangle makes the model differ from the capture, so the model has unsaved edits
        // and saveAs has something to write.
        auto model = makeModel(base, QUrl::fromLocalFile(autoSavedPath));
        Annotation a(AnnotationKind::rectangle);
        a.rect = QRectF(20, 20, 40, 30);
        model->add(a);
        return model;
    }

    const QImage base = coordinateImage(200, 120);
    // path() works in this initialiser because the fixture base is built before these members. The
    // overwrite alert quotes only this path's file name.
    const QString autoSavedPath = path("shots/Screenshot 2025-01-02 at 03.04.05.png");
};

} // namespace

TEST_F(EditorExportTest, FractionalCropKeepsWholePixelsCopiedOneToOne)
{
    const auto model = makeModel(base);
    model->applyCrop(QRectF(10.6, 20.3, 100.7, 50.9));
    const std::optional<QImage> image = model->compositedImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(100, 50)) << "fractions dropped";
    // The origin snaps to (11, 20): the top-left output pixel is base pixel (11, row 120 - 20 - 50).
    EXPECT_EQ(image->pixel(0, 0) & 0xFFFFFF, base.pixel(11, 50) & 0xFFFFFF);
    // Only the low 24 bits are compared, leaving out the alpha byte. The bottom-right output pixel
    // is 99 columns and 49 rows on from the origin, base pixel (11 + 99, 50 + 49) = (110, 99).
    // With the 100 × 50 size, this shows each whole pixel is copied once, unscaled.
    EXPECT_EQ(image->pixel(99, 49) & 0xFFFFFF, base.pixel(110, 99) & 0xFFFFFF);
    EXPECT_FALSE(image->hasAlphaChannel()) << "an opaque capture gives an opaque image";
}

TEST_F(EditorExportTest, AnnotationsLandWhereTheCanvasShowsThemAndAreCutAtTheEdges)
{
    QImage plain(200, 120, QImage::Format_RGB32);
    plain.fill(Qt::black);
    const auto model = makeModel(plain);
    model->applyCrop(QRectF(50, 40, 100, 60));
    Annotation line(AnnotationKind::line);
    line.color = QColor(0, 255, 0);
    line.lineWidth = 2;
    // Absolute coordinates; the line runs out of the crop on both sides.
    line.startPoint = QPointF(0, 70);
    line.endPoint = QPointF(200, 70);
    model->add(line);
    Annotation marker(AnnotationKind::rectangle);
    marker.rect = QRectF(60, 50, 20, 20);
    marker.color = QColor(0, 0, 255);
    model->add(marker);
    const QImage image = *model->compositedImage();
    ASSERT_EQ(image.size(), QSize(100, 60));
    // y = 70 is 30 above the crop's bottom (40): row 60 - 1 - 30 from the top.
    EXPECT_EQ(image.pixelColor(0, 29), QColor(0, 255, 0));
    // Green in column 0 and in column 99 shows the line is cut at both crop edges, not dropped for
    // running outside the crop.
    EXPECT_EQ(image.pixelColor(99, 29), QColor(0, 255, 0));
    // The rectangle's left edge at x = 60 is column 10; its bottom edge y = 50 is row 49.
    EXPECT_EQ(image.pixelColor(10, 40).blue(), 255);
    EXPECT_EQ(image.pixelColor(20, 49).blue(), 255);
    // Row 40 is y = 40 + 60 - 1 - 40 = 59, inside the rectangle's 50 to 70. Column 20 is x = 70,
    // between its edges at 60 and 80.
    EXPECT_EQ(image.pixelColor(20, 40), QColor(Qt::black)) << "inside the outline the capture shows";
}

TEST_F(EditorExportTest, CropOfLessThanAPixelGivesNothingToCopyOrSave)
{
    const auto model = makeModel(base, QUrl::fromLocalFile(autoSavedPath));
    clipboard.setText("kept");
    // Resetting the count after setText leaves only writes made by the model to be counted.
    clipboard.writes = 0;
    // Clipped to the 200-pixel-wide image, this crop is 0.5 pixels wide: it is recorded, but no
    // whole pixel is left to flatten.
    model->applyCrop(QRectF(199.5, 0, 20, 20));
    ASSERT_TRUE(model->cropRect());
    EXPECT_FALSE(model->compositedImage());
    EXPECT_FALSE(model->copyImage());
    EXPECT_EQ(clipboard.writes, 0);
    EXPECT_EQ(clipboard.text(), "kept");
    // With nothing to flatten, saveAs shows neither the overwrite question nor the panel, although
    // the automatic file exists.
    model->saveAs();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(savePanel.shown.empty());
}

TEST_F(EditorExportTest, CopyReplacesTheClipboardWithTheFlattenedImage)
{
    const auto model = editedModel();
    clipboard.setText("old text");
    EXPECT_TRUE(model->copyImage());
    EXPECT_EQ(clipboard.image().size(), base.size());
    // The earlier text is gone, so the copy replaces the whole clipboard rather than adding an
    // image beside the text.
    EXPECT_TRUE(clipboard.text().isEmpty());
    EXPECT_FALSE(model->documentSaved()) << "copying is no save";
}

TEST_F(EditorExportTest, OverwriteAlertAnswers)
{
    struct Case {
        const char* name;
        int answer;
        bool panelShown;
        bool autoFileRewritten;
    };
    // Each answer is the index of the pressed button in the order checked below: 0 Overwrite, 1
    // Save as New File…, 2 Cancel.
    const Case cases[] = {
        { "Overwrite", 0, false, true },
        { "Save as New File", 1, true, false },
        { "Cancel", 2, false, false },
    };
    for (const Case& c : cases) {
        alerts.shown.clear();
        savePanel.shown.clear();
        // A distinct name per answer keeps a file saved by one case from satisfying another case's
        // exists check.
        const QString chosen = path(QStringLiteral("shots/chosen %1.png").arg(c.answer));
        savePanel.answers = { chosen };
        // Rewriting the text gives each case the same unedited automatic file, even after the
        // Overwrite case turned it into an image.
        QFile::remove(autoSavedPath);
        QFile stale(autoSavedPath);
        stale.open(QIODevice::WriteOnly);
        stale.write("automatic save");
        stale.close();

        const auto model = editedModel();
        alerts.answers = { c.answer };
        model->saveAs();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.name;
        const AlertRequest& alert = alerts.shown.front();
        EXPECT_EQ(alert.title, "This capture is already saved");
        EXPECT_EQ(alert.text,
            QString::fromUtf8("It was saved automatically as Screenshot 2025-01-02 at 03.04.05.png. Overwrite that "
                              "file with your edits, or keep it and save the edits as a new file?"));
        EXPECT_EQ(alert.buttons, QStringList({ "Overwrite", QString::fromUtf8("Save as New File\u2026"), "Cancel" }));
        EXPECT_EQ(alert.style, AlertRequest::Style::warning);
        EXPECT_EQ(savePanel.shown.size(), c.panelShown ? 1u : 0u) << c.name;
        // Rewritten means the bytes no longer equal the text written above. Save as New File and
        // Cancel must leave the file as it was.
        EXPECT_EQ(readAll(autoSavedPath) != "automatic save", c.autoFileRewritten) << c.name;
        EXPECT_EQ(QFile::exists(chosen), c.panelShown) << c.name;
        // Any answer but Cancel ends with a file holding the edits, so the document counts as
        // saved and nothing is left unsaved.
        EXPECT_EQ(model->documentSaved(), c.answer != 2) << c.name;
        EXPECT_EQ(model->hasUnsavedChanges(), c.answer == 2) << c.name;
    }
}

TEST_F(EditorExportTest, WithoutTheAutomaticFileThePanelOpensAtOnce)
{
    QFile::remove(autoSavedPath);
    const auto model = editedModel();
    // No file at the automatic path means no overwrite question. With no queued panel answer, the
    // fake panel reports a cancel.
    model->saveAs();
    EXPECT_TRUE(alerts.shown.empty());
    ASSERT_EQ(savePanel.shown.size(), 1u);
    const SavePanelRequest& request = savePanel.shown.front();
    EXPECT_EQ(request.title, "Save the edited image (including all annotations)");
    // The panel opens in the destination the fixture put in the settings.
    EXPECT_EQ(request.directory, path("shots"));
    EXPECT_EQ(request.allowedExtensions, QStringList({ "png" }));
    // The suggested name is a timestamp, optionally followed by a space and a number, ending in
    // the extension of the format setting.
    EXPECT_TRUE(QRegularExpression(R"(^Screenshot \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d( \d+)?\.png$)")
                    .match(request.fileName)
                    .hasMatch())
        << request.fileName.toStdString();
    EXPECT_FALSE(model->documentSaved()) << "cancelled (no answer)";
    EXPECT_TRUE(workspace.revealed.empty());

    // A second saveAs on the same model reads the setting again: the extension list and the
    // suggested name follow the format at each call.
    settings.setFormat(ImageFormat::jpeg);
    model->saveAs();
    EXPECT_EQ(savePanel.shown.back().allowedExtensions, QStringList({ "jpg", "jpeg" }));
    EXPECT_TRUE(savePanel.shown.back().fileName.endsWith(".jpg"));
}

TEST_F(EditorExportTest, EncodingFollowsTheExtensionInAnyLetterCase)
{
    settings.setFormat(ImageFormat::jpeg);
    // The chosen name decides the encoding. .jpg and .jpeg in any letter case give JPEG, and only
    // the last extension counts. Anything else, even a name with no extension, gives PNG although
    // the setting says JPEG.
    const std::pair<const char*, const char*> cases[] = {
        { "a.JPG", "jpeg" },
        { "b.Jpeg", "jpeg" },
        { "c.jpg", "jpeg" },
        { "d.PNG", "png" },
        { "e.tiff", "png" },
        { "f", "png" },
        { "g.jpg.png", "png" },
    };
    for (const auto& [name, format] : cases) {
        const auto model = editedModel();
        const QString target = path(QStringLiteral("shots/") + name);
        savePanel.answers = { target };
        // The automatic file still exists for each new model, so the overwrite question comes
        // first. Answer 1 leads to the panel, which returns the target.
        alerts.answers = { 1 };
        model->saveAs();
        EXPECT_EQ(encoding(target), format) << name;
        EXPECT_EQ(QImage(target).size(), base.size()) << name;
        EXPECT_TRUE(model->documentSaved()) << name;
    }

    // The format setting says JPEG, but overwriting the automatic PNG file keeps PNG.
    const auto model = editedModel();
    alerts.answers = { 0 };
    model->saveAs();
    EXPECT_EQ(encoding(autoSavedPath), "png");
}

TEST_F(EditorExportTest, SuccessfulSaveRevealsTheFileWhenTheSettingIsOn)
{
    const auto model = editedModel();
    alerts.answers = { 0 };
    model->saveAs();
    // Each reveal is recorded as a list of paths. With the fixture's settings, a successful
    // overwrite reveals the written file once.
    ASSERT_EQ(workspace.revealed.size(), 1u);
    EXPECT_EQ(workspace.revealed.front(), QStringList({ autoSavedPath }));

    settings.setRevealAfterSave(false);
    Annotation more(AnnotationKind::line);
    // Even an empty line is a new edit after the save, so the second saveAs has something to write
    // and asks again about the now-PNG automatic file.
    model->add(more);
    EXPECT_TRUE(model->hasUnsavedChanges());
    alerts.answers = { 0 };
    model->saveAs();
    EXPECT_EQ(workspace.revealed.size(), 1u);
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_EQ(alerts.shown.size(), 2u) << "only the two overwrite questions";
}

TEST_F(EditorExportTest, FailedWriteReportsAndLeavesTheDestinationAndStateUntouched)
{
    // Into a folder that does not exist.
    auto model = editedModel();
    // Removing the file after the model exists sends saveAs straight to the panel, whose answer
    // names a folder that does not exist.
    QFile::remove(autoSavedPath);
    savePanel.answers = { path("missing/folder/out.png") };
    model->saveAs();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, "Saving the file failed");
    EXPECT_FALSE(alerts.shown.front().text.isEmpty()) << "the reason is shown";
    EXPECT_TRUE(alerts.shown.front().buttons.isEmpty()) << "the single default button";
    EXPECT_FALSE(model->documentSaved());
    // A failed write keeps the edits unsaved and reveals nothing.
    EXPECT_TRUE(model->hasUnsavedChanges());
    EXPECT_TRUE(workspace.revealed.empty());

    // Over something that cannot be replaced by a file: it stays as it was, nothing is left beside it.
    alerts.shown.clear();
    // The automatic path becomes a folder with a file inside. The path still exists, so the
    // overwrite question comes before the failed write, giving two alerts.
    QDir().mkpath(autoSavedPath);
    QFile inside(autoSavedPath + "/keep.txt");
    inside.open(QIODevice::WriteOnly);
    inside.write("keep");
    inside.close();
    model = editedModel();
    alerts.answers = { 0 };
    model->saveAs();
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().title, "Saving the file failed");
    EXPECT_TRUE(QFileInfo(autoSavedPath).isDir());
    EXPECT_EQ(readAll(autoSavedPath + "/keep.txt"), "keep");
    EXPECT_EQ(QDir(path("shots")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1)
        << "no temporary file left behind";
    EXPECT_FALSE(model->documentSaved());
}

TEST_F(EditorExportTest, APanelNameThatIsADanglingLinkGetsAFileOfItsOwnAndALiveLinkItsFileReplaced)
{
    QDir().mkpath(path("elsewhere"));
    // QFile::link takes the link's target first, so shots/dangling.png becomes a link to a file
    // that does not exist.
    ASSERT_TRUE(QFile::link(path("elsewhere/missing.png"), path("shots/dangling.png")));
    const auto model = editedModel();
    savePanel.answers = { path("shots/dangling.png") };
    alerts.answers = { 1 };
    model->saveAs();
    // After Save as New File, the name holds a regular PNG file in place of the link.
    EXPECT_FALSE(QFileInfo(path("shots/dangling.png")).isSymLink());
    EXPECT_EQ(QImage(path("shots/dangling.png")).size(), base.size());
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/missing.png"))) << "nothing written where the link pointed";

    // A link to a file the user chose to replace in the panel: the file it names is replaced.
    ASSERT_TRUE(QFile::link(autoSavedPath, path("shots/live.png")));
    savePanel.answers = { path("shots/live.png") };
    alerts.answers = { 1 };
    editedModel()->saveAs();
    EXPECT_TRUE(QFileInfo(path("shots/live.png")).isSymLink());
    EXPECT_EQ(encoding(autoSavedPath), "png");
}

TEST_F(EditorExportTest, OverwriteReplacesTheAutomaticEntryAndNeverWritesWhereALinkPoints)
{
    // The automatic save's entry was swapped for a link to a file the user can write.
    QDir().mkpath(path("elsewhere"));
    const QString target = path("elsewhere/notes.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();
    ASSERT_TRUE(QFile::remove(autoSavedPath));
    // The automatic entry becomes a link to the user's text file. The overwrite must replace the
    // entry itself and leave the target alone.
    ASSERT_TRUE(QFile::link(target, autoSavedPath));

    const auto model = editedModel();
    // Taken before saveAs, so the file can be compared with the image the save was asked for.
    const QImage expected = *model->compositedImage();
    alerts.answers = { 0 }; // "Overwrite"
    model->saveAs();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, "This capture is already saved");
    EXPECT_EQ(readAll(target), "the user's own file");
    const QFileInfo entry(autoSavedPath);
    EXPECT_FALSE(entry.isSymLink());
    EXPECT_TRUE(entry.isFile());
    EXPECT_TRUE(samePixels(QImage(autoSavedPath), expected));
    EXPECT_TRUE(model->documentSaved());
    // Hidden entries count too, so a hidden file left over from writing would also fail this
    // check.
    EXPECT_EQ(QDir(path("shots")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1)
        << "no temporary file left behind";
}

TEST_F(EditorExportTest, AnEditWhileTheFileIsBeingWrittenLeavesTheDocumentUnsaved)
{
    struct Case {
        const char* name;
        std::function<void(EditorViewModel&)> edit;
    };
    // Each case changes the document differently: undo removes the rectangle, and the others add
    // an arrow, move the rectangle or crop.
    const Case cases[] = {
        { "undo", [](EditorViewModel& m) { m.undo(); } },
        { "a new annotation",
            [](EditorViewModel& m) {
                Annotation a(AnnotationKind::arrow);
                a.endPoint = QPointF(90, 90);
                m.add(a);
            } },
        { "a moved annotation",
            [](EditorViewModel& m) {
                Annotation moved = m.annotations().first();
                moved.rect.translate(5, 5);
                m.update(moved);
            } },
        { "a crop", [](EditorViewModel& m) { m.applyCrop(QRectF(0, 0, 100, 100)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = editedModel();
        // The image as it stands when saveAs is called. The edit made during writing must not
        // reach the file.
        const QImage written = *model->compositedImage();
        EditWhileWriting during([&] { c.edit(*model); });
        alerts.answers = { 0 }; // "Overwrite"
        model->saveAs();
        EXPECT_FALSE(during.edit) << "the edit was made";
        EXPECT_TRUE(samePixels(QImage(autoSavedPath), written)) << "the file has what was saved";
        EXPECT_FALSE(model->documentSaved());
        // Even the undo case, which returns to the captured image, stays unsaved, because the file
        // now holds the rectangle the undo removed.
        EXPECT_TRUE(model->hasUnsavedChanges()) << "the edit is not in the file";
    }
}

TEST_F(EditorExportTest, CopyAndSaveTakeTheImageAsItIsWhenAskedWhateverChangesBeforeTheWorkerStarts)
{
    // A blur (its effect made on the worker) under a rectangle that an undo takes away while the
    // flattening still waits for a thread.
    auto prepared = [this] {
        // The blur's effect image is made on the pool. The red rectangle is what the undo later
        // takes away.
        auto model = makeModel(base, QUrl::fromLocalFile(autoSavedPath));
        Annotation blur(AnnotationKind::blur);
        blur.rect = QRectF(100, 20, 80, 80);
        model->add(blur);
        Annotation box(AnnotationKind::rectangle);
        box.rect = QRectF(20, 20, 40, 30);
        box.color = QColor(255, 0, 0);
        model->add(box);
        return model;
    };
    struct Case {
        const char* name;
        std::function<QImage(EditorViewModel&)> exported;
    };
    const Case cases[] = {
        { "copy",
            [this](EditorViewModel& m) {
                EXPECT_TRUE(m.copyImage());
                return clipboard.image();
            } },
        { "save",
            [this](EditorViewModel& m) {
                alerts.answers = { 0 }; // "Overwrite"
                m.saveAs();
                return QImage(autoSavedPath);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = prepared();
        // A second, untouched model gives the image with both annotations, the state at the moment
        // of the call.
        const QImage expected = *prepared()->compositedImage();
        // Built before the timer, so every pool thread is busy and the flattening cannot start
        // before letGo.
        HeldPool pool;
        // A zero-delay timer fires only when the event loop runs, which happens while the export
        // waits for its worker. The undo comes first, then letGo lets the queued work start. With
        // the model as context, the call is dropped if the model is gone.
        QTimer::singleShot(0, model.get(), [&] {
            model->undo();
            pool.letGo();
        });
        const QImage exported = c.exported(*model);
        EXPECT_EQ(model->annotations().size(), 1) << "the undo came during the wait";
        // The expected image still has the rectangle, so a match shows the export used the state
        // taken at the call and not the state after the undo.
        EXPECT_TRUE(samePixels(exported, expected));
    }
}
