#include "OverlayFixture.h"

#include "base/AppError.h"

namespace {

class CaptureInteractiveTest : public OverlayFixture {
protected:
    CaptureInteractiveTest() { backend.colours = { { 1, Qt::red }, { 10, Qt::green } }; }

    template <typename Act> QCoro::Task<QImage> interact(Act act)
    {
        QCoro::Task<QImage> task = service.captureInteractive();
        EXPECT_TRUE(waitFor([&] { return !visibleOverlays().isEmpty(); }));
        act();
        return task;
    }
};

} // namespace

TEST_F(CaptureInteractiveTest, AnAreaIsCutFromItsScreenOnceTheOverlayHasGone)
{
    QCoro::Task<QImage> task = interact([&] { drag({ 100, 700 }, { 300, 600 }); });
    const QImage image = settle(task);
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    ASSERT_EQ(backend.captures().size(), 1);
    EXPECT_EQ(backend.captures()[0].filter.display.displayID, 1u);
    EXPECT_EQ(windowSystem.log.last(), "wait");
}

TEST_F(CaptureInteractiveTest, ACancelledSelectionThrowsCancellationAndCapturesNothing)
{
    QCoro::Task<QImage> task = interact([&] { pressKey(Qt::Key_Escape); });
    EXPECT_THROW(settle(task), CancellationError);
    EXPECT_TRUE(backend.captures().isEmpty());
}
