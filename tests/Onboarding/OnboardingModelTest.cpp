/*
 * Tests the onboarding model, which turns a permission service into three permission cards, runs
 * each card's action and re-reads permission state. Each test builds the model over a fake
 * permission service. The fake's fields set what is granted, and its counters record prompts,
 * requests and opened settings panes. The model reads the service at creation, in act(), in
 * refresh() and on each polling tick. The microphone request runs off the main thread, so a
 * subclass holds its answer until the test releases it, which fixes the order of the signals. The
 * footer state table is checked on its own, as a function of two flags: whether screen recording
 * was requested and whether it is granted.
 */
#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingFooter.h"
#include "platform/DesktopTerms.h"
#include "platform/fake/FakePermissionService.h"
#include "support/WaitFor.h"

#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using Pane = PermissionService::Pane;
using Status = MicrophoneSource::AuthorizationStatus;

// Sets every permission to refused, so each test starts from nothing granted and grants only by
// assigning fake fields before or after building the model.
struct OnboardingModelTest : ::testing::Test {
    // Nothing granted, and no request grants anything, unless a test says otherwise.
    FakePermissionService permissions;
    OnboardingModelTest()
    {
        permissions.screenCapture = false;
        permissions.accessibility = false;
        permissions.microphone = Status::denied;
    }
};

} // namespace

TEST_F(OnboardingModelTest, ItemsAreTheThreeCardsInOrderWithTheirTextsAndState)
{
    // Only accessibility is granted, so the table also checks that each card takes its own granted
    // state from the service at construction.
    permissions.accessibility = true;
    OnboardingModel model(permissions);
    const QList<OnboardingItem> items = model.items();
    // Asserted rather than expected, because the loop below indexes three items and would read
    // past a shorter list.
    ASSERT_EQ(items.size(), 3);

    // One row per card in display order. Titles and reasons are UTF-16 literals because they are
    // compared as QString, while id and symbol compare as Latin-1.
    const struct {
        OnboardingPermissionKind kind;
        const char* id;
        const char16_t* title;
        const char16_t* why;
        const char* symbol;
        bool required;
        bool granted;
    } expected[] = {
        { OnboardingPermissionKind::screenRecording, "screenRecording", u"Screen Recording",
            u"Used by every kind of screenshot and screen recording. Without it the app cannot work at all.",
            "rectangle.dashed.badge.record", true, false },
        { OnboardingPermissionKind::accessibility, "accessibility", u"Accessibility",
            u"Used only by Scrolling Capture, to send scroll commands to the target app", "scroll", false, true },
        { OnboardingPermissionKind::microphone, "microphone", u"Microphone",
            u"Used only when recording video with microphone audio", "mic", false, false },
    };
    for (int i = 0; i < 3; ++i) {
        // Labels any failure in this pass with the card id.
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(items[i].kind, expected[i].kind);
        EXPECT_EQ(items[i].id(), QLatin1String(expected[i].id));
        EXPECT_EQ(items[i].title, QString::fromUtf16(expected[i].title));
        EXPECT_EQ(items[i].why, QString::fromUtf16(expected[i].why));
        EXPECT_EQ(items[i].symbol, QLatin1String(expected[i].symbol));
        EXPECT_EQ(items[i].required, expected[i].required);
        // Every card starts with the same action title; only screen recording changes it after a
        // request, as the next test shows.
        EXPECT_EQ(items[i].actionTitle, QStringLiteral("Grant"));
        EXPECT_EQ(items[i].granted, expected[i].granted);
    }
}

TEST_F(OnboardingModelTest, ScreenRecordingButtonReadsOpenSettingsOnceRequested)
{
    OnboardingModel model(permissions);
    // No request grants, so this press requests, is refused and marks screen recording as
    // requested, which changes that card's button title.
    model.act(OnboardingPermissionKind::screenRecording);
    // Together with the next check, this pins down that DesktopTerms maps the system-settings
    // wording to the desktop wording.
    EXPECT_EQ(model.items()[0].actionTitle, DesktopTerms::text(u"Open System Settings"));
    EXPECT_EQ(model.items()[0].actionTitle, QStringLiteral("Open Desktop Settings"));
    // The accessibility card keeps its title; the request affects only its own card.
    EXPECT_EQ(model.items()[1].actionTitle, QStringLiteral("Grant"));
}

TEST(OnboardingFooter, StateTable)
{
    using Button = OnboardingFooter::Button;
    // Rows are requested, granted, then the expected footer. Only requested-but-not-granted gives
    // restartApp. The first footer value equals requested and not granted, and the last equals
    // requested or granted; for example, true,false gives true, restartApp, true.
    const struct {
        bool requested;
        bool granted;
        OnboardingFooter expected;
    } cases[] = {
        { false, false, { false, Button::start, false } },
        { false, true, { false, Button::start, true } },
        { true, false, { true, Button::restartApp, true } },
        { true, true, { false, Button::start, true } },
    };
    // The streamed flags identify the failing row, since the cases carry no label.
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingFooter::state(c.requested, c.granted), c.expected) << c.requested << c.granted;
}

TEST_F(OnboardingModelTest, ScreenRecordingRefusedOpensItsPageAndLaterPressesOnlyOpenThePage)
{
    OnboardingModel model(permissions);
    QSignalSpy requested(&model, &OnboardingModel::requestedScreenRecordingChanged);
    QSignalSpy refreshed(&model, &OnboardingModel::screenRecordingGrantedChanged);

    // First press: one request, refused by the fake, so the model sets the requested flag, emits
    // once and opens the screen capture pane.
    model.act(OnboardingPermissionKind::screenRecording);
    EXPECT_TRUE(model.requestedScreenRecording());
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(permissions.screenCaptureRequests, 1);
    EXPECT_EQ(permissions.openedPanes, std::vector<Pane> { Pane::screenCapture });
    // Each act() refreshes the grant state once, whether or not it changed.
    EXPECT_EQ(refreshed.size(), 1);
    EXPECT_FALSE(model.screenRecordingGranted());

    // Second press: the requested flag is already set, so the model skips the request and only
    // reopens the pane, still refreshing once.
    model.act(OnboardingPermissionKind::screenRecording);
    EXPECT_EQ(permissions.screenCaptureRequests, 1) << "no second request";
    EXPECT_EQ(permissions.openedPanes, (std::vector<Pane> { Pane::screenCapture, Pane::screenCapture }));
    EXPECT_EQ(refreshed.size(), 2);
    EXPECT_TRUE(model.requestedScreenRecording());
}

TEST_F(OnboardingModelTest, ScreenRecordingGrantedOnRequestOpensNothing)
{
    // The fake's request now grants, so the model sees access right after requesting and has no
    // pane to open.
    permissions.screenCaptureRequestGrants = true;
    OnboardingModel model(permissions);
    model.act(OnboardingPermissionKind::screenRecording);
    EXPECT_TRUE(model.requestedScreenRecording());
    EXPECT_TRUE(model.screenRecordingGranted());
    EXPECT_TRUE(permissions.openedPanes.empty());
    EXPECT_EQ(model.items()[0].granted, true);
}

TEST_F(OnboardingModelTest, AccessibilityPromptsAndOpensItsPageOnlyWhenRefused)
{
    // Runs once with the prompt refused and once accepted. Each pass has its own service and
    // model, so the counters start at zero.
    for (const bool trusted : { false, true }) {
        SCOPED_TRACE(trusted);
        FakePermissionService service;
        service.accessibility = false;
        OnboardingModel model(service);
        // The model is built while untrusted and only then is the answer set, so the value read
        // after the prompt in act() decides whether the pane opens.
        service.accessibility = trusted;
        QSignalSpy refreshed(&model, &OnboardingModel::accessibilityGrantedChanged);
        model.act(OnboardingPermissionKind::accessibility);
        EXPECT_EQ(service.accessibilityPrompts, 1);
        // A pane opens only when the state read after the prompt is still untrusted.
        EXPECT_EQ(service.openedPanes, trusted ? std::vector<Pane> {} : std::vector<Pane> { Pane::accessibility });
        EXPECT_EQ(refreshed.size(), 1);
        EXPECT_EQ(model.accessibilityGranted(), trusted);
        // Acting on accessibility leaves the screen recording request flag alone.
        EXPECT_FALSE(model.requestedScreenRecording());
    }
}

// Answers the microphone request only once the test lets it. Otherwise the answer could be
// there before act() returns: on a loaded machine, or on two cores, where the pool thread
// finishes before the main thread awaits it.
struct HeldMicrophoneAnswer : FakePermissionService {
    // Blocks the calling thread until release() sets m_open, then defers to the fake, so the
    // request counter moves only after release.
    bool requestMicrophone() override
    {
        std::unique_lock lock(m_mutex);
        // The predicate form survives spurious wakeups, and it returns at once if release() ran
        // before the wait began.
        m_released.wait(lock, [&] { return m_open; });
        return FakePermissionService::requestMicrophone();
    }
    void release()
    {
        {
            // The flag is set under the mutex so that a waiter cannot test it between the store
            // and the notify and then sleep forever.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        // Notifying after unlocking lets the woken thread take the mutex at once. Once opened,
        // later requests pass straight through.
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

TEST_F(OnboardingModelTest, MicrophoneRequestsOffTheMainThreadThenOpensItsPageWhenRefused)
{
    for (const bool grants : { false, true }) {
        SCOPED_TRACE(grants);
        HeldMicrophoneAnswer service;
        // Starting undecided lets the request's answer, set by microphoneRequestGrants, decide the
        // outcome.
        service.microphone = Status::notDetermined;
        service.microphoneRequestGrants = grants;
        OnboardingModel model(service);
        QSignalSpy refreshed(&model, &OnboardingModel::microphoneGrantedChanged);
        QSignalSpy finished(&model, &OnboardingModel::microphoneRequestFinished);

        // act() returns while the request is still blocked on a pool thread, so only the immediate
        // refresh has fired.
        model.act(OnboardingPermissionKind::microphone);
        EXPECT_EQ(refreshed.size(), 1) << "a refresh at once";
        // Releasing lets the worker answer. The result is delivered on the main thread, so waitFor
        // must spin the event loop until microphoneRequestFinished fires.
        service.release();
        ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
        EXPECT_EQ(service.microphoneRequests, 1);
        // A refused answer opens the microphone pane; a granted one opens nothing.
        EXPECT_EQ(service.openedPanes, grants ? std::vector<Pane> {} : std::vector<Pane> { Pane::microphone });
        EXPECT_EQ(refreshed.size(), 2) << "and one after the answer";
        EXPECT_EQ(model.microphoneGranted(), grants);
    }
}

TEST_F(OnboardingModelTest, AMicrophoneAnswerAfterTheModelIsGoneTouchesNothing)
{
    HeldMicrophoneAnswer permissions;
    permissions.microphone = Status::denied;
    // Held on the heap so the model can be destroyed while its request is still blocked on the
    // worker.
    auto model = std::make_unique<OnboardingModel>(permissions);
    model->act(OnboardingPermissionKind::microphone);
    // The model is gone before any answer exists.
    model.reset();
    permissions.release();
    // Waits until the worker has actually answered, so the check below covers the delivery of that
    // answer.
    ASSERT_TRUE(waitFor([&] { return permissions.microphoneRequests == 1; }));
    // The answer comes back to the main thread and finds no model: nothing opens.
    EXPECT_FALSE(waitFor([&] { return !permissions.openedPanes.empty(); }, 200));
}

TEST_F(OnboardingModelTest, RefreshAnnouncesEveryStateEvenWhenUnchanged)
{
    OnboardingModel model(permissions);
    QSignalSpy screen(&model, &OnboardingModel::screenRecordingGrantedChanged);
    QSignalSpy accessibility(&model, &OnboardingModel::accessibilityGrantedChanged);
    QSignalSpy microphone(&model, &OnboardingModel::microphoneGrantedChanged);
    // Nothing changed since construction, yet three signals fire, one per state, so refresh emits
    // each signal unconditionally.
    model.refresh();
    EXPECT_EQ(screen.size() + accessibility.size() + microphone.size(), 3);

    // The service changes are picked up by the next refresh.
    permissions.accessibility = true;
    permissions.microphone = Status::authorized;
    permissions.screenCapture = true;
    model.refresh();
    EXPECT_TRUE(model.screenRecordingGranted());
    EXPECT_TRUE(model.accessibilityGranted());
    EXPECT_TRUE(model.microphoneGranted());
}

namespace {

// Remembers the threads the accessibility state was read on.
struct ThreadRecordingPermissions : FakePermissionService {
    // Guards threads, because polling ticks append from a worker while the test reads on the main
    // thread.
    std::mutex mutex;
    QList<QThread*> threads;
    // Records the caller's thread before delegating, so the test can tell where each read ran.
    bool accessibilityTrusted(bool prompt) override
    {
        std::lock_guard lock(mutex);
        threads << QThread::currentThread();
        return FakePermissionService::accessibilityTrusted(prompt);
    }
};

} // namespace

TEST(OnboardingModelPolling, RereadsEverySecondOffTheMainThreadWithAtMostOneTimer)
{
    ThreadRecordingPermissions permissions;
    permissions.accessibility = false;
    OnboardingModel model(permissions);
    EXPECT_FALSE(model.isPolling());
    // Repeated starts must not stack timers; finding a single QTimer child below proves it.
    for (int i = 0; i < 5; ++i)
        model.startPolling();
    const QList<QTimer*> timers = model.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.first()->interval(), OnboardingModel::pollIntervalMs);
    EXPECT_TRUE(timers.first()->isActive());

    QSignalSpy refreshed(&model, &OnboardingModel::accessibilityGrantedChanged);
    // Flipped after polling starts, so only a tick can observe it. Three seconds leaves room for a
    // tick at pollIntervalMs.
    permissions.accessibility = true;
    ASSERT_TRUE(waitFor([&] { return refreshed.size() >= 1; }, 3000));
    EXPECT_TRUE(model.accessibilityGranted());
    {
        std::lock_guard lock(permissions.mutex);
        // Exactly two reads: one at construction on the main thread and one from the tick that
        // produced the signal.
        ASSERT_EQ(permissions.threads.size(), 2);
        EXPECT_EQ(permissions.threads[0], QThread::currentThread()) << "the first reading, at creation";
        EXPECT_NE(permissions.threads[1], QThread::currentThread()) << "a tick reads on a worker";
    }

    // Stopping removes the timer rather than only pausing it, since no QTimer child remains.
    model.stopPolling();
    EXPECT_FALSE(model.isPolling());
    EXPECT_TRUE(model.findChildren<QTimer*>().isEmpty());
}
