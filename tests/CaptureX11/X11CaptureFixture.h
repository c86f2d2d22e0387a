/*
 * Builds the full still-capture stack once per test. The stack is settings backed by a defaults
 * file in a temporary directory, a Qt screen provider, the XCB backend and engine, a display
 * coordinator and the capture service. Helpers run coroutine tasks to completion and grab the
 * whole primary display.
 */
#pragma once

#include "PatternWindow.h"
#include "support/AwaitTask.h"
#include "support/WaitFor.h"

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/ScreenCaptureService.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/linux/QtScreenProvider.h"
#include "platform/linux/XcbScreenCaptureBackend.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

// The real still-capture stack on the test's Xvfb server.
class X11CaptureFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so dir exists before defaults opens its file, and
    // each object's dependencies exist before it.
    X11CaptureFixture()
        : defaults(dir.path() + "/defaults.json")
        , settings(defaults, loginItems, notifications)
        , engine(backend)
        , coordinator(provider, notifications)
        , service(engine, coordinator, provider, settings)
    {
        // Gives the backend the provider's screens now and again whenever the screen parameters
        // change.
        backend.setScreens(provider.screens());
        QObject::connect(
            &provider, &ScreenProvider::screenParametersChanged, [this] { backend.setScreens(provider.screens()); });
    }

    // Blocks until the task finishes and returns its result, so tests read as plain sequential
    // calls.
    template <typename T> static T run(QCoro::Task<T>&& task) { return AwaitTask::result(std::move(task)); }

    // Requires at least one screen; the first one the provider lists is used.
    ScreenInfo primary() const { return provider.screens().first(); }

    // The whole primary display with nothing left out, as the server shows it.
    QImage rawGrab(bool showsCursor = false)
    {
        const ShareableContent content = run(engine.shareableContent());
        // Always asks for 1920 × 1080, the size of the fixture's display.
        return run(engine.screenshot(ContentFilter::forDisplay(content.displays.first(), {}), 1920, 1080, showsCursor));
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    NotificationCenter notifications;
    AppSettings settings;
    QtScreenProvider provider;
    XcbScreenCaptureBackend backend;
    CaptureEngine engine;
    DisplayCoordinator coordinator;
    ScreenCaptureService service;
};
