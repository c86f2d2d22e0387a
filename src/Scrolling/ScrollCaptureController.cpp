#include "Scrolling/ScrollCaptureController.h"

#include "Capture/CaptureEngine.h"
#include "Capture/CaptureError.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/ScreenCaptureService.h"
#include "Capture/SelectionOverlayController.h"
#include "Scrolling/FrameMatcher.h"
#include "Scrolling/ScrollCaptureSession.h"
#include "Scrolling/ScrollClock.h"
#include "base/BackgroundCall.h"
#include "base/Published.h"
#include "base/SystemLog.h"
#include "platform/AlertPresenter.h"
#include "platform/CaptureStreamFactory.h"
#include "platform/PermissionService.h"
#include "platform/ScrollEventSender.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Lets the caller return before the rest of a task runs.
QCoro::Task<> nextTurn()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

} // namespace

ScrollCaptureController::ScrollCaptureController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_alerts(m_services.alerts)
{
    QPointer<ScrollCaptureController> self(this);
    m_streamTap.setOnStopped([self](const AppError& error) {
        if (self)
            self->stopDueToStreamError(error);
    });
}

ScrollCaptureController::~ScrollCaptureController()
{
    m_streamTap.setOnStopped({});
    if (m_stream) {
        try {
            m_stream->stopCapture();
        } catch (const AppError&) {
        }
    }
}

ScrollCaptureController& ScrollCaptureController::shared()
{
    static ScrollCaptureController* controller = new ScrollCaptureController(Services {
        CaptureEngine::shared(),
        DisplayCoordinator::shared(),
        CaptureStreamFactory::system(),
        ScrollEventSender::system(),
        PermissionService::system(),
        AlertPresenter::system(),
        ScrollClock::system(),
        [] { return SelectionOverlayController::shared().begin(SelectionMode::areaOrWindow); },
        [](QRectF rect, ScreenInfo screen) { return ScreenCaptureService::shared().captureArea(rect, screen); },
        [](WindowInfo window) { return ScreenCaptureService::shared().captureWindow(window); },
        [] { return ScreenCaptureService::shared().captureInteractive(); },
        qint32(QCoreApplication::applicationPid()),
        &FrameMatcher::stitchKeepingPart,
        {},
        [] { SelectionOverlayController::shared().cancel(); },
    });
    return *controller;
}

// Published state.

void ScrollCaptureController::setPhase(Phase phase)
{
    Published::assign(this, m_phase, std::move(phase), &ScrollCaptureController::phaseChanged);
}

void ScrollCaptureController::setTargetSummary(const QString& text)
{
    Published::assign(this, m_targetSummary, text, &ScrollCaptureController::targetSummaryChanged);
}

void ScrollCaptureController::setFramesCollected(int count)
{
    Published::assign(this, m_framesCollected, count, &ScrollCaptureController::framesCollectedChanged);
}

// Announced without comparing: each preview is a new view, and comparing two frames would
// cost a pass over every pixel.
void ScrollCaptureController::setLatestPreview(const QImage& image)
{
    m_latestPreview = image;
    Q_EMIT latestPreviewChanged();
}

void ScrollCaptureController::setStatusText(const QString& text)
{
    Published::assign(this, m_statusText, text, &ScrollCaptureController::statusTextChanged);
}

void ScrollCaptureController::showPanel()
{
    m_panelShown = true;
    Q_EMIT panelShownChanged();
}

void ScrollCaptureController::hidePanel()
{
    m_panelShown = false;
    Q_EMIT panelShownChanged();
}

void ScrollCaptureController::setOwnWindowFrames(std::function<QList<QRectF>()> frames)
{
    m_services.ownWindowFrames = std::move(frames);
}

// Choosing the target.

void ScrollCaptureController::beginSelection()
{
    if (m_phase.kind != Phase::Kind::idle) {
        showPanel();
        return;
    }
    setPhase(Phase::ready());
    selectionTask();
}

QCoro::Task<> ScrollCaptureController::selectionTask()
{
    m_selecting = true;
    const SelectionOutcome outcome = co_await m_services.selectTarget();
    m_selecting = false;
    // The panel's Cancel (or a capture started meanwhile) gave this selection up: a window
    // picked as it ended is no target any more.
    if (m_phase.kind != Phase::Kind::ready && outcome.kind != SelectionOutcome::Kind::cancelled)
        co_return;
    switch (outcome.kind) {
    case SelectionOutcome::Kind::cancelled:
        if (m_phase.kind == Phase::Kind::ready)
            setPhase(Phase::idle());
        co_return;
    case SelectionOutcome::Kind::window:
        m_target = Target::ofWindow(outcome.window);
        setTargetSummary(QStringLiteral("Window: ") + outcome.window.summary());
        showPanel();
        co_return;
    case SelectionOutcome::Kind::area: {
        const std::optional<WindowInfo> info = co_await windowUnderPoint(outcome.rect.center());
        if (info) {
            m_target = Target::area(outcome.rect, *info);
            setTargetSummary(QStringLiteral("Area %1%2%3 px in %4")
                                 .arg(qint64(outcome.rect.width()))
                                 .arg(QChar(0x00D7))
                                 .arg(qint64(outcome.rect.height()))
                                 .arg(info->appName));
            showPanel();
        } else {
            setPhase(Phase::failed(noWindowInAreaMessage));
            offerFallbackSingleCapture(outcome.rect, outcome.screen);
        }
        co_return;
    }
    }
}

QCoro::Task<std::optional<WindowInfo>> ScrollCaptureController::windowUnderPoint(QPointF point)
{
    ShareableContent content;
    try {
        content = co_await m_services.engine.shareableContent();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const QList<WindowInfo> windows
        = WindowInfo::visibleWindows(content, m_services.displays.screens(), m_services.ownProcessID);
    // The content lists windows back to front: the frontmost one holding the point wins.
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        if (DisplayCoordinator::contains(windows[i].frame, point))
            co_return windows[i];
    }
    co_return std::nullopt;
}

void ScrollCaptureController::offerFallbackSingleCapture(QRectF rect, ScreenInfo screen)
{
    if (m_alerts.offerSingleScreenshotOfArea(noWindowInAreaMessage))
        deliverSingleScreenshot([this, rect, screen] { return m_services.captureArea(rect, screen); });
    setPhase(Phase::idle());
}

// The capture is started inside the guard, so a failure to start it is reported like any other.
QCoro::Task<> ScrollCaptureController::deliverSingleScreenshot(std::function<QCoro::Task<QImage>()> capture)
{
    try {
        const QImage image = co_await capture();
        Q_EMIT deliverCaptured(image, QStringLiteral("Single Screenshot (fallback)"));
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        m_alerts.captureFailed(describeError(error));
    }
}

// Starting.

void ScrollCaptureController::start()
{
    if (m_phase.kind != Phase::Kind::ready || !m_target)
        return;
    setPhase(Phase::capturing());
    setFramesCollected(0);
    setStatusText(preparingStatus);
    startTask(*m_target);
}

QCoro::Task<> ScrollCaptureController::startTask(Target target)
{
    // The permission alerts are modal: start() returns before one of them runs.
    QPointer<ScrollCaptureController> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    if (ensurePermissionsForStart()) {
        co_await runCaptureLoop(std::move(target));
    } else if (m_phase.kind == Phase::Kind::capturing) {
        setPhase(Phase::ready());
    }
}

bool ScrollCaptureController::ensurePermissionsForStart()
{
    PermissionService& permissions = m_services.permissions;
    if (!permissions.screenCaptureGranted() && !permissions.requestScreenCapture()) {
        if (m_alerts.screenRecordingRequired())
            permissions.openSettings(PermissionService::Pane::screenCapture);
        return false;
    }
    if (permissions.accessibilityTrusted(false))
        return true;
    const ScrollCaptureAlerts::AccessibilityChoice choice = m_alerts.accessibilityRequired();
    if (choice == ScrollCaptureAlerts::AccessibilityChoice::openSettings)
        permissions.openSettings(PermissionService::Pane::accessibility);
    else if (choice == ScrollCaptureAlerts::AccessibilityChoice::singleScreenshot)
        fallbackSingleCapture();
    return false;
}

void ScrollCaptureController::failToStart(const QString& description)
{
    // A capture cancelled while it was being set up stays cancelled.
    if (m_phase.kind == Phase::Kind::capturing || m_phase.kind == Phase::Kind::processing)
        setPhase(Phase::failed(QStringLiteral("Could not start the capture: ") + description));
}

QCoro::Task<> ScrollCaptureController::runCaptureLoop(Target target)
{
    ShareableContent content;
    try {
        content = co_await m_services.engine.shareableContent();
    } catch (const std::exception& error) {
        failToStart(describeError(error));
        co_return;
    }

    std::optional<ScrollCaptureSession::Plan> plan;
    if (target.kind == Target::Kind::window) {
        const WindowInfo& info = target.window;
        const ScreenInfo screen
            = m_services.displays.screen(info.frame.center()).value_or(m_services.displays.activeScreen());
        plan = ScrollCaptureSession::forWindow(info, screen);
    } else {
        plan = ScrollCaptureSession::forArea(
            target.rect, m_services.displays.screen(target.rect.center()), content, m_services.engine);
        if (!plan) {
            failToStart(CaptureError::displayNotFound().localizedDescription());
            co_return;
        }
    }

    // A frame of an earlier capture must never stand for this one's first view.
    m_streamTap.clear();
    m_streamTap.setComparedRect(plan->crop ? std::optional<QRect>(plan->crop->toAlignedRect()) : std::nullopt);
    std::shared_ptr<CaptureStream> stream;
    try {
        stream = m_services.streams.makeStream(plan->filter, plan->configuration, &m_streamTap);
        stream->addStreamOutput(&m_streamTap, CaptureStreamOutput::Type::screen);
    } catch (const std::exception& error) {
        failToStart(describeError(error));
        co_return;
    }
    // Starting blocks until the first frame is grabbed. The task is made outside the
    // co_await: g++ 12 destroys a lambda temporary of a co_await expression twice.
    QCoro::Task<> starting = runInBackground([stream] { stream->startCapture(); });
    try {
        co_await starting;
    } catch (const std::exception& error) {
        failToStart(describeError(error));
        co_return;
    }
    if (m_phase.kind != Phase::Kind::capturing && m_phase.kind != Phase::Kind::processing) {
        // Cancelled (or failed) while the stream started: nobody will stop it later.
        stopInBackground(std::move(stream));
        co_return;
    }
    m_stream = stream;

    // On X11 the wheel reaches the window under the pointer, not a process: the window is
    // what must be known.
    if (target.window.window.windowID == 0) {
        setPhase(Phase::failed(unknownTargetMessage));
        teardownStream();
        co_return;
    }
    m_services.scroller.activateWindow(target.window.window.windowID);
    {
        CaptureLoopHandle settle;
        co_await settle.wait(m_services.clock, activationDelayMs);
    }
    if (m_phase.kind != Phase::Kind::capturing && m_phase.kind != Phase::Kind::processing) {
        // Cancelled or failed during the wait: whoever changed the phase stopped the stream.
        teardownStream();
        co_return;
    }
    setStatusText(scrollingStatus);
    auto handle = std::make_shared<CaptureLoopHandle>();
    m_captureTask = handle;
    loopTask(handle, std::move(*plan));
}

QCoro::Task<> ScrollCaptureController::loopTask(
    std::shared_ptr<CaptureLoopHandle> handle, ScrollCaptureSession::Plan plan)
{
    // The panel can come and go during the run: its frames are asked for at each step.
    ScrollCaptureSession session(
        { m_streamTap, m_services.scroller, m_services.clock,
            [this] { return m_services.ownWindowFrames ? m_services.ownWindowFrames() : QList<QRectF> {}; },
            [this](const QImage& frame, int count) {
                setFramesCollected(count);
                setLatestPreview(frame);
            } },
        std::move(plan), m_calibration);
    QList<QImage> frames = co_await session.run(handle);
    teardownStream();

    if (handle->isCancelled()) {
        if (m_phase.kind == Phase::Kind::processing) {
            co_await stitchAndDeliver(std::move(frames));
            co_return;
        }
        // Cancelled by the user: nothing more. Only a stream error goes on below.
        if (m_phase.kind != Phase::Kind::failed)
            co_return;
    }
    if (frames.isEmpty()) {
        setPhase(Phase::failed(didNotScrollMessage));
        offerFallbackAfterFailure();
        co_return;
    }
    co_await stitchAndDeliver(std::move(frames));
}

void ScrollCaptureController::stopDueToStreamError(const AppError& error)
{
    if (m_phase.kind != Phase::Kind::capturing)
        return;
    if (m_captureTask)
        m_captureTask->cancel();
    teardownStream();
    setPhase(Phase::failed(QStringLiteral("The capture stopped unexpectedly: ") + error.localizedDescription()));
}

void ScrollCaptureController::teardownStream()
{
    if (std::shared_ptr<CaptureStream> stream = std::exchange(m_stream, nullptr))
        stopInBackground(std::move(stream));
}

void ScrollCaptureController::stopInBackground(std::shared_ptr<CaptureStream> stream)
{
    // Nobody waits for a stop, so there is no caller for runInBackground to resume: the
    // stream is stopped on the pool and let go there, and a failure is only logged.
    (void)QtConcurrent::run([stream = std::move(stream)] {
        try {
            stream->stopCapture();
        } catch (const std::exception& error) {
            SystemLog::line(QStringLiteral("Scrolling capture: stopping the stream failed: %1")
                                .arg(QString::fromLocal8Bit(error.what())));
        }
    });
}

// Ending.

void ScrollCaptureController::cancel()
{
    if (m_captureTask)
        m_captureTask->cancel();
    teardownStream();
    setPhase(Phase::idle());
    hidePanel();
    // The panel can be in front of the overlay of its own selection: Cancel ends that too.
    if (m_selecting && m_services.cancelSelection)
        m_services.cancelSelection();
}

void ScrollCaptureController::dismissError()
{
    if (m_phase.kind == Phase::Kind::failed)
        setPhase(Phase::idle());
    hidePanel();
}

void ScrollCaptureController::stopAndStitch()
{
    if (m_phase.kind != Phase::Kind::capturing)
        return;
    if (m_captureTask)
        m_captureTask->cancel();
    setStatusText(stitchingStatus);
    setPhase(Phase::processing());
}

QImage ScrollCaptureController::tallestFrame(const QList<QImage>& frames)
{
    if (frames.isEmpty())
        return {};
    QImage pick = frames.front();
    for (qsizetype i = 1; i < frames.size(); ++i) {
        if (frames[i].height() > pick.height())
            pick = frames[i];
    }
    return pick;
}

QCoro::Task<> ScrollCaptureController::stitchAndDeliver(QList<QImage> frames)
{
    if (frames.isEmpty()) {
        setPhase(Phase::failed(noFramesMessage));
        co_return;
    }
    const qsizetype count = frames.size();
    auto stitch = m_services.stitch ? m_services.stitch : &FrameMatcher::stitchKeepingPart;
    QCoro::Task<FrameMatcher::Stitched> stitching = runInBackground([stitch, frames] { return stitch(frames); });
    FrameMatcher::Stitched stitched = co_await stitching;
    hidePanel();
    setPhase(Phase::idle());
    if (stitched.image && stitched.complete) {
        // The frames go before the tall image travels on: it is the biggest moment of the capture.
        frames.clear();
        Q_EMIT deliverCaptured(*stitched.image, QStringLiteral("Scrolling capture, %1 segments").arg(count));
        co_return;
    }
    // A join that failed ends the image there: what was stitched before it is kept, and the
    // user is told, never shown a result with content missing or doubled as a success. Nothing
    // stitched at all: the tallest frame.
    const QImage kept = stitched.image ? *stitched.image : tallestFrame(frames);
    frames.clear();
    Q_EMIT deliverCaptured(kept, QStringLiteral("Scrolling capture (some segments could not be stitched)"));
    m_alerts.stitchingFailed();
}

void ScrollCaptureController::offerFallbackAfterFailure()
{
    if (m_alerts.offerSingleScreenshotAfterFailure()) {
        fallbackSingleCapture();
    } else {
        setPhase(Phase::idle());
        hidePanel();
    }
}

void ScrollCaptureController::fallbackSingleCapture()
{
    std::optional<Target> target = m_target;
    setPhase(Phase::idle());
    hidePanel();
    deliverSingleScreenshot([this, target = std::move(target)] {
        if (!target)
            return m_services.captureInteractive();
        if (target->kind == Target::Kind::window)
            return m_services.captureWindow(target->window);
        const ScreenInfo screen
            = m_services.displays.screen(target->rect.center()).value_or(m_services.displays.activeScreen());
        return m_services.captureArea(target->rect, screen);
    });
}
