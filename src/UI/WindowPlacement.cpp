/*
 * Positions top-level widgets and brings them forward; present runs the whole sequence of
 * activating the application, centring, then showing and raising.
 */
#include "UI/WindowPlacement.h"

#include "platform/Workspace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void WindowPlacement::centre(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Centring goes by the frame size: on a 1920 by 1040 area at the origin, a 600 by 520 frame is
    // moved to (660, 260).
    const QSize size = window->frameGeometry().size();
    window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void WindowPlacement::bringToFront(QWidget* window)
{
    // Shown first, so that raising and activating act on a visible window.
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowPlacement::present(QWidget* window, Workspace& workspace)
{
    workspace.activateApplication();
    centre(window);
    bringToFront(window);
}
