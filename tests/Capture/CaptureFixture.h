#pragma once

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/ScreenCaptureService.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeScreenCaptureBackend.h"
#include "platform/fake/FakeScreenProvider.h"

#include "support/AwaitTask.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

// The still-capture stack on fake screens and a fake capture backend.
class CaptureFixture : public ::testing::Test {
protected:
    CaptureFixture()
        : defaults(dir.path() + "/defaults.json")
        , settings(defaults, loginItems, notifications)
        , engine(backend)
        , coordinator(screens, notifications)
        , service(engine, coordinator, screens, settings)
    {
    }

    // Lists the screens on the platform and as displays of the content (frames converted
    // to the window-list space against the first screen).
    void setScreens(const QList<ScreenInfo>& list)
    {
        screens.setScreens(list);
        backend.content.displays.clear();
        const double top = list.isEmpty() ? 0 : list.first().frame.bottom();
        for (const ScreenInfo& s : list) {
            const QRectF f(s.frame.x(), top - s.frame.bottom(), s.frame.width(), s.frame.height());
            backend.content.displays.append(DisplayRecord { *s.displayID, f, int(f.width()), int(f.height()) });
        }
    }

    template <typename T> static T run(QCoro::Task<T>&& task) { return AwaitTask::result(std::move(task)); }

    // The description of what `call` throws, or "" when it returns.
    template <typename T> static QString failure(std::function<QCoro::Task<T>()> call)
    {
        try {
            AwaitTask::result(call());
        } catch (const AppError& error) {
            return error.localizedDescription();
        }
        return {};
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    FakeLoginItemService loginItems;
    NotificationCenter notifications;
    AppSettings settings;
    FakeScreenProvider screens;
    FakeScreenCaptureBackend backend;
    CaptureEngine engine;
    DisplayCoordinator coordinator;
    ScreenCaptureService service;
};
