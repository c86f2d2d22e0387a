/*
 * Checks the first-launch walkthrough against the built program on the X server. A first start in
 * a fresh home shows the walkthrough centred at a fixed size, and Return presses its Start button.
 * That hides the window and records completion in the stored settings, so a later start in the
 * same home shows nothing. Window lookups and geometry come from xdotool, and settings are read
 * straight from the JSON file the program keeps under the home's config folder.
 */
#include "support/BuiltProgram.h"
#include "support/TemporaryHome.h"
#include "support/WaitFor.h"
#include "support/XTestKeyboard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <gtest/gtest.h>

namespace {

// An X keysym, which XTestKeyboard taps, not a Qt key code.
constexpr quint32 returnKey = 0xff0d;
const QString walkthroughTitle = QStringLiteral("^Welcome to BrimlowDesktop$");

// The built program started twice in one fresh home: the first start is a first launch.
class WalkthroughEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override { m_app.stop(); }

    void start() { ASSERT_TRUE(m_app.launch()) << m_app.errorString().toStdString(); }
    // Start-up has finished once the tray is set up; the walkthrough decision comes before it.
    bool startUpFinished()
    {
        return waitFor(
            [&] {
                // Each read drains what the process has written so far, so the text is kept in
                // m_stderr and searched as a whole on every poll.
                m_stderr += QString::fromUtf8(m_app.readAllStandardError());
                return m_stderr.contains("no system tray is available");
            },
            30000);
    }
    static QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(5000);
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    }
    static QString visibleWalkthrough()
    {
        return run("xdotool", { "search", "--onlyvisible", "--name", walkthroughTitle });
    }
    static QRect geometry(const QString& window)
    {
        QRect rect;
        // getwindowgeometry --shell prints KEY=value lines. X and Y move the rect, and WIDTH and
        // HEIGHT size it. Any other line is ignored, and a window that cannot be found leaves an
        // empty QRect.
        for (const QString& line : run("xdotool", { "getwindowgeometry", "--shell", window }).split('\n')) {
            const QStringList pair = line.split('=');
            if (pair.size() != 2)
                continue;
            const int value = pair[1].toInt();
            if (pair[0] == "X")
                rect.moveLeft(value);
            else if (pair[0] == "Y")
                rect.moveTop(value);
            else if (pair[0] == "WIDTH")
                rect.setWidth(value);
            else if (pair[0] == "HEIGHT")
                rect.setHeight(value);
        }
        return rect;
    }
    QJsonObject storedSettings() const
    {
        QFile file(m_home.configHome() + "/BrimlowDesktop/defaults.json");
        // A missing or unreadable file gives an empty object, so hasCompletedOnboarding reads as
        // false until the program first saves it.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    TemporaryHome m_home;
    BuiltProgram m_app;
    QString m_stderr;
};

} // namespace

TEST_F(WalkthroughEndToEndTest, FirstStartShowsItCentredWithStartEnabledAndAfterStartTheNextStartShowsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitFor([&] { return !visibleWalkthrough().isEmpty(); }, 30000))
        << QString::fromUtf8(m_app.readAllStandardError()).toStdString();
    const QString window = visibleWalkthrough();
    const QRect frame = geometry(window);
    EXPECT_EQ(frame.size(), QSize(620, 560));
    // The frame's centre may miss the screen centre (960, 540) by at most 4 pixels summed over
    // both axes.
    EXPECT_LE((frame.center() - QPoint(960, 540)).manhattanLength(), 4) << "centred on the 1920×1080 screen";
    EXPECT_FALSE(storedSettings().value("hasCompletedOnboarding").toBool());

    // The X server answers captures, so Screen Recording counts as granted and "Start", the
    // default button, is enabled: Return presses it.
    run("xdotool", { "windowfocus", "--sync", window });
    XTestKeyboard keyboard;
    ASSERT_TRUE(keyboard.isConnected());
    keyboard.tap(returnKey, {});
    ASSERT_TRUE(waitFor([&] { return visibleWalkthrough().isEmpty(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return storedSettings().value("hasCompletedOnboarding").toBool(); }, 5000));
    EXPECT_EQ(m_app.state(), QProcess::Running) << "Start only hides the window";

    m_app.stop();
    // Cleared so that the tray line from the first run cannot satisfy startUpFinished for the
    // second.
    m_stderr.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(startUpFinished()) << m_stderr.toStdString();
    // Start-up has already passed the walkthrough decision, so no window within 1.5 seconds means
    // none will be shown.
    EXPECT_FALSE(waitFor([&] { return !visibleWalkthrough().isEmpty(); }, 1500)) << "completed and granted";
}
