#pragma once

class QWidget;

// Putting one of our windows in front of the user.
namespace WindowPlacement {

// Centres the window on the usable area of its screen (the primary one before it is shown).
void centre(QWidget* window);
// Shows the window, brings it to the front and gives it the keyboard.
void bringToFront(QWidget* window);

} // namespace WindowPlacement
