/*
 * Plays the overlay window system with plain Qt windows. prepare stores each window's display id
 * and scale. holdScreen makes a solid picture standing for the screen, and present paints a frame
 * into a per-window image. The ordering calls show or hide the window and append to `log`. Images
 * are keyed by window address and read back through shown and held.
 */
#include "platform/fake/FakeOverlayWindowSystem.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

void FakeOverlayWindowSystem::holdScreen(QWidget& window, const ScreenInfo& screen)
{
    // A screen without an id is logged as 0.
    log.append(QStringLiteral("grab %1").arg(screen.displayID.value_or(0)));
    const double k = screen.backingScaleFactor;
    // Pixel size: a 1440 by 900 point frame at scale 2 gives 2880 by 1800 pixels, and the device
    // pixel ratio keeps it 1440 by 900 points.
    QImage image(
        int(std::lround(screen.frame.width() * k)), int(std::lround(screen.frame.height() * k)), QImage::Format_RGB32);
    image.fill(screenColour);
    image.setDevicePixelRatio(k);
    m_held.insert(&window, image);
}

void FakeOverlayWindowSystem::present(QWidget& window, const OverlayFrame& frame, bool)
{
    // A window never prepared is painted at scale 1.
    const double k = m_scales.value(&window, 1);
    const QImage held = m_held.value(&window);
    // The held picture goes under the frame only for an opaque window; a translucent one gets an
    // alpha image and no backdrop.
    const bool opaque = !held.isNull() && !window.testAttribute(Qt::WA_TranslucentBackground);
    QImage image(
        (QSizeF(window.size()) * k).toSize(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(k);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    frame.paint(painter, QSizeF(window.size()), opaque ? &held : nullptr);
    painter.end();
    m_shown.insert(&window, image);
}

void FakeOverlayWindowSystem::prepare(QWidget& window, const ScreenInfo& screen, bool translucent)
{
    m_ids.insert(&window, QString::number(screen.displayID.value_or(0)));
    m_scales.insert(&window, screen.backingScaleFactor);
    // A new window may take the address of one freed before.
    m_held.remove(&window);
    m_shown.remove(&window);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setGeometry(screen.frame.toRect());
}

void FakeOverlayWindowSystem::orderFront(QWidget& window, const OverlayFrame& frame, bool makeKey)
{
    log.append(QStringLiteral("front ") + idOf(window) + (makeKey ? QStringLiteral(" key") : QString()));
    window.show();
    present(window, frame, true);
    if (makeKey) {
        keyWindow = &window;
        window.activateWindow();
    }
}

void FakeOverlayWindowSystem::orderOut(QWidget& window)
{
    log.append(QStringLiteral("out ") + idOf(window));
    // Hiding the key window leaves no key window.
    if (keyWindow == &window)
        keyWindow = nullptr;
    window.hide();
}

QCoro::Task<> FakeOverlayWindowSystem::waitUntilOffScreen()
{
    log.append(QStringLiteral("wait"));
    co_return;
}

QString FakeOverlayWindowSystem::idOf(const QWidget& window) const
{
    // Windows never prepared are logged as "?".
    return m_ids.value(&window, QStringLiteral("?"));
}
