/*
 * Turns capture requests into images in pixels. Each public task first asks the engine for
 * shareable content, then captures one display through captureDisplay, or every display through
 * compositeAllDisplays and compose. captureDisplay prefers the selection overlay's held copy of
 * the screen when its size matches, so the overlay never appears in the shot. Area captures crop a
 * whole-display image through cropRect, while window captures go straight to the engine with a
 * window filter. captureInteractive runs the overlay first and dispatches on its outcome.
 */
#include "Capture/ScreenCaptureService.h"

#include "Capture/CaptureEngine.h"
#include "Capture/CaptureError.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/SelectionOverlayController.h"
#include "Settings/AppSettings.h"
#include "platform/DisplayArea.h"
#include "platform/ScreenProvider.h"

#include <QPainter>

#include <cmath>

ScreenCaptureService::ScreenCaptureService(CaptureEngine& engine, DisplayCoordinator& displays, ScreenProvider& screens,
    AppSettings& settings, SelectionOverlayController* selection)
    : m_engine(engine)
    , m_displays(displays)
    , m_screens(screens)
    , m_settings(settings)
    , m_selection(selection)
{
}

ScreenCaptureService& ScreenCaptureService::shared()
{
    // Built on the first call and never destroyed, so the references it holds stay valid for the
    // program's life.
    static ScreenCaptureService* service
        = new ScreenCaptureService(CaptureEngine::shared(), DisplayCoordinator::shared(), ScreenProvider::system(),
            AppSettings::shared(), &SelectionOverlayController::shared());
    return *service;
}

QCoro::Task<QImage> ScreenCaptureService::captureFullScreen(bool allDisplays)
{
    ShareableContent content = co_await m_engine.shareableContent();
    // With one screen the flag has no effect: the active screen's display is captured alone.
    if (allDisplays && m_screens.screens().size() > 1)
        co_return co_await compositeAllDisplays(std::move(content));
    co_return co_await captureDisplay(m_displays.activeScreen(), std::move(content));
}

QCoro::Task<QImage> ScreenCaptureService::captureFullScreen(ScreenInfo screen)
{
    ShareableContent content = co_await m_engine.shareableContent();
    co_return co_await captureDisplay(screen, std::move(content));
}

QCoro::Task<QImage> ScreenCaptureService::captureArea(QRectF rect, ScreenInfo screen)
{
    ShareableContent content = co_await m_engine.shareableContent();
    const QImage image = co_await captureDisplay(screen, std::move(content));
    const QRectF crop = cropRect(rect, screen, image.size());
    // Widened to whole pixels: origin rounded down, far edges rounded up.
    const int left = int(std::floor(crop.left()));
    const int top = int(std::floor(crop.top()));
    // QRect takes inclusive corners, hence the minus one: a crop from 10.4 to 110.6 gives left 10
    // and right ceil(110.6) - 1 = 110, so 101 pixels wide.
    const QRect pixels(QPoint(left, top), QPoint(int(std::ceil(crop.right())) - 1, int(std::ceil(crop.bottom())) - 1));
    QImage cropped = image.copy(pixels);
    if (cropped.isNull())
        throw CaptureError::invalidSelection();
    co_return cropped;
}

QCoro::Task<QImage> ScreenCaptureService::captureWindow(WindowInfo window)
{
    const QPointF centre = window.frame.center();
    // A window whose centre lies on no known screen is scaled by the active screen's factor.
    const ScreenInfo screen = m_displays.screen(centre).value_or(m_displays.activeScreen());
    const double k = screen.backingScaleFactor;
    // The output size is the window's frame in points times that factor, e.g. 800 × 600 at 2 gives
    // 1600 × 1200.
    co_return co_await m_engine.screenshot(ContentFilter::forWindow(window.window), window.frame.width() * k,
        window.frame.height() * k, m_settings.showCursorInCaptures());
}

QCoro::Task<QImage> ScreenCaptureService::captureInteractive()
{
    // Falls back to the shared controller when none was injected; only an injected one is
    // consulted for held screens.
    SelectionOverlayController& selection = m_selection ? *m_selection : SelectionOverlayController::shared();
    const SelectionOutcome outcome = co_await selection.begin(SelectionMode::area);
    switch (outcome.kind) {
    case SelectionOutcome::Kind::area:
        co_return co_await captureArea(outcome.rect, outcome.screen);
    case SelectionOutcome::Kind::window:
        co_return co_await captureWindow(outcome.window);
    case SelectionOutcome::Kind::cancelled:
        break;
    }
    // Reached on cancellation and on any kind the switch does not name.
    throw CancellationError();
}

QCoro::Task<QImage> ScreenCaptureService::captureDisplay(ScreenInfo screen, ShareableContent content)
{
    const DisplayRecord* display = DisplayArea::record(content, screen);
    if (!display)
        throw CaptureError::displayNotFound();
    const double k = screen.backingScaleFactor;
    if (m_selection) {
        // Our own overlay covers the screen: a capture would have to erase it to whatever
        // the desktop paints beneath every window, often plain black. The overlay's copy of
        // the screen, taken before it came up, has what it covers.
        QImage held = m_selection->heldScreen(screen);
        // Expected pixel size of the display, e.g. 1440 × 900 points at 2 gives 2880 × 1800; a
        // held picture of any other size, or none, falls through to a real screenshot.
        const QSize size(int(std::lround(screen.frame.width() * k)), int(std::lround(screen.frame.height() * k)));
        if (!held.isNull() && held.size() == size)
            co_return held;
    }
    ContentFilter filter = m_engine.displayFilter(*display, content);
    co_return co_await m_engine.screenshot(
        std::move(filter), screen.frame.width() * k, screen.frame.height() * k, m_settings.showCursorInCaptures());
}

QCoro::Task<QImage> ScreenCaptureService::compositeAllDisplays(ShareableContent content)
{
    const QList<ScreenInfo> screens = m_screens.screens();
    // The list can have emptied since the caller counted it: nothing is left to capture.
    if (screens.isEmpty())
        throw CaptureError::displayNotFound();
    QList<Placed> images;
    // One after another: the first failure ends everything before anything is composed.
    for (const ScreenInfo& screen : screens) {
        // Awaited into a variable of its own: g++ 12 mishandles co_await inside braced lists.
        QImage image = co_await captureDisplay(screen, content);
        images.append({ screen, std::move(image) });
    }
    // The largest factor among the screens, so the densest display keeps all its pixels and the
    // others are scaled up; 2.0 is used only when no factor is positive.
    double scale = 0;
    for (const ScreenInfo& screen : screens)
        scale = std::max(scale, screen.backingScaleFactor);
    co_return compose(images, scale > 0 ? scale : 2.0);
}

QRectF ScreenCaptureService::cropRect(const QRectF& rect, const ScreenInfo& screen, QSize imageSize)
{
    const QRectF crop = DisplayArea::pixelRect(rect, screen).normalized() & QRectF(QPointF(0, 0), QSizeF(imageSize));
    // Clipped to the image first, so a rectangle reaching past the display loses the part outside;
    // a 4 × 100 pixel crop is still rejected because each side must exceed 4.
    if (crop.isEmpty() || crop.width() <= 4 || crop.height() <= 4)
        throw CaptureError::invalidSelection();
    return crop;
}

QImage ScreenCaptureService::compose(const QList<Placed>& images, double scale)
{
    // The union spans every screen's frame in global points; with no images it stays null, its
    // size is 0 and the canvas check throws.
    QRectF united;
    for (const Placed& placed : images)
        united = united.isNull() ? placed.screen.frame : united.united(placed.screen.frame);
    const long width = std::lround(united.width() * scale);
    const long height = std::lround(united.height() * scale);
    QImage canvas;
    if (width > 0 && height > 0 && width <= 32767 * 4 && height <= 32767 * 4)
        canvas = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        throw CaptureError::captureFailed(QStringLiteral("Could not create a canvas for multiple displays"));
    // Parts of the union that no screen covers, such as the space beside a shorter display, stay
    // transparent.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const Placed& placed : images) {
            const QRectF& f = placed.screen.frame;
            // The canvas counts from its bottom-left like global points; QImage rows from the top.
            const double x = (f.left() - united.left()) * scale;
            const double yFromBottom = (f.top() - united.top()) * scale;
            // Union y from 0 to 1200 at scale 2 makes height 2400; a 1080-point-high screen whose
            // lower edge is at y 0 lands at row 2400 - 0 - 2160 = 240, reaching the canvas bottom.
            const QRectF target(x, height - yFromBottom - f.height() * scale, f.width() * scale, f.height() * scale);
            painter.drawImage(target, placed.image);
        }
    }
    if (canvas.isNull())
        throw CaptureError::captureFailed(QStringLiteral("Could not compose the multi-display image"));
    return canvas;
}
