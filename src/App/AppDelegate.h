#pragma once

#include "Settings/HotkeyAction.h"

#include <QObject>

class AppSettings;
class AppState;
class LoginItemService;

// The application's delegate: runs the start-up sequence once launching has finished,
// aligns launch at login whenever the application becomes active, and keeps the
// application running when its last window closes.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Main menu, shortcuts, screens, launch at login, walkthrough, updates, in that order.
    void applicationDidFinishLaunching();
    void applicationDidBecomeActive();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // The shortcut dispatcher: each global command to its command of the hub.
    static void dispatch(AppState& hub, HotkeyAction action);
    // On the very first launch turns launch at login on (once); then aligns the toggle with
    // the login item's state.
    static void configureLaunchAtLogin(AppSettings& settings, LoginItemService& loginItems);
};
