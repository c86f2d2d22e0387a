/*
 * Drives a selection overlay controller against a fake view factory that writes every view call
 * into one string log, then checks the order of those calls. The fixture sets up two screens and
 * no compositor. Its begin() returns only once each screen's view has been ordered front. The
 * tests pin down four things: screens are held before any view shows; views still up are reused
 * without a new hold; redraws come only when the picture changes; and releasing warm resources
 * frees hidden views only.
 */
#include "OverlayFixture.h"

#include "Capture/OverlayView.h"
#include "Capture/OverlayViewFactory.h"

#include <memory>

namespace {

// Views without windows: every call lands in one log, by display id ("make 1", "hold 1",
// "front 1 key", "redraw 1", "out 1", "dispose 1").
class FakeOverlayViews : public OverlayViewFactory {
public:
    // Keeps its screen and translucency and logs each call under that screen's display id; no
    // window is ever made.
    class View : public OverlayView {
    public:
        View(FakeOverlayViews& owner, ScreenInfo screen, bool translucent)
            : m_owner(owner)
            , m_screen(std::move(screen))
            , m_translucent(translucent)
        {
        }
        const ScreenInfo& screen() const override { return m_screen; }
        bool isTranslucent() const override { return m_translucent; }
        void holdScreen() override { note("hold"); }
        void orderFront(bool makeKey) override { note(makeKey ? "front %1 key" : "front %1"); }
        void orderOut() override { note("out"); }
        void redraw() override { note("redraw"); }
        // Logs before deleting itself, since note() reaches the log through this view; nothing may
        // touch the view after dispose().
        void dispose() override
        {
            note("dispose");
            delete this;
        }

    private:
        void note(const char* what)
        {
            QString text = QString::fromUtf8(what);
            // A text holding %1 gets the id in its place and any other text gets it appended, so
            // "front %1 key" gives "front 1 key" and "hold" gives "hold 1".
            text = text.contains(QStringLiteral("%1")) ? text.arg(id()) : text + QLatin1Char(' ') + id();
            m_owner.log.append(text);
        }
        // A screen without a display id logs as 0, the same as makeView() uses.
        QString id() const { return QString::number(m_screen.displayID.value_or(0)); }

        FakeOverlayViews& m_owner;
        ScreenInfo m_screen;
        bool m_translucent;
    };

    // Logs "make" with the id the view will use, then hands out a new view that is freed only by
    // its own dispose().
    OverlayView* makeView(const ScreenInfo& screen, bool translucent, SelectionOverlayController&) override
    {
        log.append(QStringLiteral("make %1").arg(screen.displayID.value_or(0)));
        return new View(*this, screen, translucent);
    }

    QStringList log;
};

class SelectionOverlayViewFactoryTest : public OverlayFixture {
protected:
    SelectionOverlayViewFactoryTest()
    {
        setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }),
            FakeScreenProvider::screen(2, { 1000, 0, 500, 400 }) });
        // The expected logs, with their hold calls, are written for a window system without a
        // compositor.
        windowSystem.compositor = false;
    }
    // Ends any selection still running. viewController is declared after views, so it is destroyed
    // first, while the factory its views log to still exists.
    ~SelectionOverlayViewFactoryTest() override { viewController->handleRightClick(); }

    QCoro::Task<SelectionOutcome> begin(SelectionMode mode, int screenCount = 2)
    {
        // Counts the fronts already logged, so a restart whose log still holds old ones waits for
        // new ones: screenCount more, one per screen, so 0 to 2 on a first call.
        const qsizetype shown = views.log.filter(QStringLiteral("front")).size();
        QCoro::Task<SelectionOutcome> task = viewController->begin(mode);
        EXPECT_TRUE(waitFor([&] { return views.log.filter(QStringLiteral("front")).size() >= shown + screenCount; }));
        return task;
    }

    FakeOverlayViews views;
    std::unique_ptr<SelectionOverlayController> viewController
        = std::make_unique<SelectionOverlayController>(engine, coordinator, screens, windowSystem, views);
};

} // namespace

TEST_F(SelectionOverlayViewFactoryTest, ScreensAreHeldBeforeAnyViewShowsAndARestartKeepsThePicturesOfViewsStillUp)
{
    QCoro::Task<SelectionOutcome> first = begin(SelectionMode::area);
    // Both views are made and both screens held before either is ordered front, and only the first
    // view takes the keyboard.
    EXPECT_EQ(views.log, QStringList({ "make 1", "make 2", "hold 1", "hold 2", "front 1 key", "front 2" }));

    // The views still show the overlay: holding the screens now would picture the overlay.
    views.log.clear();
    QCoro::Task<SelectionOutcome> second = begin(SelectionMode::window);
    EXPECT_TRUE(settle(first).isCancelled());
    // The first task is cancelled; the views are ordered out and back without a new make or hold.
    EXPECT_EQ(views.log, QStringList({ "out 1", "out 2", "front 1 key", "front 2" }));
    viewController->handleRightClick();
    EXPECT_TRUE(settle(second).isCancelled());

    // Hidden views reused later hold the screen as it is by then.
    views.log.clear();
    QCoro::Task<SelectionOutcome> third = begin(SelectionMode::area);
    // Views hidden by the right click are reused with no make, but hold their screens anew.
    EXPECT_EQ(views.log, QStringList({ "hold 1", "hold 2", "front 1 key", "front 2" }));
    viewController->handleRightClick();
    settle(third);
}

TEST_F(SelectionOverlayViewFactoryTest, EveryViewIsRedrawnWhenWhatItShowsChangesAndOnlyThen)
{
    addWindow(10, { 100, 100, 300, 200 });
    addWindow(11, { 600, 100, 300, 200 });
    QCoro::Task<SelectionOutcome> task = begin(SelectionMode::areaOrWindow);
    const auto redraws = [&] { return views.log.filter(QStringLiteral("redraw")); };

    // (150, 150) lies in window 10, so both views redraw once.
    viewController->handleMouseMoved({ 150, 150 });
    EXPECT_EQ(redraws(), QStringList({ "redraw 1", "redraw 2" })) << "a window is highlighted";
    viewController->handleMouseMoved({ 200, 160 });
    EXPECT_EQ(redraws().size(), 2) << "the same window stays highlighted";
    viewController->handleMouseMoved({ 700, 150 });
    // Moving into window 11 changes the highlight: two more redraws, one per view.
    EXPECT_EQ(redraws().size(), 4);
    viewController->handleMouseDown({ 50, 50 });
    viewController->handleMouseDragged({ 80, 90 });
    // The press and the drag add four more redraws between them.
    EXPECT_EQ(redraws().size(), 8);
    viewController->handleRightClick();
    EXPECT_TRUE(settle(task).isCancelled());
}

TEST_F(SelectionOverlayViewFactoryTest, TheWarmPeriodDisposesHiddenViewsOnlyAndScreensThatChangedGetNewOnes)
{
    QCoro::Task<SelectionOutcome> task = begin(SelectionMode::area);
    // Called while the first selection still runs.
    viewController->releaseWarmResources();
    EXPECT_TRUE(views.log.filter(QStringLiteral("dispose")).isEmpty()) << "nothing goes while a selection runs";
    viewController->handleRightClick();
    settle(task);

    // Screen 2 is gone and screen 1 keeps its frame.
    setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }) });
    views.log.clear();
    // Waits for only one front, since only one screen is left.
    task = begin(SelectionMode::area, 1);
    // The unchanged screen's view came back; the gone screen's view is freed.
    EXPECT_EQ(views.log, QStringList({ "dispose 2", "hold 1", "front 1 key" }));
    viewController->handleRightClick();
    settle(task);

    views.log.clear();
    viewController->releaseWarmResources();
    // With no selection running, the one hidden view goes.
    EXPECT_EQ(views.log, QStringList({ "dispose 1" }));
    // After the views, the window system logs its own release, which may come later, so it is
    // waited for.
    EXPECT_TRUE(waitFor([&] { return windowSystem.log.contains(QStringLiteral("release")); }));
}
