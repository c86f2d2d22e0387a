#include "platform/linux/XcbFrameGrabber.h"
#include "base/AppError.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbMonitors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A still window of four coloured quadrants at a known place on the root window.
class Quadrants : public QWidget {
public:
    static constexpr QRect pixels { 200, 100, 400, 300 };
    static inline const QColor colours[4]
        = { QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230), QColor(240, 220, 20) };

    Quadrants() { setGeometry(pixels); }

    // The colour expected at `p`, a point of an image that shows this window's rectangle.
    static QColor at(const QImage& image, double fx, double fy)
    {
        return image.pixelColor(int(fx * image.width()), int(fy * image.height()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width() / 2;
        const int h = height() / 2;
        painter.fillRect(0, 0, w, h, colours[0]);
        painter.fillRect(w, 0, width() - w, h, colours[1]);
        painter.fillRect(0, h, w, height() - h, colours[2]);
        painter.fillRect(w, h, width() - w, height() - h, colours[3]);
    }
};

bool showsQuadrants(const QImage& image)
{
    const double spots[4][2] = { { 0.25, 0.25 }, { 0.75, 0.25 }, { 0.25, 0.75 }, { 0.75, 0.75 } };
    for (int i = 0; i < 4; ++i) {
        if (Quadrants::at(image, spots[i][0], spots[i][1]).rgb() != Quadrants::colours[i].rgb())
            return false;
    }
    // The edges too: a grab a few pixels off would show the root window there.
    return Quadrants::at(image, 0.0, 0.0).rgb() == Quadrants::colours[0].rgb()
        && image.pixelColor(image.width() - 1, image.height() - 1).rgb() == Quadrants::colours[3].rgb();
}

class XcbFrameGrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        XcbConnection connection;
        ASSERT_TRUE(connection.isConnected());
        const QList<XcbMonitor> monitors = XcbMonitors::list(connection);
        ASSERT_FALSE(monitors.isEmpty());
        monitor = monitors.first();
        window.show();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // The monitor as a display of scale 2 would be reported: half as many points as pixels.
    DisplayRecord scaledDisplay() const
    {
        const QRectF frame(0, 0, monitor.pixels.width() / 2.0, monitor.pixels.height() / 2.0);
        return DisplayRecord { monitor.id, frame, int(frame.width()), int(frame.height()) };
    }

    XcbMonitor monitor;
    Quadrants window;
};

} // namespace

TEST_F(XcbFrameGrabberTest, ASourceRectangleInPointsOnAScaledDisplayGrabsItsPixels)
{
    StreamConfiguration configuration;
    configuration.showsCursor = false;
    // The window's pixels, in points of scale 2.
    const QRect p = Quadrants::pixels;
    configuration.sourceRect = QRectF(p.x() / 2.0, p.y() / 2.0, p.width() / 2.0, p.height() / 2.0);

    // The stream's own buffers (filled by the server), a plain image (one copy), and half
    // the size (scaled): all show the window and nothing around it.
    const QSize sizes[] = { p.size(), p.size(), p.size() / 2 };
    for (int i = 0; i < 3; ++i) {
        const QSize size = sizes[i];
        configuration.width = size.width();
        configuration.height = size.height();
        XcbFrameGrabber grabber(ContentFilter::forDisplay(scaledDisplay(), {}), configuration);
        QImage target = i == 0 ? grabber.makeBuffer(size) : QImage(size, QImage::Format_RGB32);
        ASSERT_EQ(target.size(), size);
        grabber.grab(target);
        EXPECT_TRUE(showsQuadrants(target)) << "target " << size.width() << "×" << size.height();
    }
}

TEST_F(XcbFrameGrabberTest, ADisplayThatIsNotConnectedIsRefused)
{
    StreamConfiguration configuration;
    configuration.width = 640;
    configuration.height = 360;
    DisplayRecord gone = scaledDisplay();
    gone.displayID = monitor.id + 1000;
    try {
        XcbFrameGrabber grabber(ContentFilter::forDisplay(gone, {}), configuration);
        FAIL() << "made a grabber for a display that is not there";
    } catch (const AppError& error) {
        EXPECT_EQ(error.localizedDescription(), "The display is no longer connected");
    }
}

TEST_F(XcbFrameGrabberTest, AWindowFilterFollowsItsWindowAndShowsItWhereCovered)
{
    StreamConfiguration configuration;
    configuration.showsCursor = false;
    configuration.width = Quadrants::pixels.width();
    configuration.height = Quadrants::pixels.height();
    WindowRecord record;
    record.windowID = quint32(window.winId());
    XcbFrameGrabber grabber(ContentFilter::forWindow(record), configuration);
    QImage target = grabber.makeBuffer(Quadrants::pixels.size());
    grabber.grab(target);
    EXPECT_TRUE(showsQuadrants(target));

    // Partly off the screen and under another window: still the whole window.
    QWidget cover;
    cover.setGeometry(1500, 900, 300, 200);
    cover.setStyleSheet("background: black");
    cover.show();
    window.move(1600, 950);
    QElapsedTimer timer;
    timer.start();
    bool followed = false;
    while (!followed && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        grabber.grab(target);
        followed = showsQuadrants(target);
    }
    EXPECT_TRUE(followed);
}
