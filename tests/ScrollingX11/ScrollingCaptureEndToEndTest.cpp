#include "support/TemporaryHome.h"
#include "support/WaitFor.h"
#include "support/XTestDriver.h"
#include "support/XTestKeyboard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr quint32 key3 = '3';
constexpr quint32 returnKey = 0xff0d;
constexpr quint32 escapeKey = 0xff1b;
constexpr int pageRows = 3000;
constexpr int browserRows = 240;
constexpr int browserRowHeight = 20;
const QRgb sideBarColour = qRgb(0xe8, 0xec, 0xf2);

// A web page as the web builds them: a fixed side bar with a shadow, a sticky header whose
// shadow falls on the rows scrolling under it, and rows whose colours encode their numbers
// (see browserRow).
QByteArray stickyPage()
{
    return QByteArrayLiteral(R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sticky Page</title>
<style>
html, body { margin: 0; padding: 0; }
nav { position: fixed; left: 0; top: 0; bottom: 0; width: 140px; background: #e8ecf2;
      box-shadow: 4px 0 8px rgba(0, 0, 0, 0.45); z-index: 2; }
nav a { display: block; margin: 14px 12px; color: #1a4c9c; font: 14px sans-serif; }
main { margin-left: 140px; }
header { position: sticky; top: 0; height: 56px; background: #2a5db0;
         box-shadow: 0 4px 10px rgba(0, 0, 0, 0.5); z-index: 1; }
.r { height: 20px; }
</style></head>
<body><nav><a>Home</a><a>Articles</a><a>About</a><a>Contact</a></nav>
<main><header></header><div id="rows"></div></main>
<script>
const rows = document.getElementById('rows');
for (let n = 0; n < 240; ++n) {
  const row = document.createElement('div');
  row.className = 'r';
  row.style.background = `rgb(${n >> 4}, ${((n & 15) << 4) | 8}, ${(n * 151) & 255})`;
  rows.appendChild(row);
}
</script></body></html>
)");
}

// The row of the browser page a pixel shows, or -1 when it shows none (a bar, a shadow).
int browserRow(QRgb pixel)
{
    const int n = (qRed(pixel) << 4) | (qGreen(pixel) >> 4);
    if ((qGreen(pixel) & 15) != 8 || qBlue(pixel) != ((n * 151) & 255) || n >= browserRows)
        return -1;
    return n;
}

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

        m_app.setProgram(qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/src/brimlow-desktop");
        m_app.start();
        ASSERT_TRUE(m_app.waitForStarted(10000));
    }
    void TearDown() override
    {
        for (QProcess* process : { &m_app, &m_page, &m_browser, &m_windowManager }) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void startQtPage()
    {
        m_page.start(qEnvironmentVariable("BRIMLOW_BINARY_DIR") + "/tests/scroll_page_window",
            { "640", "480", QString::number(pageRows), "Long Page" });
        ASSERT_TRUE(m_page.waitForStarted(10000));
        ASSERT_TRUE(waitFor([&] { return m_page.canReadLine(); }, 15000));
    }

    // Ctrl+Shift+3, a click on `page` to choose its window, a click into the panel and Return
    // to start; the saved capture once it is written, with the pointer where the user left it.
    void captureWindow(const QRect& page, QImage& saved)
    {
        m_pointer.move(QPoint(60, 60));
        ASSERT_TRUE(waitFor(
                        [&] {
                            return !running()
                                || m_keyboard.tapIsTakenByAGrab(
                                    key3, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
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
        saved = QImage(m_home.path() + "/Pictures/BrimlowDesktop/" + captures().first())
                    .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(pointerLocation(), userPointer) << "the pointer is back where the user left it";
        EXPECT_TRUE(visibleWindow("^Scrolling Capture").isEmpty()) << "the panel hides once the image is delivered";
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
    QProcess m_browser;
    QProcess m_app;
    XTestDriver m_pointer;
    XTestKeyboard m_keyboard;
};

TEST_F(ScrollingCaptureEndToEndTest, CtrlShift3AClickAndReturnSaveTheWholePageInOrderAndPutThePointerBack)
{
    startQtPage();
    const QRect page = visibleWindow("^Long Page");
    ASSERT_FALSE(page.isEmpty());
    QImage saved;
    captureWindow(page, saved);
    if (HasFatalFailure())
        return;

    EXPECT_FALSE(errors().contains("wheel notch")) << "a trace, not for the terminal";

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

// Chromium draws the page: an info bar and a sticky header that cast shadows on the moving rows,
// a fixed side bar beside them, a scroll bar whose thumb moves, smooth scrolling. Every row of
// the page must come out once, in order, whole.
TEST_F(ScrollingCaptureEndToEndTest, AWebPageWithAStickyShadowedHeaderAndAFixedSideBarComesOutRowByRow)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps --test installs it)";
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile html(files.filePath("page.html"));
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    ASSERT_EQ(html.write(stickyPage()), stickyPage().size());
    html.close();
    m_browser.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_browser.start(chromium,
        { "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--user-data-dir=" + files.filePath("profile"), "--force-color-profile=srgb",
            "--force-device-scale-factor=1", "--disable-background-networking", "--disable-component-update",
            "--password-store=basic", "--window-position=0,0", "--window-size=800,600",
            "--app=file://" + html.fileName() });
    ASSERT_TRUE(m_browser.waitForStarted(10000));
    QRect page;
    ASSERT_TRUE(waitFor([&] { return !(page = visibleWindow("^Sticky Page")).isEmpty(); }, 30000));
    // Drawn once a row of the page shows in the middle of the window.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage middle = m_pointer.grab(QRect(page.left() + 400, page.center().y(), 1, 1));
            return !middle.isNull() && browserRow(middle.pixel(0, 0)) >= 0;
        },
        30000));

    QImage saved;
    captureWindow(page, saved);
    if (HasFatalFailure())
        return;

    // Between the side bar and the scroll bar: the bars and shadows above the first row, then
    // every row once, 20 pixels each (the first partly under the header's shadow), to the end.
    constexpr int x = 400;
    struct Run {
        int row;
        int first;
        int length;
    };
    std::vector<Run> runs;
    int outsideRows = 0;
    for (int y = 0; y < saved.height(); ++y) {
        const int row = browserRow(saved.pixel(x, y));
        if (row < 0) {
            if (!runs.empty())
                ++outsideRows;
            continue;
        }
        if (!runs.empty() && runs.back().row == row && runs.back().first + runs.back().length + outsideRows == y)
            ++runs.back().length;
        else
            runs.push_back({ row, y, 1 });
        if (outsideRows > 0)
            ADD_FAILURE() << outsideRows << " rows showing no page row above image row " << y;
        outsideRows = 0;
    }
    ASSERT_FALSE(runs.empty()) << "no row of the page in the image";
    EXPECT_LE(outsideRows, 4) << "the window's bottom edge at most below the last row";
    EXPECT_EQ(runs.size(), size_t(browserRows));
    int mismatches = 0;
    for (size_t i = 0; i < runs.size() && mismatches < 5; ++i) {
        const bool whole = i == 0 ? runs[i].length <= browserRowHeight : runs[i].length == browserRowHeight;
        if (runs[i].row != int(i) || !whole) {
            ++mismatches;
            ADD_FAILURE() << "image row " << runs[i].first << ": page row " << runs[i].row << " for " << runs[i].length
                          << " rows, expected page row " << i;
        }
    }

    // The side bar's links show once, at the top; below the first view it carries on plain.
    int linkRows = 0;
    for (int y = page.height(); y < saved.height() - 4; ++y) {
        for (int sx = 4; sx < 130; sx += 2) {
            if (saved.pixel(sx, y) != sideBarColour) {
                ++linkRows;
                break;
            }
        }
    }
    EXPECT_EQ(linkRows, 0) << "side bar rows below the first view that are not plain";
}

} // namespace

TEST_F(ScrollingCaptureEndToEndTest, CtrlShift3WhileItsOverlayIsUpShowsThePanelInFrontOfTheOverlay)
{
    const uint32_t pid = uint32_t(m_app.processId());
    m_pointer.move(QPoint(60, 60));
    ASSERT_TRUE(waitFor(
                    [&] {
                        return !running()
                            || m_keyboard.tapIsTakenByAGrab(key3, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
                    },
                    30000)
        && running())
        << errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return m_pointer.mappedOverlays(pid) >= 1; }, 30000)) << errors().toStdString();

    // No compositor: the overlay shows a dimmed picture of the screen taken before the panel.
    const auto undimmed = [&](QPoint at) {
        const QColor shown = m_pointer.grab(QRect(at, QSize(1, 1))).pixelColor(0, 0);
        return std::min({ shown.red(), shown.green(), shown.blue() }) >= 200;
    };
    m_keyboard.tap(key3, { XTestKeyboard::controlL, XTestKeyboard::shiftL });
    QRect panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = visibleWindow("^Scrolling Capture")).isEmpty(); }, 15000))
        << errors().toStdString();
    const QPoint blank = panel.topLeft() + QPoint(panel.width() / 2, panel.height() - 30);
    EXPECT_TRUE(waitFor([&] { return undimmed(blank); }, 10000)) << "the panel shows in front of the overlay";
    EXPECT_EQ(m_pointer.mappedOverlays(pid), 1) << "the selection goes on";

    m_pointer.tapKey(escapeKey);
    EXPECT_TRUE(waitFor([&] { return m_pointer.mappedOverlays(pid) == 0; }, 10000)) << "Escape still cancels";
    EXPECT_FALSE(visibleWindow("^Scrolling Capture").isEmpty()) << "the panel stays";
    EXPECT_TRUE(undimmed(blank));
}
