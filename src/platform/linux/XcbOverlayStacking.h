#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

#include <xcb/xcb.h>

// Keeps a window of ours that is shown or raised while an overlay is up in front of the
// overlay, so that a panel a shortcut brings up can be seen and clicked. The overlay's
// windows are override-redirect and were raised over everything; a window manager stacks
// its frames beneath them and will not stack them over a window it does not manage, so it
// is the overlay that moves: just below the frame, once the manager has put that frame at
// the top of its own stack (the overlay then still covers every other managed window).
// Main thread only, on Qt's connection.
class XcbOverlayStacking : public QObject {
public:
    // `overlays` gives the overlay's windows that are shown now.
    explicit XcbOverlayStacking(std::function<QList<QWidget*>()> overlays);
    ~XcbOverlayStacking() override;

    // Starts watching the application's windows; nothing more when it already does.
    void watch();
    // An overlay window has been hidden. Unless another overlay takes its place at once, the
    // windows brought in front of it are ordinary windows again, beneath the next overlay.
    void overlayHidden();
    // Where the windows brought in front of an overlay show now, frames included, in root
    // pixels. A new overlay that keeps the last one's picture of the screen lacks them.
    QList<QRect> liftedAreas() const;

    // How long a window manager may take to map or raise a frame (a loaded machine takes
    // its time), checked this often; and how soon a moved overlay is looked at again.
    static constexpr int liftAttempts = 150;
    static constexpr int liftRetryMs = 20;
    static constexpr int confirmMs = 200;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // In front already; the overlay moved beneath it; not yet; not at all.
    enum class Lift { done, moved, later, never };

    bool isOurs(const QWidget* window) const;
    void liftSoon(QWidget* window);
    void lift(QPointer<QWidget> window, int attempt);
    Lift tryLift(QWidget& window, const QList<QWidget*>& overlays);
    void settleAfterHide(QWidget* window);

    std::function<QList<QWidget*>()> m_overlays;
    bool m_watching = false;
    // Windows in front of the overlay, and those waiting for their frame.
    QList<QPointer<QWidget>> m_lifted;
    QList<QPointer<QWidget>> m_pending;
};
