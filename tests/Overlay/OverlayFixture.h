#pragma once

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/OverlaySelectionView.h"
#include "Capture/OverlayWindow.h"
#include "Capture/OverlayWindowFactory.h"
#include "Capture/ScreenCaptureService.h"
#include "Capture/SelectionOverlayController.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeOverlayWindowSystem.h"
#include "platform/fake/FakeScreenCaptureBackend.h"
#include "platform/fake/FakeScreenProvider.h"

#include "support/AwaitTask.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

// The selection overlay on fake screens, a fake window list and fake overlay windows.
// One primary screen of 1000 × 800 points (display 1); tests add more.
class OverlayFixture : public ::testing::Test {
protected:
    OverlayFixture()
        : defaults(dir.path() + "/defaults.json")
        , settings(defaults, loginItems, notifications)
        , engine(backend)
        , coordinator(screens, notifications)
        , windows(windowSystem, screens)
        , controller(engine, coordinator, screens, windowSystem, windows)
        , service(engine, coordinator, screens, settings, &controller)
    {
        setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1000, 800 }) });
        screens.setPointerLocation({ 500, 400 });
    }

    ~OverlayFixture() override
    {
        controller.handleRightClick();
        QApplication::processEvents();
    }

    // Lists the screens on the platform and as displays of the content.
    void setScreens(const QList<ScreenInfo>& list)
    {
        screens.setScreens(list);
        backend.content.displays.clear();
        for (const ScreenInfo& s : list) {
            const QRectF f(s.frame.x(), primaryHeight() - s.frame.bottom(), s.frame.width(), s.frame.height());
            backend.content.displays.append(DisplayRecord { *s.displayID, f, int(f.width()), int(f.height()) });
        }
    }

    double primaryHeight() const { return screens.screens().isEmpty() ? 0 : screens.screens().first().frame.height(); }

    // A window of another application at `global` (global points, y up), listed after
    // the ones added before it (so in front of them).
    void addWindow(quint32 id, QRectF global, QString title = QStringLiteral("Document"))
    {
        WindowRecord record;
        record.windowID = id;
        record.frame = QRectF(global.x(), primaryHeight() - global.bottom(), global.width(), global.height());
        record.title = title;
        record.owningApplication
            = ApplicationRecord { 4242, QStringLiteral("Editor"), QStringLiteral("org.example.editor") };
        backend.content.windows.append(record);
    }

    // Starts a selection and returns once its overlay is shown.
    QCoro::Task<SelectionOutcome> start(SelectionMode mode)
    {
        const qsizetype shown
            = windowSystem.log.count(QStringLiteral("front 1 key")) + windowSystem.log.count(QStringLiteral("front 1"));
        QCoro::Task<SelectionOutcome> task = controller.begin(mode);
        EXPECT_TRUE(waitFor([&] {
            return windowSystem.log.count(QStringLiteral("front 1 key"))
                + windowSystem.log.count(QStringLiteral("front 1"))
                > shown;
        }));
        return task;
    }

    // The outcome, waiting at most a few seconds: a selection that never ends fails the
    // test (and is ended) rather than hanging it.
    template <typename T> T settle(QCoro::Task<T>& task)
    {
        if (!waitFor([&] { return task.isReady(); })) {
            ADD_FAILURE() << "the selection did not end";
            controller.handleRightClick();
        }
        return AwaitTask::result(std::move(task));
    }
    SelectionOutcome outcome(QCoro::Task<SelectionOutcome>& task) { return settle(task); }

    // Whether the task has an outcome by now (it is handed over on a later event-loop turn).
    static bool endsSoon(QCoro::Task<SelectionOutcome>& task)
    {
        return waitFor([&] { return task.isReady(); }, 200);
    }

    static QList<OverlayWindow*> visibleOverlays()
    {
        QList<OverlayWindow*> result;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<OverlayWindow*>(widget); window && window->isVisible())
                result.append(window);
        }
        return result;
    }

    // Sends a key press the way the window system would: to the focused overlay view.
    static void pressKey(int key)
    {
        QList<OverlayWindow*> overlays = visibleOverlays();
        QObject* target = overlays.isEmpty() ? static_cast<QObject*>(qApp) : overlays.first()->contentView();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }

    void drag(QPointF from, QPointF to)
    {
        controller.handleMouseDown(from);
        controller.handleMouseDragged((from + to) / 2);
        controller.handleMouseDragged(to);
        controller.handleMouseUp(to);
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    NotificationCenter notifications;
    AppSettings settings;
    FakeScreenProvider screens;
    FakeScreenCaptureBackend backend;
    FakeOverlayWindowSystem windowSystem;
    CaptureEngine engine;
    DisplayCoordinator coordinator;
    OverlayWindowFactory windows;
    SelectionOverlayController controller;
    ScreenCaptureService service;
};
