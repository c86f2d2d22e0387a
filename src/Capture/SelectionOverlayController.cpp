/*
 * Runs one screen selection at a time. begin fetches the window list, posts startSession and then
 * waits on a SelectionContinuation that finish completes. startSession cancels any running
 * session, puts one view per screen in front and installs a key monitor. The views' mouse events
 * update the drag rectangle or the hovered window and end the session through finish. finish tears
 * the session down before resuming the waiting task, keeping the views as spares. An idle timer,
 * restarted at each teardown, drops the spares and asks the window system to give back its memory
 * while no selection runs.
 */
#include "Capture/SelectionOverlayController.h"

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/OverlayView.h"
#include "Capture/OverlayViewFactory.h"
#include "Capture/OverlayWindowFactory.h"
#include "base/SystemLog.h"
#include "platform/LocalKeyMonitor.h"
#include "platform/OverlayWindowSystem.h"
#include "platform/ScreenProvider.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QRectF spanned(QPointF a, QPointF b)
{
    // Normalised whatever the drag direction: from (50, 80) to (10, 20) gives x 10, y 20, width
    // 40, height 60.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

bool sameWindow(const std::optional<WindowInfo>& a, const std::optional<WindowInfo>& b)
{
    // Two empty values match; two present values match by id alone, so the same window at a new
    // frame counts as unchanged.
    return a.has_value() == b.has_value() && (!a || a->id == b->id);
}

} // namespace

void SelectionOverlayController::Dispose::operator()(OverlayView* view) const
{
    // The unique_ptr hands views to dispose() rather than deleting them, whenever one is dropped,
    // as when the spare list is cleared.
    view->dispose();
}

SelectionOverlayController::SelectionOverlayController(CaptureEngine& engine, DisplayCoordinator& displays,
    ScreenProvider& screens, OverlayWindowSystem& windowSystem, OverlayViewFactory& views, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_displays(displays)
    , m_screens(screens)
    , m_windowSystem(windowSystem)
    , m_viewFactory(views)
    , m_warm(defaultWarmPeriod, [this] { releaseWarmResources(); })
{
}

void SelectionOverlayController::setWarmPeriod(std::chrono::milliseconds period)
{
    m_warm.setPeriod(period);
}

void SelectionOverlayController::releaseWarmResources()
{
    // A running selection still uses its views; the next teardown restarts the timer.
    if (m_continuation)
        return;
    m_warm.stop();
    m_spareViews.clear();
    // Freed windows are deleted on the next turn of the event loop; the window system
    // gives back their memory after them.
    QMetaObject::invokeMethod(
        this, [this] { m_windowSystem.releaseWarmResources(); }, Qt::QueuedConnection);
}

SelectionOverlayController::~SelectionOverlayController()
{
    // A running selection ends as cancelled, so its task is resumed rather than left waiting; with
    // none running, finish returns at once.
    finish(SelectionOutcome::cancelled());
}

SelectionOverlayController& SelectionOverlayController::shared()
{
    // Function-local statics are built on the first call only; both objects are allocated with new
    // and never deleted.
    static OverlayWindowFactory* windows
        = new OverlayWindowFactory(OverlayWindowSystem::system(), ScreenProvider::system());
    static SelectionOverlayController* controller = new SelectionOverlayController(CaptureEngine::shared(),
        DisplayCoordinator::shared(), ScreenProvider::system(), OverlayWindowSystem::system(), *windows);
    return *controller;
}

QCoro::Task<SelectionOutcome> SelectionOverlayController::begin(SelectionMode mode)
{
    // On failure this yields an empty list rather than throwing, so the session always starts.
    QList<WindowInfo> windows = co_await fetchWindowList();
    SelectionContinuation continuation;
    // Posted, so the start runs once this task waits on the completion.
    QMetaObject::invokeMethod(
        this, [this, mode, windows, continuation] { startSession(mode, windows, continuation); }, Qt::QueuedConnection);
    // Resumed on a later event-loop turn by finish, whether it is reached from the mouse, a key,
    // cancel, the destructor or a newer begin.
    SelectionOutcome outcome = co_await continuation;
    // Only an area or a window waits for the overlay to leave the screen; a cancelled outcome
    // returns at once.
    if (!outcome.isCancelled())
        co_await m_windowSystem.waitUntilOffScreen();
    co_return outcome;
}

QCoro::Task<> SelectionOverlayController::prepare()
{
    // Warms the view factory and runs one window-list fetch, discarding its result.
    m_viewFactory.prepare();
    co_await fetchWindowList();
}

QCoro::Task<QList<WindowInfo>> SelectionOverlayController::fetchWindowList()
{
    try {
        const ShareableContent content = co_await m_engine.shareableContent();
        // visibleWindows drops this process's own windows and the windows that are not on screen.
        co_return WindowInfo::visibleWindows(content, m_screens.screens(), qint32(QCoreApplication::applicationPid()));
    } catch (const std::exception& error) {
        // Without a window list the selection still works: nothing is highlighted or
        // picked, and dragging is unaffected.
        SystemLog::line(QStringLiteral("Selection without the window list: ") + QString::fromUtf8(error.what()));
        co_return QList<WindowInfo>();
    }
}

void SelectionOverlayController::startSession(
    SelectionMode mode, QList<WindowInfo> windows, SelectionContinuation continuation)
{
    // A selection that is still running shows what lies under it only in its own
    // pictures of the screens: its views keep them rather than grab the overlay being removed.
    std::vector<const OverlayView*> holding;
    // Recorded before finish moves these views to the spare list: if takeView hands one back, it
    // already holds a picture of its screen taken before any overlay covered it.
    for (const ViewPointer& view : m_views)
        holding.push_back(view.get());
    // Any running session ends here as cancelled; its task resumes on a later turn.
    finish(SelectionOutcome::cancelled());

    m_mode = mode;
    m_windowList = std::move(windows);
    m_dragStartGlobal.reset();
    m_currentGlobalRect.reset();
    m_hoverWindow.reset();
    // Set before the screens are checked, so that the finish on an empty screen list has a
    // continuation to complete.
    m_continuation = std::move(continuation);
    // The spares are not released while this session uses views.
    m_warm.stop();

    const QList<ScreenInfo> screens = m_screens.screens();
    if (screens.isEmpty()) {
        // Nothing to show the overlay on, and so nothing to end it with: it ends at once.
        finish(SelectionOutcome::cancelled());
        return;
    }
    const ScreenInfo active = m_displays.activeScreen();
    const bool translucent = m_windowSystem.hasCompositor();

    for (const ScreenInfo& screen : screens)
        m_views.push_back(takeView(screen, translucent));
    // Spares of screens that are gone, or that changed, will not be asked for again.
    m_spareViews.clear();
    // Every screen is read before the first overlay appears, so none shows another.
    if (!translucent) {
        // Only views that are new to this session take a picture; reused views keep the one they
        // took earlier.
        for (const ViewPointer& view : m_views) {
            if (std::find(holding.begin(), holding.end(), view.get()) == holding.end())
                view->holdScreen();
        }
    }
    // The active screen's view takes the keyboard; some view must, or Escape is lost.
    const qsizetype keyIndex = std::max<qsizetype>(0, screens.indexOf(active));
    // m_views was filled in the order of screens, so index i is screen i. indexOf gives -1 when
    // the active screen is not listed, and the max turns that into 0, so the first screen takes
    // the keyboard.
    for (qsizetype i = 0; i < screens.size(); ++i)
        m_views.at(size_t(i))->orderFront(i == keyIndex);

    // The flag keeps one override cursor pushed per session, paired with the pop in teardown.
    if (!m_crosshairSet) {
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        m_crosshairSet = true;
    }
    // Replaces any earlier monitor; teardown drops it again.
    installKeyMonitor();
}

QImage SelectionOverlayController::heldScreen(const ScreenInfo& screen) const
{
    // Outside a session the views are hidden spares, so nothing is returned even if they still
    // hold a picture.
    if (!m_continuation)
        return {};
    for (const ViewPointer& view : m_views) {
        if (view->screen() == screen)
            return view->heldScreen();
    }
    return {};
}

SelectionOverlayController::ViewPointer SelectionOverlayController::takeView(const ScreenInfo& screen, bool translucent)
{
    for (auto it = m_spareViews.begin(); it != m_spareViews.end(); ++it) {
        // Both the screen and the translucency must match; otherwise the factory makes a new view.
        if ((*it)->screen() == screen && (*it)->isTranslucent() == translucent) {
            ViewPointer view = std::move(*it);
            m_spareViews.erase(it);
            return view;
        }
    }
    return ViewPointer(m_viewFactory.makeView(screen, translucent, *this));
}

void SelectionOverlayController::installKeyMonitor()
{
    // If the controller is gone, the callback returns false and leaves the key unhandled.
    QPointer<SelectionOverlayController> self(this);
    m_keyMonitor = std::make_unique<LocalKeyMonitor>(
        [self](const QKeyEvent& event) { return self && self->handleKeyDown(event); });
}

bool SelectionOverlayController::handleKeyDown(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape) {
        finish(SelectionOutcome::cancelled());
        return true;
    }
    // Return cancels only when no drag is in progress; during a drag it is left unhandled.
    if (event.key() == Qt::Key_Return && !m_dragStartGlobal) {
        finish(SelectionOutcome::cancelled());
        return true;
    }
    return false;
}

void SelectionOverlayController::handleMouseDown(QPointF global)
{
    m_dragStartGlobal = global;
    // A zero-size rectangle lets the views draw the drag at once; it becomes an area only once
    // both sides reach 12 points.
    m_currentGlobalRect = QRectF(global, QSizeF(0, 0));
    redrawAll();
}

void SelectionOverlayController::handleMouseDragged(QPointF global)
{
    // A drag that no press started is ignored.
    if (!m_dragStartGlobal)
        return;
    m_currentGlobalRect = spanned(*m_dragStartGlobal, global);
    redrawAll();
}

void SelectionOverlayController::handleMouseUp(QPointF global)
{
    if (m_dragStartGlobal) {
        const QRectF rect = spanned(*m_dragStartGlobal, global);
        // 12 × 12 or more is an area, and 30 × 5 is treated as a click. The area's screen is the
        // one holding its centre, or the active screen when no screen does.
        if (rect.width() >= minimumDragSize && rect.height() >= minimumDragSize) {
            const ScreenInfo screen = m_displays.screen(rect.center()).value_or(m_displays.activeScreen());
            finish(SelectionOutcome::area(rect, screen));
        } else {
            // A short drag is a click: the drag state is cleared and, outside area mode, the
            // hovered window is chosen.
            m_dragStartGlobal.reset();
            m_currentGlobalRect.reset();
            if (m_mode != SelectionMode::area && m_hoverWindow)
                finish(SelectionOutcome::ofWindow(*m_hoverWindow));
        }
    } else if (m_mode != SelectionMode::area && m_hoverWindow) {
        finish(SelectionOutcome::ofWindow(*m_hoverWindow));
    }
    // After finish m_views is empty, so this redraws only the views of a session that is still
    // running.
    redrawAll();
}

void SelectionOverlayController::handleMouseMoved(QPointF global)
{
    // Hovering matters only when windows can be picked, and it is frozen during a drag.
    if (m_mode == SelectionMode::area || m_dragStartGlobal)
        return;
    std::optional<WindowInfo> hit = hitTestWindow(global);
    // Redraws only when the hovered window changes.
    if (sameWindow(hit, m_hoverWindow))
        return;
    m_hoverWindow = std::move(hit);
    redrawAll();
}

void SelectionOverlayController::handleRightClick()
{
    finish(SelectionOutcome::cancelled());
}

void SelectionOverlayController::cancel()
{
    finish(SelectionOutcome::cancelled());
}

std::optional<WindowInfo> SelectionOverlayController::hitTestWindow(QPointF global) const
{
    // The list runs back to front: the last window holding the point is the one on top.
    for (auto it = m_windowList.crbegin(); it != m_windowList.crend(); ++it) {
        if (DisplayCoordinator::contains(it->frame, global))
            return *it;
    }
    return std::nullopt;
}

void SelectionOverlayController::finish(SelectionOutcome outcome)
{
    // With no session running this returns, so a second end, such as the destructor after cancel,
    // does nothing.
    if (!m_continuation)
        return;
    // Moved out and cleared before teardown, so any call reaching finish during teardown finds no
    // session.
    const SelectionContinuation continuation = std::move(*m_continuation);
    m_continuation.reset();
    teardown();
    // Last step: the continuation posts the task's resumption, so it runs after the overlay is
    // torn down.
    continuation.resume(std::move(outcome));
}

void SelectionOverlayController::teardown()
{
    m_keyMonitor.reset();
    for (ViewPointer& view : m_views) {
        // Views are hidden and kept as spares for the next session; releaseWarmResources frees
        // them after the warm period.
        view->orderOut();
        m_spareViews.push_back(std::move(view));
    }
    m_views.clear();
    m_continuation.reset();
    if (m_crosshairSet) {
        QGuiApplication::restoreOverrideCursor();
        m_crosshairSet = false;
    }
    // The warm period counts from the end of this session.
    m_warm.restart();
}

void SelectionOverlayController::redrawAll()
{
    for (const ViewPointer& view : m_views)
        view->redraw();
}
