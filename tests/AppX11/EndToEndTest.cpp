/*
 * Drives the built program end to end on the test's X server. Each test starts it in a fresh home,
 * presses its global shortcuts through XTest and moves the pointer. It then inspects the PNG files
 * in the capture folder, the visible window names that xdotool finds, the clipboard and the
 * program's error output. SetUp launches the program and requires a connected keyboard before any
 * test body runs, and TearDown stops it, so each test works against one running instance. Expected
 * image sizes assume the server's 1920 × 1080 root window.
 */
#include "support/BuiltProgram.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"
#include "support/XTestKeyboard.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace {

// X keysyms for the digit keys equal their ASCII codes, so '1' and '2' name the keys that are
// pressed with Ctrl+Shift for the full-screen capture and the area capture.
constexpr quint32 key1 = '1';
constexpr quint32 key2 = '2';

// The built program, started in a home of its own on the test's X server.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a process that
        // never started; the launcher's reason becomes the message.
        ASSERT_TRUE(m_app.launch()) << m_app.errorString().toStdString();
        ASSERT_TRUE(m_keyboard.isConnected());
    }
    void TearDown() override { m_app.stop(); }

    QString captureFolder() const { return m_home.path() + "/Pictures/BrimlowDesktop"; }
    // Lists regular .png files sorted by name. Without QDir::System, dangling symlinks are not
    // listed, which is why the link test below still expects exactly one file.
    QStringList captures() const { return QDir(captureFolder()).entryList({ "*.png" }, QDir::Files, QDir::Name); }
    bool running() const { return m_app.running(); }
    // Taps ⇧⌘1 (Ctrl+Shift+1) until the program's grab takes it: that tap is its first capture.
    bool captureOnceRegistered() { return m_app.tapShortcutUntilTaken(m_keyboard, key1); }
    static QString visibleWindowNamed(const QString& pattern)
    {
        QProcess search;
        // xdotool prints one window id per line for each visible window whose name matches the
        // regular expression, so an empty result means no such window is shown; the five-second
        // wait bounds a search that hangs.
        search.start("xdotool", { "search", "--onlyvisible", "--name", pattern });
        search.waitForFinished(5000);
        return QString::fromLatin1(search.readAllStandardOutput()).trimmed();
    }
    QString errors() { return m_app.errors(); }

    TemporaryHome m_home;
    BuiltProgram m_app;
    XTestKeyboard m_keyboard;
};

} // namespace

TEST_F(EndToEndTest, CtrlShift1SavesTheScreenAsADatedPngAndTheProgramKeepsRunningWithoutATray)
{
    ASSERT_TRUE(captureOnceRegistered()) << errors().toStdString();
    // The file is written some time after the tap is taken, so the folder is polled for up to 30
    // seconds until exactly one capture exists; on failure the program's error output is printed.
    ASSERT_TRUE(waitFor([&] { return captures().size() == 1; }, 30000)) << errors().toStdString();
    const QString name = captures().first();
    // The name holds the local date as a four-digit year, month and day, then the time with dots
    // between hours, minutes and seconds.
    EXPECT_TRUE(QRegularExpression("^Screenshot \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d\\.png$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    // A full-screen capture covers the whole root window, so its pixel size equals the server's
    // screen.
    EXPECT_EQ(QImage(captureFolder() + "/" + name).size(), QSize(1920, 1080));
    EXPECT_TRUE(running());
    // The editor opened on the new capture has a title that begins with "Image Editor"; the error
    // output is read only after it appears.
    ASSERT_TRUE(waitFor([&] { return !visibleWindowNamed("^Image Editor").isEmpty(); }));
    const QString terminal = errors();
    EXPECT_TRUE(terminal.contains("no system tray is available")) << "one line says why there is no icon";
    EXPECT_TRUE(terminal.contains("Capture Full Screen Ctrl+Shift+1")) << terminal.toStdString();
    // This marker string must not reach the error output; the assertion message says such traces
    // go only to the system log.
    EXPECT_FALSE(terminal.contains("[DBG-a4f2]")) << "traces go to the system log only";
}

TEST_F(EndToEndTest, ADanglingLinkNamedLikeTheScreenshotIsLeftAloneAndTheScreenshotTakesTheNextName)
{
    // Links named like every screenshot of the next minute and a half, pointing elsewhere.
    const QString elsewhere = m_home.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(captureFolder()));
    const QDateTime now = QDateTime::currentDateTime();
    // 93 names, from two seconds before now to 90 seconds after, so whichever second the capture
    // falls in, its plain name is already taken by a link.
    for (int second = -2; second <= 90; ++second) {
        const QString name
            = "Screenshot " + now.addSecs(second).toString("yyyy-MM-dd 'at' HH.mm.ss") + QStringLiteral(".png");
        // QFile::link(target, linkName) puts a symlink in the capture folder that points at a file
        // in "elsewhere" that does not exist, so every link dangles.
        ASSERT_TRUE(QFile::link(elsewhere + "/" + name, captureFolder() + "/" + name));
    }

    ASSERT_TRUE(captureOnceRegistered()) << errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return captures().size() == 1; }, 30000)) << errors().toStdString();
    const QString name = captures().first();
    // The suffix " 2" shows that the plain name, held by a link, was skipped and the next name was
    // chosen instead.
    EXPECT_TRUE(QRegularExpression("^Screenshot \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.\\d\\d 2\\.png$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_FALSE(QFileInfo(captureFolder() + "/" + name).isSymLink());
    EXPECT_EQ(QImage(captureFolder() + "/" + name).size(), QSize(1920, 1080));
    // A regular file in the capture folder and an empty target folder together show the write did
    // not follow the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing was written where a link points";
}

TEST_F(EndToEndTest, ClosingTheLastEditorWithCtrlWLeavesTheProgramRunning)
{
    ASSERT_TRUE(captureOnceRegistered()) << errors().toStdString();
    ASSERT_TRUE(waitFor(
        [&] { return !visibleWindowNamed(QString::fromUtf8("^Image Editor \u2014 Active display$")).isEmpty(); },
        30000))
        << errors().toStdString();
    // The editor has the keyboard; the main menu's Close Window key equivalent closes it.
    QProcess::execute("xdotool", { "key", "ctrl+w" });
    // Ctrl+W has to close the only editor window within 10 seconds while the process goes on.
    ASSERT_TRUE(waitFor([&] { return visibleWindowNamed("^Image Editor").isEmpty(); }, 10000));
    EXPECT_TRUE(running());
    // A single tap, with no retry loop, must still be taken by the grab after the last editor
    // closed; the second file proves the shortcut is still registered.
    m_keyboard.tap(key1, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    EXPECT_TRUE(waitFor([&] { return captures().size() == 2; }, 30000)) << errors().toStdString();
}

TEST_F(EndToEndTest, CtrlShift2AndADragSaveTheDraggedAreaAndPutItOnTheClipboard)
{
    XTestDriver pointer;
    ASSERT_TRUE(pointer.isConnected());
    pointer.move(QPoint(40, 40));
    // The program's process id is passed to mappedOverlays so that only overlays belonging to this
    // program are counted.
    const auto pid = uint32_t(m_app.processId());
    // The first tap the program's grab takes starts the selection.
    ASSERT_TRUE(m_app.tapShortcutUntilTaken(m_keyboard, key2)) << errors().toStdString();
    // The press has to wait until the selection overlay is mapped, otherwise it would not start a
    // selection.
    ASSERT_TRUE(waitFor([&] { return pointer.mappedOverlays(pid) >= 1; }, 30000)) << errors().toStdString();

    pointer.move(QPoint(100, 120));
    pointer.press();
    // Ten steps of (20, 15) end the drag at (300, 270), which is 200 × 150 pixels from the press
    // at (100, 120): the saved size checked below.
    for (int step = 1; step <= 10; ++step)
        pointer.move(QPoint(100 + 20 * step, 120 + 15 * step));
    pointer.release();

    ASSERT_TRUE(waitFor([&] { return captures().size() == 1; }, 30000)) << errors().toStdString();
    const QImage saved(captureFolder() + "/" + captures().first());
    EXPECT_EQ(saved.size(), QSize(200, 150));
    // Once the area is saved, every overlay of the program has to be unmapped again.
    EXPECT_TRUE(waitFor([&] { return pointer.mappedOverlays(pid) == 0; }, 10000));

    // Reading the clipboard asks the program for the image; while it opens the editor on a
    // loaded machine its answer can come after Qt stops waiting, and the read comes back empty.
    QImage copied;
    EXPECT_TRUE(waitFor(
        [&] {
            copied = QGuiApplication::clipboard()->image();
            return copied.size() == saved.size();
        },
        30000));
    ASSERT_EQ(copied.size(), saved.size()) << "the area goes to the clipboard as well";
    // The clipboard image and the file may come back in different formats, so both are converted
    // to RGB32 before their pixels are compared.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
}

TEST_F(EndToEndTest, ADragFromAScale1ScreenOntoAScale2OneSavesTheAreaUnderThePointer)
{
    // The server's 1920 × 1080 pixels as two monitors; the right one at scale 2 is 480 × 540
    // points, its top-left corner at root pixel (960, 0) like the left one's top edge.
    const auto xrandr = [](const QStringList& args) { return QProcess::execute("xrandr", args) == 0; };
    // Restore calls its undo from the destructor, so both virtual monitors are deleted however the
    // test leaves, including an early return from an ASSERT.
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore { [&] {
        xrandr({ "--delmonitor", "LEFT" });
        xrandr({ "--delmonitor", "RIGHT" });
    } };
    // The --setmonitor geometry is width/mm x height/mm +x+y, giving two 960 × 1080 halves side by
    // side; LEFT is tied to the output named "screen", RIGHT to no output.
    ASSERT_TRUE(xrandr({ "--setmonitor", "LEFT", "960/254x1080/286+0+0", "screen" }));
    ASSERT_TRUE(xrandr({ "--setmonitor", "RIGHT", "960/254x1080/286+960+0", "none" }));
    // The program is restarted so that its Qt reads the per-screen factors: LEFT at scale 1, RIGHT
    // at scale 2.
    m_app.stop();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCREEN_SCALE_FACTORS", "LEFT=1;RIGHT=2");
    m_app.setProcessEnvironment(environment);
    ASSERT_TRUE(m_app.launch()) << m_app.errorString().toStdString();

    XTestDriver pointer;
    ASSERT_TRUE(pointer.isConnected());
    pointer.move(QPoint(40, 40));
    const auto pid = uint32_t(m_app.processId());
    ASSERT_TRUE(m_app.tapShortcutUntilTaken(m_keyboard, key2)) << errors().toStdString();
    // Exactly two overlays, one per monitor, show that the program sees both screens before the
    // drag starts.
    ASSERT_TRUE(waitFor([&] { return pointer.mappedOverlays(pid) == 2; }, 30000)) << errors().toStdString();

    // From (800, 100) on the left onto root pixel (1040, 300), which is the right screen's
    // point (40, 150) from its corner: global points (800, 980) to (1000, 930). The centre
    // lies on the left screen, which holds 160 × 50 pixels of that area.
    pointer.move(QPoint(800, 100));
    pointer.press();
    // Ten steps of (24, 20) take the pointer from (800, 100) to root pixel (1040, 300).
    for (int step = 1; step <= 10; ++step)
        pointer.move(QPoint(800 + 24 * step, 100 + 20 * step));
    pointer.release();

    ASSERT_TRUE(waitFor([&] { return captures().size() == 1; }, 30000)) << errors().toStdString();
    // In points the area spans x 800 to 1000 and 50 in height; only the left screen's part is
    // saved, from x 800 to its edge at 960 at scale 1, which gives 160 × 50 pixels.
    EXPECT_EQ(QImage(captureFolder() + "/" + captures().first()).size(), QSize(160, 50));
}

TEST_F(EndToEndTest, ASecondStartHandsOverToTheRunningOneAndExits)
{
    ASSERT_TRUE(captureOnceRegistered()) << errors().toStdString();
    QProcess second;
    // The second process starts with no arguments on the same display, so it must find the first
    // instance and quit on its own with status 0.
    second.start(m_app.program());
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Its error output names the reason it stops.
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("already running on display"));
    EXPECT_TRUE(running()) << "the first instance goes on";
}
