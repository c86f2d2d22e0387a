/*
 * Tests the onboarding window controller and its view: when the walkthrough is shown, the window's
 * fixed shape, the permission cards and footer buttons, keyboard defaults, accessible names, and
 * polling while visible. Each test builds a controller over temporary settings, a fake permission
 * service and a relaunch callback that only counts calls. Completion is checked through the
 * settings object and also by rereading the defaults file. Showing the window starts the model's
 * polling, and hiding or closing it stops polling, so tests that rely on live updates show the
 * window first.
 */
#include "Onboarding/CapsuleLabel.h"
#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingPermissionCard.h"
#include "Onboarding/OnboardingView.h"
#include "Onboarding/OnboardingWindowController.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakePermissionService.h"
#include "support/AccessibleControls.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Status = MicrophoneSource::AuthorizationStatus;

// TemporarySettings provides settings and its directory; permissions keep the fake's defaults
// unless a test sets them.
struct OnboardingWindowTest : ::testing::Test, TemporarySettings {
    FakePermissionService permissions;
    // Counts calls of the relaunch callback that make() gives to each controller.
    int relaunches = 0;

    std::unique_ptr<OnboardingWindowController> make()
    {
        return std::make_unique<OnboardingWindowController>(settings, permissions, [this] { ++relaunches; });
    }
    // The flag as the next start reads it.
    bool storedCompleted() const
    {
        // Opens a fresh UserDefaults on the same file, so it sees only what was written to disk,
        // not the live settings object.
        return UserDefaults(dir.path() + "/defaults.json").boolValue("hasCompletedOnboarding");
    }
};

} // namespace

TEST_F(OnboardingWindowTest, ShowIfNeededFollowsTheFlagAndCaptureAccessOnly)
{
    // Only a completed flag together with screen capture access skips the walkthrough; if either
    // is missing, it is shown.
    const struct {
        bool completed;
        bool screenCapture;
        bool shown;
    } cases[] = {
        { false, false, true },
        { false, true, true },
        { true, false, true },
        { true, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.completed << c.screenCapture);
        settings.setHasCompletedOnboarding(c.completed);
        permissions.screenCapture = c.screenCapture;
        // The optional permissions do not matter.
        permissions.accessibility = false;
        permissions.microphone = Status::denied;
        int windowsAsked = 0;
        QWidget window;
        QWidget* presented = nullptr;
        // The factory counts creations and the presenter records what it was handed, so the test
        // can tell creating apart from presenting.
        const bool shown = OnboardingWindowController::showIfNeeded(
            settings, permissions,
            [&] {
                ++windowsAsked;
                return &window;
            },
            [&](QWidget* w) { presented = w; });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(windowsAsked, c.shown ? 1 : 0) << "nothing is created when the walkthrough is not due";
        EXPECT_EQ(presented, c.shown ? &window : nullptr);
    }
}

TEST_F(OnboardingWindowTest, ShowIfNeededWithoutAWindowPresentsNothing)
{
    bool presented = false;
    // A factory that returns null makes showIfNeeded report false and never call the presenter.
    EXPECT_FALSE(OnboardingWindowController::showIfNeeded(
        settings, permissions, [] { return nullptr; }, [&](QWidget*) { presented = true; }));
    EXPECT_FALSE(presented);
}

TEST_F(OnboardingWindowTest, WindowIsFixedTitledClosableAndNotShownByItsController)
{
    auto controller = make();
    QWidget* window = controller->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome to BrimlowDesktop"));
    // Equal minimum and maximum sizes fix the window at 620 × 560.
    EXPECT_EQ(window->minimumSize(), QSize(620, 560));
    EXPECT_EQ(window->maximumSize(), QSize(620, 560));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Building the controller neither shows the window nor starts polling; a later test shows that
    // polling starts with show().
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(controller->view()->model().isPolling());
}

TEST_F(OnboardingWindowTest, FirstStartWithNothingGrantedShowsThreeGrantButtonsAndADisabledStart)
{
    permissions.screenCapture = false;
    permissions.accessibility = false;
    permissions.microphone = Status::denied;
    auto controller = make();
    OnboardingView* view = controller->view();
    // Shown first because isVisible() is false for every child of a hidden window.
    controller->window()->show();
    ASSERT_EQ(view->cards().size(), 3);
    for (OnboardingPermissionCard* card : view->cards()) {
        SCOPED_TRACE(card->item().id().toStdString());
        EXPECT_TRUE(card->actionButton()->isVisible());
        EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Grant"));
        EXPECT_FALSE(card->grantedLabel()->isVisible());
        // Each card's accessible name is its title.
        EXPECT_EQ(card->accessibleName(), card->item().title);
    }
    EXPECT_EQ(view->cards()[0]->badge()->text(), QStringLiteral("Required"));
    EXPECT_EQ(view->cards()[1]->badge()->text(), QStringLiteral("Optional"));
    EXPECT_TRUE(view->startButton()->isVisible());
    // Start stays disabled without screen capture, yet it is still the default button.
    EXPECT_FALSE(view->startButton()->isEnabled());
    EXPECT_TRUE(view->startButton()->isDefault());
    EXPECT_FALSE(view->restartButton()->isVisible());
    EXPECT_FALSE(view->restartHint()->isVisible());
    EXPECT_EQ(view->skipButton()->toolTip(),
        QStringLiteral("You can skip this, but capturing will not work until Screen Recording is granted"));
}

TEST_F(OnboardingWindowTest, RefusedScreenRecordingSwitchesTheFooterToRestartAndReturnPressesIt)
{
    permissions.screenCapture = false;
    auto controller = make();
    OnboardingView* view = controller->view();
    controller->window()->show();
    // The window must be active for the later Return key to reach its default button.
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));

    // The fake refuses, so the card becomes requested but not granted, the footer row that gives
    // restartApp.
    view->card(OnboardingPermissionKind::screenRecording)->actionButton()->click();
    EXPECT_EQ(view->card(OnboardingPermissionKind::screenRecording)->actionButton()->text(),
        QStringLiteral("Open Desktop Settings"));
    EXPECT_TRUE(view->restartHint()->isVisible());
    EXPECT_TRUE(view->restartButton()->isVisible());
    EXPECT_TRUE(view->restartButton()->isEnabled());
    EXPECT_FALSE(view->startButton()->isVisible());
    // The default role moves to restart, so Return now relaunches.
    EXPECT_EQ(view->defaultButton(), view->restartButton());
    EXPECT_TRUE(view->restartButton()->isDefault());

    QTest::keyClick(controller->window(), Qt::Key_Return);
    // One relaunch, and the flag stays unset, so onboarding shows again on the next start.
    EXPECT_EQ(relaunches, 1);
    EXPECT_FALSE(settings.hasCompletedOnboarding()) << "restarting does not complete onboarding";

    // Access arrives (as after a grant): the poll's refresh brings "Start" back.
    permissions.screenCapture = true;
    // A direct refresh does synchronously what a poll tick does.
    view->model().refresh();
    EXPECT_FALSE(view->restartHint()->isVisible());
    EXPECT_TRUE(view->startButton()->isVisible());
    EXPECT_TRUE(view->startButton()->isEnabled());
    EXPECT_TRUE(view->card(OnboardingPermissionKind::screenRecording)->grantedLabel()->isVisible());
}

TEST_F(OnboardingWindowTest, ReturnPressesStartOnlyWhenEnabled)
{
    permissions.screenCapture = false;
    auto controller = make();
    controller->window()->show();
    controller->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window()));
    // Return with a disabled Start does nothing: the window stays up and the flag stays unset.
    QTest::keyClick(controller->window(), Qt::Key_Return);
    EXPECT_TRUE(controller->window()->isVisible()) << "Start is disabled without capture access";
    EXPECT_FALSE(settings.hasCompletedOnboarding());

    permissions.screenCapture = true;
    controller->view()->model().refresh();
    // Once capture is granted, Enter sent to a card still reaches the enabled default Start
    // button.
    QTest::keyClick(controller->view()->card(OnboardingPermissionKind::accessibility), Qt::Key_Enter);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(settings.hasCompletedOnboarding());
    // Both the live settings and the file on disk show completion.
    EXPECT_TRUE(storedCompleted());
}

TEST_F(OnboardingWindowTest, EveryTabStopIsANamedControl)
{
    permissions.accessibility = false;
    auto controller = make();
    QWidget* window = controller->window();
    window->show();
    QStringList stops;
    // Walks the focus chain once around, from the window back to itself, keeping only widgets that
    // are visible in it, enabled and reachable by Tab.
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        // A stop without an accessible interface adds an empty name, which fails the comparison.
        stops << (accessible ? accessible->text(QAccessible::Name) : QString());
    }
    EXPECT_EQ(stops, QStringList({ "Grant Accessibility", "Skip for now", "Start" }));
}

TEST_F(OnboardingWindowTest, SkipAndStartStoreTheFlagAndHideTheWindow)
{
    for (const bool useStart : { false, true }) {
        SCOPED_TRACE(useStart);
        settings.setHasCompletedOnboarding(false);
        // Start is pressed only when capture is granted, since it is disabled otherwise; the
        // refused pass presses skip.
        permissions.screenCapture = useStart;
        auto controller = make();
        controller->window()->show();
        (useStart ? controller->view()->startButton() : controller->view()->skipButton())->click();
        EXPECT_FALSE(controller->window()->isVisible());
        EXPECT_TRUE(storedCompleted());
        // Neither path relaunches.
        EXPECT_EQ(relaunches, 0);
    }
}

TEST_F(OnboardingWindowTest, PollsOnlyWhileShownWithAtMostOneTimer)
{
    auto controller = make();
    QWidget* window = controller->window();
    OnboardingModel& model = controller->view()->model();
    // Four show and hide cycles: each show has exactly one timer and each hide stops polling, so
    // timers never pile up.
    for (int i = 0; i < 4; ++i) {
        window->show();
        EXPECT_TRUE(model.isPolling());
        EXPECT_EQ(model.findChildren<QTimer*>().size(), 1);
        window->hide();
        EXPECT_FALSE(model.isPolling());
    }
    window->show();
    // Closing hides the window and stops polling, but it does not set the flag.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(model.isPolling());
    EXPECT_FALSE(settings.hasCompletedOnboarding()) << "closing only hides";
    window->show();
    // Showing again after a close brings back exactly one timer.
    EXPECT_EQ(model.findChildren<QTimer*>().size(), 1);
}

TEST_F(OnboardingWindowTest, ACardFollowsItsPermissionWhileShown)
{
    permissions.accessibility = true;
    auto controller = make();
    controller->window()->show();
    OnboardingPermissionCard* card = controller->view()->card(OnboardingPermissionKind::accessibility);
    EXPECT_TRUE(card->grantedLabel()->isVisible());
    // Revoked after the window is shown, so only the running poll can notice; the test waits up to
    // three seconds for the grant button to return.
    permissions.accessibility = false;
    ASSERT_TRUE(waitFor([&] { return card->actionButton()->isVisible(); }, 3000));
    EXPECT_FALSE(card->grantedLabel()->isVisible());
}

TEST_F(OnboardingWindowTest, EachGrantButtonIsNamedAfterItsCardAndNothingShownIsNameless)
{
    permissions.screenCapture = false;
    permissions.accessibility = false;
    permissions.microphone = Status::denied;
    auto controller = make();
    QWidget* window = controller->window();
    window->show();
    QStringList names;
    for (OnboardingPermissionCard* card : controller->view()->cards())
        names << AccessibleControls::name(card->actionButton());
    EXPECT_EQ(names, QStringList({ "Grant Screen Recording", "Grant Accessibility", "Grant Microphone" }));
    EXPECT_EQ(AccessibleControls::nameless(window), QStringList());
    // The walkthrough has no checkable control; one added later needs its row in the
    // accessible-action tests of the settings window and recording panel's kind.
    EXPECT_TRUE(AccessibleControls::checkable(window).isEmpty());
}
