/*
 * Tests of DisplayCoordinator over a fake screen provider: which screen holds a point, how the
 * active screen is chosen when the pointer is on no screen, and that the screen list is already
 * replaced when the change is posted. Each test sets screens on the fixture first, and the
 * coordinator follows the provider from then on.
 */
#include "CaptureFixture.h"

namespace {

class DisplayCoordinatorTest : public CaptureFixture {
protected:
    // Frames are global points with y growing upwards, so below (y −768…0) lies under left
    // (0…900), and right starts at x 1440, where left ends.
    const ScreenInfo left = FakeScreenProvider::screen(1, { 0, 0, 1440, 900 });
    const ScreenInfo right = FakeScreenProvider::screen(2, { 1440, 0, 1920, 1080 });
    const ScreenInfo below = FakeScreenProvider::screen(3, { 0, -768, 1024, 768 });
};

} // namespace

// A point on a shared edge goes to the right or lower screen. For example, x 1440 gives right and
// y 0 gives below. A top edge is inside (y 900 on left, y 1080 on right), but the far edge x 3360
// is not.
TEST_F(DisplayCoordinatorTest, SharedEdgesBelongToTheRightAndTheLowerScreen)
{
    setScreens({ left, right, below });
    const struct {
        QPointF point;
        std::optional<quint32> screen;
    } cases[] = {
        { { 1440, 500 }, 2 },
        { { 1439.9, 500 }, 1 },
        { { 0, 1 }, 1 },
        { { 0, 900 }, 1 },
        { { 0, 900.1 }, std::nullopt },
        { { 100, 0 }, 3 },
        { { 100, 0.1 }, 1 },
        { { -0.1, 10 }, std::nullopt },
        { { 3359.9, 1080 }, 2 },
        { { 3360, 1080 }, std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<ScreenInfo> s = coordinator.screen(c.point);
        // Only the optional display ids are compared, so a point off every screen must give no
        // screen at all.
        EXPECT_EQ(s ? s->displayID : std::nullopt, c.screen) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(DisplayCoordinatorTest, ActiveScreenFallsBackToMainThenFirstScreen)
{
    // The pointer on the shared edge x 1440 picks right. Off every screen, the main screen
    // decides, then the first in the list. With no screens, the result carries no display id.
    setScreens({ left, right });
    screens.setPointerLocation({ 1440, 10 });
    EXPECT_EQ(coordinator.activeScreen().displayID, 2u);
    screens.setPointerLocation({ -500, -500 });
    screens.setMainScreen(right);
    EXPECT_EQ(coordinator.activeScreen().displayID, 2u);
    screens.setMainScreen(std::nullopt);
    EXPECT_EQ(coordinator.activeScreen().displayID, 1u);
    setScreens({});
    EXPECT_FALSE(coordinator.activeScreen().displayID.has_value());
}

TEST_F(DisplayCoordinatorTest, ScreensAreReplacedBeforeTheChangeIsPosted)
{
    setScreens({ left });
    int posts = 0;
    QList<ScreenInfo> seen;
    int signals_ = 0;
    QObject::connect(&coordinator, &DisplayCoordinator::screensChanged, [&] { ++signals_; });
    // The observer reads coordinator.screens() inside the notification, so seen proves the list
    // was replaced before the post. Both the notification and the Qt signal must come exactly
    // once.
    notifications.addObserver(DisplayCoordinator::displaysDidChange, nullptr, [&](const QString&, const QObject*) {
        ++posts;
        seen = coordinator.screens();
    });
    screens.setScreens({ left, right });
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(signals_, 1);
    EXPECT_EQ(seen, (QList<ScreenInfo> { left, right }));
    EXPECT_EQ(coordinator.displayID(right), 2u);
    EXPECT_FALSE(coordinator.displayID(ScreenInfo {}).has_value());
}
