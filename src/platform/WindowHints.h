#pragma once

class QWidget;

// Requests to the window manager that Qt has no words for.
namespace WindowHints {

// Asks that the top-level window appear on every virtual desktop. Call it before the window is
// first mapped (from its show event); window systems without virtual desktops ignore it.
void showOnAllDesktops(QWidget* window);

} // namespace WindowHints
