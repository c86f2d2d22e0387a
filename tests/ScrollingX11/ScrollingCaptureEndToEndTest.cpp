#include "support/TemporaryHome.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"
#include "support/XTestKeyboard.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr quint32 key3 = '3';
constexpr quint32 returnKey = 0xff0d;
constexpr int pageRows = 3000;

// The number a row of the test page encodes in its colour (see scroll_page_window).
int rowNumber(QRgb pixel)
{
    return (qRed(pixel) << 4) | (qGreen(pixel) >> 4);
}

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// A window's outer rectangle on the root, through xdotool; empty when none is visible.
QRect visibleWindow(const QString& pattern)
{
    const QString id = run("xdotool", { "search", "--onlyvisible", "--name", pattern }).section('\n', 0, 0);
    if (id.isEmpty())
        return {};
    const QString shell = run("xdotool", { "getwindowgeometry", "--shell", id });
    const auto value = [&](const QString& key) {
        return QRegularExpression("^" + key + "=(\\d+)$", QRegularExpression::MultilineOption)
            .match(shell)
            .captured(1)
            .toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QPoint pointerLocation()
{
    const QString shell = run("xdotool", { "getmouselocation", "--shell" });
    const auto value = [&](const QString& key) {
        return QRegularExpression("^" + key + "=(\\d+)$", QRegularExpression::MultilineOption)
            .match(shell)
            .captured(1)
            .toInt();
    };
    return QPoint(value("X"), value("Y"));
}

// The built program and a long Qt page on the test's X server, with openbox managing them
// as a desktop would.
class ScrollingCaptureEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_windowManager.start("openbox", { "--sm-disable" });
        ASSERT_TRUE(m_windowManager.waitForStarted(10000));
        ASSERT_TRUE(m_pointer.isConnected());
        ASSERT_TRUE(m_pointer.windowManagerRuns(15000));

        m_page.start(qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/tests/scroll_page_window",
            { "640", "480", QString::number(pageRows), "Long Page" });
        ASSERT_TRUE(m_page.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return m_page.canReadLine(); }, 15000));

        m_app.setProgram(qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/src/brimlow-desktop");
        m_app.start();
        ASSERT_TRUE(m_app.waitForStarted(10000));
    }
    void TearDown() override
    {
        for (QProcess* process : { &m_app, &m_page, &m_windowManager }) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QStringList captures() const
    {
        return QDir(m_home.path() + "/Pictures/BrimlowDesktop").entryList({ "*.png" }, QDir::Files, QDir::Name);
    }
    bool running() const { return m_app.state() == QProcess::Running; }
    QString errors() { return QString::fromUtf8(m_app.readAllStandardError()); }

    TemporaryHome m_home;
    QProcess m_windowManager;
    QProcess m_page;
    QProcess m_app;
    XTestDriver m_pointer;
    XTestKeyboard m_keyboard;
};

TEST_F(ScrollingCaptureEndToEndTest, CtrlShift3AClickAndReturnSaveTheWholePageInOrderAndPutThePointerBack)
{
    const QRect page = visibleWindow("^Long Page");
    ASSERT_FALSE(page.isEmpty());
    m_pointer.move(QPoint(60, 60));
    ASSERT_TRUE(waitFor(
                    [&] {
                        return !running()
                            || m_keyboard.tapIsTakenByAGrab(key3, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
                    },
                    30000)
        && running())
        << errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return m_pointer.mappedOverlays(uint32_t(m_app.processId())) >= 1; }, 30000))
        << errors().toStdString();

    // A click on the page chooses its window; the panel offers the start.
    m_pointer.move(page.center());
    m_pointer.press();
    m_pointer.release();
    QRect panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = visibleWindow("^Scrolling Capture")).isEmpty(); }, 15000))
        << errors().toStdString();
    EXPECT_FALSE(panel.intersects(page)) << "the panel sits at the top right, clear of the page";

    // Clicking into the panel gives it the keyboard; Return presses Start.
    const QString panelID = run("xdotool", { "search", "--onlyvisible", "--name", "^Scrolling Capture" });
    const QPoint userPointer = panel.topLeft() + QPoint(panel.width() / 2, panel.height() - 30);
    m_pointer.move(userPointer);
    m_pointer.press();
    m_pointer.release();
    ASSERT_TRUE(waitFor([&] { return run("xdotool", { "getwindowfocus" }) == panelID; }, 10000));
    m_pointer.tapKey(returnKey);

    ASSERT_TRUE(waitFor([&] { return captures().size() == 1; }, 90000)) << errors().toStdString();
    const QImage saved = QImage(m_home.path() + "/Pictures/BrimlowDesktop/" + captures().first())
                             .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(pointerLocation(), userPointer) << "the pointer is back where the user left it";
    EXPECT_TRUE(visibleWindow("^Scrolling Capture").isEmpty()) << "the panel hides once the image is delivered";

    // Every row of the page, top to bottom, once.
    EXPECT_EQ(saved.height(), pageRows);
    int mismatches = 0;
    for (int y = 0; y < saved.height() && mismatches < 5; ++y) {
        const int number = rowNumber(saved.pixel(10, y));
        if (number != y) {
            ++mismatches;
            ADD_FAILURE() << "row " << y << " shows page row " << number;
        }
    }
}

} // namespace
