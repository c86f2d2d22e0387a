/*
 * Records how the code under test uses still capture and answers each call from its public fields.
 * Access checks read accessGranted, and every capture call bumps a counter, remembers its argument
 * and returns a task that yields a copy of image or rethrows error. Tests set the fields before
 * acting and read the counters afterwards.
 */
#pragma once

#include "App/StillCaptureSource.h"

#include <exception>
#include <optional>

// Scripted still captures: every operation completes at once with `image` or throws `error`.
class FakeStillCaptureSource : public StillCaptureSource {
public:
    bool accessGranted = true;
    bool grantOnRequest = false;
    int screens = 1;
    QImage image = solid(64, 48);
    std::exception_ptr error;

    int accessRequests = 0;
    int accessSettingsOpened = 0;
    int captures = 0;
    std::optional<bool> lastAllDisplays;
    std::optional<ScreenInfo> lastScreen;
    int interactiveCaptures = 0;

    bool preflightAccess() override { return accessGranted; }
    bool requestAccess() override
    {
        ++accessRequests;
        // Access only ever turns on here: once granted it stays granted, and a refused request
        // grants only when grantOnRequest is set.
        accessGranted = accessGranted || grantOnRequest;
        return accessGranted;
    }
    void openAccessSettings() override { ++accessSettingsOpened; }
    int screenCount() override { return screens; }

    QCoro::Task<QImage> captureFullScreen(bool allDisplays) override
    {
        ++captures;
        lastAllDisplays = allDisplays;
        return result();
    }
    QCoro::Task<QImage> captureFullScreen(ScreenInfo screen) override
    {
        ++captures;
        lastScreen = screen;
        return result();
    }
    QCoro::Task<QImage> captureInteractive() override
    {
        ++captures;
        ++interactiveCaptures;
        return result();
    }

    static QImage solid(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(30, 120, 200));
        return image;
    }

private:
    // Because this is a coroutine, the rethrown error is held by the returned task and reaches
    // whoever awaits it, not the caller of the capture method.
    QCoro::Task<QImage> result()
    {
        if (error)
            std::rethrow_exception(error);
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return QImage(image);
    }
};
