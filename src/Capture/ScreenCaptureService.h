#pragma once

#include "Capture/WindowInfo.h"
#include "platform/ScreenInfo.h"
#include "platform/ShareableContent.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>

class AppSettings;
class CaptureEngine;
class DisplayCoordinator;
class ScreenProvider;
class SelectionOverlayController;

// The still-capture operations behind the capture commands and the single-screenshot
// fallbacks of scrolling capture. Each is a task started on the main thread that yields
// one image in pixels or throws (CaptureError, the content query's own error, or
// CancellationError). Stateless apart from its collaborators.
class ScreenCaptureService {
public:
    // Without a selection controller, captureInteractive() uses the shared one, and no
    // capture looks for an overlay's copy of the screen.
    ScreenCaptureService(CaptureEngine& engine, DisplayCoordinator& displays, ScreenProvider& screens,
        AppSettings& settings, SelectionOverlayController* selection = nullptr);
    static ScreenCaptureService& shared();

    // All displays composed when `allDisplays` is set and more than one screen exists;
    // otherwise the display of the active screen.
    QCoro::Task<QImage> captureFullScreen(bool allDisplays);
    // That screen's display.
    QCoro::Task<QImage> captureFullScreen(ScreenInfo screen);
    // `rect` (global points) cropped from a capture of `screen`'s whole display.
    QCoro::Task<QImage> captureArea(QRectF rect, ScreenInfo screen);
    // One window on its own, without a content query.
    QCoro::Task<QImage> captureWindow(WindowInfo window);
    // Lets the user select an area (or click a window) with the overlay, then captures it.
    // Throws CancellationError when the selection is cancelled; nothing is captured then.
    QCoro::Task<QImage> captureInteractive();

    // The crop of an area capture in image pixels (rows from the top), before widening to
    // whole pixels; throws invalidSelection when it is empty or 4 pixels or less either way.
    static QRectF cropRect(const QRectF& rect, const ScreenInfo& screen, QSize imageSize);
    // All displays' images on one canvas at scale `scale` over their union. Throws
    // captureFailed when the canvas cannot be made.
    struct Placed {
        ScreenInfo screen;
        QImage image;
    };
    static QImage compose(const QList<Placed>& images, double scale);

private:
    QCoro::Task<QImage> captureDisplay(ScreenInfo screen, ShareableContent content);
    QCoro::Task<QImage> compositeAllDisplays(ShareableContent content);

    CaptureEngine& m_engine;
    DisplayCoordinator& m_displays;
    ScreenProvider& m_screens;
    AppSettings& m_settings;
    SelectionOverlayController* m_selection;
};
