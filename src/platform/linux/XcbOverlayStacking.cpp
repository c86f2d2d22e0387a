/*
 * Keeps windows of ours in front of shown overlay windows by moving the overlay windows down in
 * the X stacking order, rather than raising our windows. An application-wide event filter sees
 * each of our windows being shown, restacked or hidden. A show or restack queues a lift, which
 * runs from timers until the window manager has framed and mapped the window, and then puts the
 * overlays just below its frame. m_pending stops a window being queued twice, and m_lifted records
 * the windows now in front, which liftedAreas reports and which a hide consults before raising the
 * overlays over everything again. Nothing happens until watch is called.
 */
#include "platform/linux/XcbOverlayStacking.h"

#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbWindowList.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// With a sibling, places the window directly beneath that sibling; without one, raises it over all
// its siblings.
void restack(xcb_connection_t* c, xcb_window_t window, std::optional<xcb_window_t> below)
{
    if (below) {
        const uint32_t values[] = { *below, XCB_STACK_MODE_BELOW };
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
}

} // namespace

XcbOverlayStacking::XcbOverlayStacking(std::function<QList<QWidget*>()> overlays)
    : m_overlays(std::move(overlays))
{
}

XcbOverlayStacking::~XcbOverlayStacking()
{
    if (m_watching && qGuiApp)
        qGuiApp->removeEventFilter(this);
}

void XcbOverlayStacking::watch()
{
    // Without an application object there is nothing to filter; m_watching makes every later call
    // return at once.
    if (m_watching || !qGuiApp)
        return;
    m_watching = true;
    qGuiApp->installEventFilter(this);
}

void XcbOverlayStacking::overlayHidden()
{
    // Deferred to the next turn of the event loop, so an overlay shown straight after this one is
    // hidden still counts and the lifted windows stay recorded.
    QTimer::singleShot(0, this, [this] {
        if (m_overlays().isEmpty())
            m_lifted.clear();
    });
}

QList<QRect> XcbOverlayStacking::liftedAreas() const
{
    QList<QRect> areas;
    xcb_connection_t* c = XcbConnection::application();
    if (!c)
        return areas;
    for (const QPointer<QWidget>& lifted : m_lifted) {
        if (!lifted || !lifted->isVisible())
            continue;
        const xcb_window_t top = XcbWindowList::topLevelOf(c, xcb_window_t(lifted->winId()));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            top == XCB_NONE ? nullptr : xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
        if (geometry) {
            // The reported size leaves out the border on each side: a 400 by 300 window with a 1
            // pixel border covers 402 by 302.
            const int border = 2 * geometry->border_width;
            areas.append(QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border));
        }
    }
    return areas;
}

bool XcbOverlayStacking::isOurs(const QWidget* window) const
{
    // Pop-ups and tool tips stack themselves over whatever is there; the overlay's own
    // windows bypass the manager too.
    const Qt::WindowType type = window->windowType();
    return window->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop
        && !window->testAttribute(Qt::WA_DontShowOnScreen) && !(window->windowFlags() & Qt::X11BypassWindowManagerHint);
}

bool XcbOverlayStacking::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only shows, stacking changes and hides of widgets matter, and every event still reaches its
    // target since the filter returns false.
    if ((type != QEvent::Show && type != QEvent::ZOrderChange && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!isOurs(window))
        return false;
    if (type == QEvent::Hide)
        settleAfterHide(window);
    else if (!m_overlays().isEmpty())
        liftSoon(window);
    return false;
}

void XcbOverlayStacking::liftSoon(QWidget* window)
{
    // A window already queued keeps its single chain of timers, so later shows or restacks of it
    // are absorbed.
    if (m_pending.contains(window))
        return;
    m_pending.append(window);
    // After Qt has sent its own requests to map or raise it.
    QPointer<QWidget> lifted(window);
    QTimer::singleShot(0, this, [this, lifted] { lift(lifted, 0); });
}

void XcbOverlayStacking::lift(QPointer<QWidget> window, int attempt)
{
    const QList<QWidget*> overlays = m_overlays();
    Lift result = Lift::never;
    if (window && window->isVisible() && !overlays.isEmpty())
        result = tryLift(*window, overlays);
    // Both done and moved mean the window is in front; the contains check keeps each window listed
    // once.
    if ((result == Lift::done || result == Lift::moved) && !m_lifted.contains(window))
        m_lifted.append(window);
    // Once moved, looked at again a little later: the manager may still restack the frame.
    if ((result == Lift::later || result == Lift::moved) && attempt + 1 < liftAttempts) {
        QTimer::singleShot(result == Lift::moved ? confirmMs : liftRetryMs, this,
            [this, window, attempt] { lift(window, attempt + 1); });
        return;
    }
    m_pending.removeAll(window);
    // Entries for windows destroyed meanwhile have turned null and are dropped as well.
    m_pending.removeAll(nullptr);
}

XcbOverlayStacking::Lift XcbOverlayStacking::tryLift(QWidget& window, const QList<QWidget*>& overlays)
{
    xcb_connection_t* c = XcbConnection::application();
    if (!c)
        return Lift::never;
    const xcb_window_t top = XcbWindowList::topLevelOf(c, xcb_window_t(window.winId()));
    XcbReply<xcb_query_tree_reply_t> tree(
        top == XCB_NONE ? nullptr : xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
    if (!tree)
        return Lift::never;
    // The root's children come back in stacking order, lowest first, so a higher index lies nearer
    // the top.
    XcbReply<xcb_query_tree_reply_t> rootTree(xcb_query_tree_reply(c, xcb_query_tree(c, tree->root), nullptr));
    if (!rootTree)
        return Lift::never;
    const xcb_window_t* children = xcb_query_tree_children(rootTree.get());
    const int count = xcb_query_tree_children_length(rootTree.get());
    // topIndex equals count when the frame is not a child of the root, and the check below then
    // answers later.
    const int topIndex = int(std::find(children, children + count, top) - children);
    QSet<xcb_window_t> overlayWindows;
    for (QWidget* overlay : overlays)
        overlayWindows.insert(xcb_window_t(overlay->winId()));
    int highestOverlay = -1;
    // Only overlays above the frame matter; the last one found is the highest.
    for (int i = topIndex + 1; i < count; ++i) {
        if (overlayWindows.contains(children[i]))
            highestOverlay = i;
    }
    // A window the manager has not framed and mapped yet may still lie on top for now.
    XcbReply<xcb_get_window_attributes_reply_t> topAttributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    if (topIndex >= count || !topAttributes || topAttributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return Lift::later;
    if (highestOverlay < 0)
        return Lift::done;

    // Whatever lies between the window and the overlay comes out from under the overlay
    // with it: wait while that is another client's managed window (the manager has not
    // raised ours yet, or keeps a window of a higher layer over it).
    QSet<xcb_window_t> ownTops;
    for (const QPointer<QWidget>& lifted : std::as_const(m_lifted)) {
        if (lifted && lifted->isVisible())
            ownTops.insert(XcbWindowList::topLevelOf(c, xcb_window_t(lifted->winId())));
    }
    // Every request is sent before any reply is read, so the attributes of all the windows in
    // between cost one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = topIndex + 1; i < highestOverlay; ++i)
        cookies.push_back(xcb_get_window_attributes(c, children[i]));
    bool foreignBetween = false;
    for (int i = topIndex + 1; i < highestOverlay; ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies[size_t(i - topIndex - 1)], nullptr));
        foreignBetween = foreignBetween
            || (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect
                && !ownTops.contains(children[i]));
    }
    if (foreignBetween)
        return Lift::later;
    // Each overlay above the frame is put just below it in turn, going upward, so the overlays
    // keep their order: children [frame, O1, O2] become [O1, frame, O2], then [O1, O2, frame].
    for (int i = topIndex + 1; i < count; ++i) {
        if (overlayWindows.contains(children[i]))
            restack(c, children[i], top);
    }
    xcb_flush(c);
    return Lift::moved;
}

void XcbOverlayStacking::settleAfterHide(QWidget* window)
{
    // The hidden window and destroyed ones leave the list first, so anyLifted looks only at the
    // others.
    m_lifted.removeAll(window);
    m_lifted.removeAll(nullptr);
    const QList<QWidget*> overlays = m_overlays();
    if (overlays.isEmpty()) {
        m_lifted.clear();
        return;
    }
    const bool anyLifted = std::any_of(
        m_lifted.cbegin(), m_lifted.cend(), [](const QPointer<QWidget>& w) { return w && w->isVisible(); });
    xcb_connection_t* c = XcbConnection::application();
    if (anyLifted || !c)
        return;
    // Nothing of ours needs to be in front any more: the overlay covers everything again.
    for (QWidget* overlay : overlays)
        restack(c, xcb_window_t(overlay->winId()), std::nullopt);
    xcb_flush(c);
}
