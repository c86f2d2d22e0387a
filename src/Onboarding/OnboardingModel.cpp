/*
 * Keeps three granted flags and a once-pressed flag for Screen Recording. The constructor fills
 * the flags from read(), and later reads reach them through apply(), either at once via refresh()
 * or from a timer tick via poll(), which reads on a worker thread and applies on the main thread.
 * act() handles a card's press and always ends in a refresh, so the view sees the outcome. Every
 * assignment goes through assign(), which emits the field's notify signal even when the value is
 * unchanged.
 */
#include "Onboarding/OnboardingModel.h"

#include "base/BackgroundCall.h"
#include "platform/DesktopTerms.h"
#include "platform/PermissionService.h"

#include <QCoro/QCoroTask>
#include <QTimer>

namespace {

// Only the authorized status counts as granted; every other status reads as missing.
bool isAuthorized(MicrophoneSource::AuthorizationStatus status)
{
    return status == MicrophoneSource::AuthorizationStatus::authorized;
}

} // namespace

OnboardingModel::OnboardingModel(PermissionService& permissions, QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
{
    // Sets the fields directly, so construction emits no signals.
    const States states = read(permissions);
    m_screenRecordingGranted = states.screenRecording;
    m_accessibilityGranted = states.accessibility;
    m_microphoneGranted = states.microphone;
}

OnboardingModel::~OnboardingModel() = default;

QList<OnboardingItem> OnboardingModel::items() const
{
    const auto t = [](const char16_t* text) { return DesktopTerms::text(text); };
    // Rebuilt from the flags on each call, in the order the view pairs with its cards by index.
    // Only the Screen Recording button title depends on the request flag: "Grant" before the first
    // press, "Open System Settings" after it, matching what act() does on the next press.
    return {
        { OnboardingPermissionKind::screenRecording, t(u"Screen Recording"),
            t(u"Used by every kind of screenshot and screen recording. Without it the app cannot work at all."),
            QStringLiteral("rectangle.dashed.badge.record"), true,
            m_requestedScreenRecording ? t(u"Open System Settings") : t(u"Grant"), m_screenRecordingGranted },
        { OnboardingPermissionKind::accessibility, t(u"Accessibility"),
            t(u"Used only by Scrolling Capture, to send scroll commands to the target app"), QStringLiteral("scroll"),
            false, t(u"Grant"), m_accessibilityGranted },
        { OnboardingPermissionKind::microphone, t(u"Microphone"),
            t(u"Used only when recording video with microphone audio"), QStringLiteral("mic"), false, t(u"Grant"),
            m_microphoneGranted },
    };
}

// Emits unconditionally, so one apply() sends three signals even when nothing changed; listeners
// have to tolerate repeats.
void OnboardingModel::assign(bool& member, bool value, void (OnboardingModel::*changed)())
{
    member = value;
    Q_EMIT(this->*changed)();
}

// Static and touching no model state, so poll() can run it on a worker thread. The accessibility
// query passes false here, while act() passes true on a press.
OnboardingModel::States OnboardingModel::read(PermissionService& permissions)
{
    States states {};
    states.screenRecording = permissions.screenCaptureGranted();
    states.accessibility = permissions.accessibilityTrusted(false);
    states.microphone = isAuthorized(permissions.microphoneStatus());
    return states;
}

void OnboardingModel::apply(const States& states)
{
    // Order of the three signals follows card order: screen recording, accessibility, microphone.
    assign(m_screenRecordingGranted, states.screenRecording, &OnboardingModel::screenRecordingGrantedChanged);
    assign(m_accessibilityGranted, states.accessibility, &OnboardingModel::accessibilityGrantedChanged);
    assign(m_microphoneGranted, states.microphone, &OnboardingModel::microphoneGrantedChanged);
}

void OnboardingModel::refresh()
{
    apply(read(m_permissions));
}

void OnboardingModel::poll()
{
    // A tick that arrives while the previous reads are still running is dropped rather than
    // queued.
    if (m_pollInFlight)
        return;
    m_pollInFlight = true;
    // Asking the sound server alone takes 10 to 70 ms, too long to hold the window up every second.
    [](QPointer<OnboardingModel> model, PermissionService& permissions) -> QCoro::Task<> {
        // The model may be destroyed while the worker reads, so the QPointer is checked only after
        // the await; if it is gone, nothing is touched.
        const States states = co_await runInBackground([&permissions] { return read(permissions); });
        if (!model)
            co_return;
        // Cleared before applying, so the next timer tick may start a new read.
        model->m_pollInFlight = false;
        model->apply(states);
    }(QPointer<OnboardingModel>(this), m_permissions);
}

void OnboardingModel::act(OnboardingPermissionKind kind)
{
    switch (kind) {
    case OnboardingPermissionKind::screenRecording:
        if (m_requestedScreenRecording) {
            // Asking again changes nothing; the settings are where the user can act.
            m_permissions.openSettings(PermissionService::Pane::screenCapture);
        } else {
            // Marked and announced before the request, so the card's button switches to "Open
            // System Settings" even if the request blocks or fails.
            assign(m_requestedScreenRecording, true, &OnboardingModel::requestedScreenRecordingChanged);
            // A failed request falls back to the settings page, as a second press would.
            if (!m_permissions.requestScreenCapture())
                m_permissions.openSettings(PermissionService::Pane::screenCapture);
        }
        refresh();
        break;
    case OnboardingPermissionKind::accessibility:
        if (!m_permissions.accessibilityTrusted(true))
            m_permissions.openSettings(PermissionService::Pane::accessibility);
        refresh();
        break;
    case OnboardingPermissionKind::microphone:
        // Asynchronous: the refresh below runs before the answer arrives, and the coroutine
        // refreshes again once it does.
        requestMicrophone();
        refresh();
        break;
    }
}

void OnboardingModel::requestMicrophone()
{
    // The request talks to the sound server, which may take its time; the window stays live
    // meanwhile. The model may be gone by the time the answer comes.
    [](QPointer<OnboardingModel> model, PermissionService& permissions) -> QCoro::Task<> {
        // If the model is gone when the answer arrives, neither the settings page nor the signal
        // follows.
        const bool granted = co_await runInBackground([&permissions] { return permissions.requestMicrophone(); });
        if (!model)
            co_return;
        if (!granted)
            permissions.openSettings(PermissionService::Pane::microphone);
        model->refresh();
        Q_EMIT model->microphoneRequestFinished();
    }(QPointer<OnboardingModel>(this), m_permissions);
}

void OnboardingModel::startPolling()
{
    // Deleting the old timer first keeps at most one timer alive; the first tick comes one
    // interval (1000 ms) after the start, not at once.
    stopPolling();
    // A child of the model, so a tick can never reach a model that is gone.
    m_timer = std::make_unique<QTimer>(this);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer.get(), &QTimer::timeout, this, &OnboardingModel::poll);
    m_timer->start();
}

void OnboardingModel::stopPolling()
{
    // Deletes the timer, which stops it; reads already running on the worker still finish and
    // apply their result.
    m_timer.reset();
}
