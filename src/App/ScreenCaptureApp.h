#pragma once

// The application: the Qt application with its delegate and its system-tray icon.
namespace ScreenCaptureApp {

// Runs the application until it quits; 0 when it ends normally.
int main(int argc, char** argv);

} // namespace ScreenCaptureApp
