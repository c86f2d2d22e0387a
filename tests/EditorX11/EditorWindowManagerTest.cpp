#include "support/WaitFor.h"

#include "Editor/EditorFixture.h"

#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorWindowController.h"
#include "Editor/ToolbarButton.h"
#include "platform/DesktopGeometry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QWindow>

namespace {

// Windows mapped and managed under a busy machine can take a while.
constexpr int windowTimeoutMs = 30000;

// One property of a window as xprop prints it.
QString property(WId window, const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name) });
    xprop.waitForFinished(5000);
    return QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
}

// A window manager for the length of a test, on the test's own X server.
class WindowManager {
public:
    WindowManager()
    {
        m_process.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        m_running = m_process.waitForStarted(5000)
            && waitFor(
                [] {
                    QProcess xprop;
                    xprop.start(QStringLiteral("xprop"),
                        { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
                    xprop.waitForFinished(5000);
                    return xprop.readAllStandardOutput().contains("window id");
                },
                windowTimeoutMs);
    }
    ~WindowManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool isRunning() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

class EditorWindowManagerTest : public EditorFixture { };

} // namespace

// The window manager runs only for this test, so the other tests of this server see bare X.
TEST_F(EditorWindowManagerTest, WindowAppearsOnEveryDesktopTakesTheKeysAndFloatsWhenPinned)
{
    QImage image(800, 500, QImage::Format_RGB32);
    image.fill(QColor(120, 140, 160));
    EditorWindowController editor(
        image, QStringLiteral("Active display"), std::nullopt, services(), DesktopGeometry::primaryVisibleFrame());
    QMainWindow* window = editor.window();
    window->show();
    ASSERT_TRUE(waitFor([&] { return window->windowHandle()->isExposed(); }, windowTimeoutMs));
    // Started after the window is up, the window manager takes it over as it starts, which is
    // certain; a window mapped while it is still starting can be lost between the two.
    WindowManager manager;
    if (!manager.isRunning())
        GTEST_SKIP() << "openbox is not available";
    const WId id = window->winId();
    ASSERT_TRUE(waitFor([&] { return property(id, "WM_STATE").contains("Normal"); }, windowTimeoutMs));

    EXPECT_EQ(property(id, "_NET_WM_DESKTOP"), QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));

    // Keys and menu commands go to the canvas once the window is active. A window manager
    // that is still settling can drop an activation request, so the request is repeated
    // until the window is active.
    AnnotationCanvasView* canvas = editor.contentView()->canvas();
    QElapsedTimer sinceAsked;
    EXPECT_TRUE(waitFor(
        [&] {
            if (QApplication::activeWindow() != window && (!sinceAsked.isValid() || sinceAsked.elapsed() > 1000)) {
                window->activateWindow();
                sinceAsked.start();
            }
            return QApplication::activeWindow() == window;
        },
        windowTimeoutMs));
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; }, windowTimeoutMs))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus widget");

    auto* pin = editor.contentView()->toolbar()->findChild<ToolbarButton*>(QStringLiteral("pinButton"));
    ASSERT_TRUE(pin);
    pin->click();
    EXPECT_TRUE(waitFor([&] { return property(id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"); }, windowTimeoutMs))
        << property(id, "_NET_WM_STATE").toStdString();
    EXPECT_TRUE(window->isVisible());
    pin->click();
    EXPECT_TRUE(
        waitFor([&] { return !property(id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"); }, windowTimeoutMs))
        << property(id, "_NET_WM_STATE").toStdString();
    EXPECT_TRUE(window->isVisible());
    window->close();
}
