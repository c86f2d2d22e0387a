#pragma once

// The application: the Qt application with its delegate and its system-tray icon.
namespace ScreenCaptureApp {

// Runs the application until it quits; 0 when it ends normally.
int main(int argc, char** argv);

// Ends the application (Quit in either menu, a logout, Ctrl+C): a recording under way, or
// being started, is finished first, its file closed as Stop closes it; a recording being
// finished or discarded is waited for. Otherwise the application ends at once.
void quit();

} // namespace ScreenCaptureApp
