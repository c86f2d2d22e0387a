#pragma once

#include "Capture/SelectionContinuation.h"
#include "Capture/SelectionMode.h"
#include "Capture/SelectionOutcome.h"
#include "Capture/WindowInfo.h"
#include "base/IdleRelease.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class CaptureEngine;
class DisplayCoordinator;
class LocalKeyMonitor;
class OverlayView;
class OverlayViewFactory;
class OverlayWindowSystem;
class QKeyEvent;
class ScreenProvider;

// Lets the user point at what to capture: covers every screen with a dimmed overlay,
// takes a dragged rectangle or a clicked window, and hands the choice back through one
// awaitable call. Owns the selection's state and rules; the overlay views forward their
// events here and draw what they read from it. Main thread only.
class SelectionOverlayController : public QObject {
    Q_OBJECT

public:
    // A drag smaller than this either way is a click.
    static constexpr double minimumDragSize = 12;
    // How long the overlay's windows and pictures stay ready after a selection. Within it
    // the next overlay shows at once; after it the memory is back with the system, and the
    // next overlay pays for it anew.
    static constexpr std::chrono::milliseconds defaultWarmPeriod = std::chrono::seconds(55);

    // The views come from `views`, one per screen and selection (or kept from an earlier one).
    SelectionOverlayController(CaptureEngine& engine, DisplayCoordinator& displays, ScreenProvider& screens,
        OverlayWindowSystem& windowSystem, OverlayViewFactory& views, QObject* parent = nullptr);
    ~SelectionOverlayController() override;
    // Created on first use with the real platform; never destroyed.
    static SelectionOverlayController& shared();

    // Runs one selection and completes exactly once with its outcome; any mode may end
    // with any of the three outcomes. A selection already running ends as cancelled when
    // this one starts. A chosen area or window is returned only once the overlay is off
    // the screen, so the caller may capture at once.
    QCoro::Task<SelectionOutcome> begin(SelectionMode mode);
    // Ends the running selection, if any, as cancelled: its owner gave it up.
    void cancel();

    // Does once, shortly after the program starts, the one-time work every first selection
    // would otherwise wait for: fonts and glyphs, the window system's queries, the window
    // list's code and threads. Shows nothing and keeps no screen-sized memory.
    QCoro::Task<> prepare();

    // Events of the overlay views, in global points.
    void handleMouseDown(QPointF global);
    void handleMouseDragged(QPointF global);
    void handleMouseUp(QPointF global);
    void handleMouseMoved(QPointF global);
    void handleRightClick();

    // Read by the views.
    std::optional<QRectF> currentGlobalRect() const { return m_currentGlobalRect; }
    std::optional<WindowInfo> hoverWindow() const { return m_hoverWindow; }
    SelectionMode mode() const { return m_mode; }

    // While a selection runs: what `screen` showed before the overlay covered it, as its
    // view holds it (null when it holds nothing). A capture of the screen meanwhile would
    // find the overlay in the way, and what lies beneath it is nowhere else.
    QImage heldScreen(const ScreenInfo& screen) const;

    // Drops the hidden windows kept for the next selection and has the window system give
    // back its pictures of the screens. Runs by itself once the warm period has passed
    // without a selection; does nothing while one runs.
    void releaseWarmResources();
    void setWarmPeriod(std::chrono::milliseconds period);

private:
    struct Dispose {
        void operator()(OverlayView* view) const;
    };
    using ViewPointer = std::unique_ptr<OverlayView, Dispose>;

    QCoro::Task<QList<WindowInfo>> fetchWindowList();
    void startSession(SelectionMode mode, QList<WindowInfo> windows, SelectionContinuation continuation);
    void finish(SelectionOutcome outcome);
    void teardown();
    void installKeyMonitor();
    bool handleKeyDown(const QKeyEvent& event);
    std::optional<WindowInfo> hitTestWindow(QPointF global) const;
    void redrawAll();
    // An overlay view for `screen`: a spare one kept from an earlier selection, or a new one.
    ViewPointer takeView(const ScreenInfo& screen, bool translucent);

    CaptureEngine& m_engine;
    DisplayCoordinator& m_displays;
    ScreenProvider& m_screens;
    OverlayWindowSystem& m_windowSystem;
    OverlayViewFactory& m_viewFactory;

    std::vector<ViewPointer> m_views;
    // Hidden views of earlier selections, shown again at once by the next one.
    std::vector<ViewPointer> m_spareViews;
    std::optional<SelectionContinuation> m_continuation;
    std::unique_ptr<LocalKeyMonitor> m_keyMonitor;
    std::optional<QPointF> m_dragStartGlobal;
    std::optional<QRectF> m_currentGlobalRect;
    std::optional<WindowInfo> m_hoverWindow;
    QList<WindowInfo> m_windowList;
    SelectionMode m_mode = SelectionMode::areaOrWindow;
    bool m_crosshairSet = false;
    IdleRelease m_warm;
};
