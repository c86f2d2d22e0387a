#include "platform/fake/FakeOverlayWindowSystem.h"

#include <QWidget>

#include <cmath>

QImage FakeOverlayWindowSystem::grabScreen(const ScreenInfo& screen)
{
    log.append(QStringLiteral("grab %1").arg(screen.displayID.value_or(0)));
    const double k = screen.backingScaleFactor;
    QImage image(
        int(std::lround(screen.frame.width() * k)), int(std::lround(screen.frame.height() * k)), QImage::Format_RGB32);
    image.fill(screenColour);
    image.setDevicePixelRatio(k);
    return image;
}

void FakeOverlayWindowSystem::prepare(QWidget& window, const ScreenInfo& screen, bool translucent)
{
    m_ids.insert(&window, QString::number(screen.displayID.value_or(0)));
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setGeometry(screen.frame.toRect());
}

void FakeOverlayWindowSystem::orderFront(QWidget& window, bool makeKey)
{
    log.append(QStringLiteral("front ") + idOf(window) + (makeKey ? QStringLiteral(" key") : QString()));
    window.show();
    if (makeKey) {
        keyWindow = &window;
        window.activateWindow();
    }
}

void FakeOverlayWindowSystem::orderOut(QWidget& window)
{
    log.append(QStringLiteral("out ") + idOf(window));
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
    return m_ids.value(&window, QStringLiteral("?"));
}
