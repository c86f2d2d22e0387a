#include "support/BuiltProgram.h"
#include "support/MediaProbe.h"
#include "support/PulseAudioServer.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"
#include "support/XTestKeyboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr quint32 key4 = '4';
constexpr quint32 keyQ = 'q';
constexpr quint32 keyReturn = 0xff0d;

// The built program in a home of its own, on the test's X server, with a private sound
// server whose speaker plays a 440 Hz tone.
class RecordingPanelEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_pulse.isRunning());
        ASSERT_TRUE(m_pulse.playTone("speaker", 440));
        ASSERT_TRUE(m_app.launch()) << m_app.errorString().toStdString();
        ASSERT_TRUE(m_keyboard.isConnected());
        ASSERT_TRUE(m_driver.isConnected());
    }
    void TearDown() override { m_app.stop(); }

    bool running() const { return m_app.running(); }
    QString errors() { return m_app.errors(); }
    QString folder() const { return m_home.path() + "/Pictures/BrimlowDesktop"; }
    QStringList recordings() const { return QDir(folder()).entryList({ "*.mp4" }, QDir::Files, QDir::Name); }
    static QString visibleWindow(const QString& pattern)
    {
        QProcess search;
        search.start("xdotool", { "search", "--onlyvisible", "--name", pattern });
        search.waitForFinished(5000);
        return QString::fromLatin1(search.readAllStandardOutput()).trimmed();
    }
    // The title is the text alone: no application name appended.
    QString panel() const { return visibleWindow("^Record Screen$"); }

    // Ctrl+Shift+4, tapped until the program's grab takes it, opens the panel.
    bool openPanel()
    {
        return m_app.tapShortcutUntilTaken(m_keyboard, key4) && waitFor([&] { return !panel().isEmpty(); }, 10000);
    }
    static QString focusedWindow()
    {
        QProcess focus;
        focus.start("xdotool", { "getwindowfocus" });
        focus.waitForFinished(5000);
        return QString::fromLatin1(focus.readAllStandardOutput()).trimmed();
    }
    // Return presses the panel's default button: Start Recording, then Stop and Save. It goes
    // to the window with the keyboard, which the panel is once it has been brought forward.
    bool pressReturn()
    {
        if (!waitFor([&] { return !panel().isEmpty() && focusedWindow() == panel(); }, 10000))
            return false;
        m_driver.tapKey(keyReturn);
        return true;
    }
    // Ctrl+Q in the panel: the menus' Quit.
    bool pressQuit()
    {
        if (!waitFor([&] { return !panel().isEmpty() && focusedWindow() == panel(); }, 10000))
            return false;
        m_keyboard.tap(keyQ, { XTestKeyboard::controlL });
        return true;
    }
    // A fragmented MP4 that was finished ends with the index of its fragments, whose last box
    // ("mfro") closes the file; one cut off mid-recording ends in a fragment.
    static bool endsWithFragmentIndex(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
            return false;
        file.seek(file.size() - 16);
        return file.read(16).mid(4, 4) == "mfro";
    }
    // The recording under way holds at least `seconds` of decodable video.
    bool recordedAtLeast(double seconds)
    {
        return waitFor(
            [&] {
                if (recordings().size() != 1)
                    return false;
                const MediaProbe probe = MediaProbe::read(folder() + "/" + recordings().first());
                const MediaProbe::Stream* video = probe.first(true);
                return video && video->decodedSeconds >= seconds;
            },
            30000);
    }

    // The program was asked to end during a recording of at least 1.5 s: it exits normally,
    // after closing the file as a stop closes it, both tracks running to the end together.
    void expectEndedWithTheRecordingFinished()
    {
        ASSERT_TRUE(m_app.waitForFinished(30000)) << errors().toStdString();
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        ASSERT_EQ(recordings().size(), 1);
        const QString path = folder() + "/" + recordings().first();
        EXPECT_TRUE(endsWithFragmentIndex(path)) << "the file was not finished";
        const MediaProbe probe = MediaProbe::read(path);
        ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
        ASSERT_EQ(probe.count(true), 1);
        ASSERT_EQ(probe.count(false), 1);
        EXPECT_GE(probe.first(true)->decodedSeconds, 1.5);
        EXPECT_NEAR(probe.first(false)->decodedSeconds, probe.first(true)->decodedSeconds, 0.2);
        EXPECT_EQ(probe.first(true)->decodeErrors, 0);
    }

    TemporaryHome m_home;
    PulseAudioServer m_pulse;
    BuiltProgram m_app;
    XTestKeyboard m_keyboard;
    XTestDriver m_driver;
};

} // namespace

TEST_F(RecordingPanelEndToEndTest, CtrlShift4OpensThePanelThatRecordsTheScreenWithItsSoundToAnMp4)
{
    ASSERT_TRUE(openPanel()) << errors().toStdString();
    // FFmpeg is loaded by the first recording, not at start-up.
    EXPECT_FALSE(m_app.hasLoaded("libavcodec.so"));
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    ASSERT_TRUE(recordedAtLeast(2.0)) << errors().toStdString();
    EXPECT_TRUE(m_app.hasLoaded("libavcodec.so"));
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    // A finished recording hides the panel.
    ASSERT_TRUE(waitFor([&] { return panel().isEmpty(); }, 30000)) << errors().toStdString();

    ASSERT_EQ(recordings().size(), 1);
    const QString name = recordings().first();
    EXPECT_TRUE(
        QRegularExpression(R"(^Screen Recording \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.mp4$)").match(name).hasMatch())
        << name.toStdString();
    const MediaProbe probe = MediaProbe::read(folder() + "/" + name);
    ASSERT_TRUE(probe.error.isEmpty()) << probe.error.toStdString();
    ASSERT_EQ(probe.count(true), 1);
    ASSERT_EQ(probe.count(false), 1);
    const MediaProbe::Stream& video = *probe.first(true);
    const MediaProbe::Stream& audio = *probe.first(false);
    EXPECT_EQ(video.codec, "h264");
    EXPECT_EQ(QSize(video.width, video.height), QSize(1920, 1080));
    EXPECT_GE(video.decodedSeconds, 2.0);
    EXPECT_EQ(video.decodeErrors, 0);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    // The speaker's tone (amplitude 0.125) is in the file, and nothing else is. A short span
    // keeps the measure clear of the small re-timings a loaded machine causes.
    const double end = audio.decodedSeconds;
    EXPECT_GT(audio.audioPeak, 0.08f);
    const double tone = audio.toneAmplitude(440, end - 0.8, end - 0.3);
    EXPECT_GT(tone, 0.04);
    EXPECT_LT(audio.toneAmplitude(1000, end - 0.8, end - 0.3), tone / 10);
    EXPECT_TRUE(running());
}

TEST_F(RecordingPanelEndToEndTest, ClosingThePanelWhileRecordingDeletesThePartialFile)
{
    ASSERT_TRUE(openPanel()) << errors().toStdString();
    const QString window = panel();
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    ASSERT_TRUE(recordedAtLeast(0.5)) << errors().toStdString();
    const QString partial = folder() + "/" + recordings().first();
    m_driver.requestClose(window.split('\n').first().toUInt());
    ASSERT_TRUE(waitFor([&] { return panel().isEmpty(); }, 30000)) << errors().toStdString();
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(partial); }, 10000));
    EXPECT_TRUE(recordings().isEmpty());
    EXPECT_TRUE(running());

    // Shown again, it records anew.
    ASSERT_TRUE(openPanel()) << errors().toStdString();
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    ASSERT_TRUE(recordedAtLeast(0.5)) << errors().toStdString();
}

TEST_F(RecordingPanelEndToEndTest, AFullDiskKeepsThePanelInFrontWithTheErrorAndTheKeptFileNamed)
{
    // A save folder with room for about a second of video.
    QDir().mkpath(folder());
    if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=400k", "tmpfs", folder() }) != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute("umount", { "-l", path }); }
    } unmount { folder() };

    ASSERT_TRUE(openPanel()) << errors().toStdString();
    const QString window = panel();
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    QString log;
    const QRegularExpression failed(
        R"(Recording failed: Could not write the file: No space left on device\. What was recorded before the error )"
        R"(is kept in “(Screen Recording [^”]+\.mp4)”)");
    QRegularExpressionMatch match;
    ASSERT_TRUE(waitFor(
        [&] {
            log += errors();
            match = failed.match(log);
            return match.hasMatch();
        },
        30000))
        << log.toStdString();
    // The failure is told where the user looks: the panel stays up, in front, and does not
    // go away a moment later as after a finished recording.
    EXPECT_FALSE(waitFor([&] { return panel().isEmpty(); }, 2000)) << "the panel went away";
    EXPECT_EQ(panel(), window);
    EXPECT_EQ(recordings(), QStringList { match.captured(1) });
    const QString kept = folder() + "/" + match.captured(1);
    const MediaProbe probe = MediaProbe::read(kept);
    ASSERT_EQ(probe.count(true), 1) << probe.error.toStdString();
    EXPECT_GT(probe.first(true)->decodedFrames, 0);
    // Whole fragments only: the one the disk cut short is not kept.
    EXPECT_EQ(MediaProbe::playerErrors(kept).toStdString(), "");
    EXPECT_TRUE(running());
}

TEST_F(RecordingPanelEndToEndTest, ALogoutFinishesTheRecordingThenEndsTheProgramNormally)
{
    ASSERT_TRUE(openPanel()) << errors().toStdString();
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    ASSERT_TRUE(recordedAtLeast(1.5)) << errors().toStdString();
    // The session ends: SIGTERM, as a session manager sends it.
    ASSERT_EQ(::kill(pid_t(m_app.processId()), SIGTERM), 0);
    expectEndedWithTheRecordingFinished();
}

TEST_F(RecordingPanelEndToEndTest, QuitDuringARecordingFinishesTheFileThenEndsTheProgramNormally)
{
    ASSERT_TRUE(openPanel()) << errors().toStdString();
    ASSERT_TRUE(pressReturn()) << "the panel has the keyboard";
    ASSERT_TRUE(recordedAtLeast(1.5)) << errors().toStdString();
    ASSERT_TRUE(pressQuit()) << "the panel has the keyboard";
    expectEndedWithTheRecordingFinished();
}
