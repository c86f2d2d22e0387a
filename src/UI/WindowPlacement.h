#pragma once

class QWidget;
class Workspace;

// Putting one of our windows in front of the user.
namespace WindowPlacement {

// Centres the window on the usable area of its screen (the primary one before it is shown).
void centre(QWidget* window);
// Shows the window, brings it to the front and gives it the keyboard.
void bringToFront(QWidget* window);
// Brings the application forward, then centres the window and brings it to the front.
void present(QWidget* window, Workspace& workspace);

} // namespace WindowPlacement
