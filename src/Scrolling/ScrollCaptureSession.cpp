#include "Scrolling/ScrollCaptureSession.h"

#include "Capture/CaptureEngine.h"
#include "Scrolling/FrameMatcher.h"
#include "Scrolling/ImageStitcher.h"
#include "Scrolling/NotchCalibration.h"
#include "Scrolling/ScrollStreamTap.h"
#include "base/BackgroundCall.h"
#include "base/SystemLog.h"
#include "platform/DisplayArea.h"
#include "platform/ScrollEventSender.h"

#include <algorithm>

ScrollCaptureSession::ScrollCaptureSession(Services services, Plan plan, NotchCalibration& calibration)
    : m_services(std::move(services))
    , m_plan(std::move(plan))
    , m_calibration(calibration)
{
}

// Stream planning.

StreamConfiguration ScrollCaptureSession::configurationOf(QSizeF pixels)
{
    StreamConfiguration configuration;
    configuration.width = int(pixels.width());
    configuration.height = int(pixels.height());
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    configuration.minimumFrameInterval = MediaTime { 1, frameIntervalTimescale };
    configuration.queueDepth = streamQueueDepth;
    return configuration;
}

ScrollCaptureSession::Plan ScrollCaptureSession::forWindow(const WindowInfo& window, const ScreenInfo& screen)
{
    const double k = screen.backingScaleFactor;
    return { ContentFilter::forWindow(window.window),
        configurationOf(QSizeF(window.frame.width() * k, window.frame.height() * k)), window.frame, std::nullopt };
}

std::optional<ScrollCaptureSession::Plan> ScrollCaptureSession::forArea(const QRectF& area,
    const std::optional<ScreenInfo>& screen, const ShareableContent& content, const CaptureEngine& engine)
{
    const DisplayRecord* display = screen ? DisplayArea::record(content, *screen) : nullptr;
    if (!display)
        return std::nullopt;
    return Plan { engine.displayFilter(*display, content), configurationOf(DisplayArea::pixelSize(*screen)), area,
        DisplayArea::pixelRect(area, *screen) };
}

// The frame loop.

namespace {

// A screen's 32-bit pixels leave their fourth byte undefined, and it changes from frame to
// frame; frames are compared pixel for pixel, so it is made opaque as the format says.
QImage opaque(QImage image)
{
    if (image.format() != QImage::Format_RGB32)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

// How far a step moved the content; 0 for the same view.
std::optional<FrameMatcher::Movement> stepMovement(const QImage& previous, const QImage& next)
{
    if (FrameMatcher::sameFrame(previous, next))
        return FrameMatcher::Movement { 0, 0 };
    return FrameMatcher::movement(previous, next);
}

} // namespace

std::optional<QImage> ScrollCaptureSession::takeFrame() const
{
    const std::optional<QImage> image = m_services.tap.latestImage();
    if (!image || image->isNull())
        return std::nullopt;
    if (m_plan.crop) {
        const QRect crop = m_plan.crop->toAlignedRect() & image->rect();
        if (!crop.isEmpty()) {
            QImage cropped = image->copy(crop);
            if (!cropped.isNull())
                return opaque(std::move(cropped));
        }
    }
    // The stream reuses a small pool of buffers: a frame kept for the whole capture gets
    // pixels of its own, so the stream's buffer goes back at once.
    QImage own = image->copy();
    if (own.isNull())
        return std::nullopt;
    return opaque(std::move(own));
}

QCoro::Task<std::optional<QImage>> ScrollCaptureSession::settledFrame(CaptureLoopHandle& handle)
{
    ScrollStreamTap::Latest latest = m_services.tap.latest();
    for (int waited = 0; latest.image && !latest.repeatsPrevious && waited < settleTimeoutMs; waited += settleCheckMs) {
        const quint64 seen = latest.sequence;
        if (!co_await handle.wait(m_services.clock, settleCheckMs) || handle.isCancelled())
            co_return std::nullopt;
        latest = m_services.tap.latest();
        // A stream that sends frames only when they change has nothing newer: settled too.
        if (latest.sequence == seen)
            break;
    }
    co_return takeFrame();
}

QPointF ScrollCaptureSession::wheelPoint(const QRectF& area, const QList<QRectF>& covered)
{
    const auto free = [&](QPointF point) {
        return std::none_of(covered.begin(), covered.end(), [&](const QRectF& r) { return r.contains(point); });
    };
    if (free(area.center()))
        return area.center();
    // The parts of the area beside each cover, largest first.
    QList<QRectF> parts;
    for (const QRectF& cover : covered) {
        const QRectF inside = cover & area;
        if (inside.isEmpty())
            continue;
        parts.append(QRectF(QPointF(area.left(), area.top()), QPointF(inside.left(), area.bottom())));
        parts.append(QRectF(QPointF(inside.right(), area.top()), QPointF(area.right(), area.bottom())));
        parts.append(QRectF(QPointF(area.left(), area.top()), QPointF(area.right(), inside.top())));
        parts.append(QRectF(QPointF(area.left(), inside.bottom()), QPointF(area.right(), area.bottom())));
    }
    std::stable_sort(parts.begin(), parts.end(),
        [](const QRectF& a, const QRectF& b) { return a.width() * a.height() > b.width() * b.height(); });
    for (const QRectF& part : parts) {
        if (!part.isEmpty() && free(part.center()))
            return part.center();
    }
    return area.center();
}

QCoro::Task<QList<QImage>> ScrollCaptureSession::run(std::shared_ptr<CaptureLoopHandle> handle)
{
    ScrollEventSender& scroller = m_services.scroller;
    const ScrollEventSender::PointerPosition savedPointer = scroller.pointerPosition();
    QList<QImage> frames;
    QImage lastKept;
    int unchanged = 0;
    int notchesSinceKept = 0;
    // Rows of the view between its fixed rows, once measured: what a step is sized against.
    int movingRows = 0;
    // How tall the stitched image gets: the first view and every movement measured since.
    qint64 reach = 0;
    m_calibration = {};
    const auto keep = [&](const QImage& frame) {
        frames.append(frame);
        lastKept = frame;
        if (m_services.kept)
            m_services.kept(frame, int(frames.size()));
    };

    // The view the user started from is the top of the result, and the first measure of a notch.
    if (const std::optional<QImage> first = takeFrame()) {
        keep(*first);
        reach = first->height();
    }
    // Once the image is full, the frames that would follow are left out of it anyway: the loop
    // ends as if the content had stopped changing.
    while (!handle->isCancelled() && frames.size() < maximumFrames && reach < ImageStitcher::heightCap) {
        const int notches
            = lastKept.isNull() ? 1 : m_calibration.notchesFor(movingRows > 0 ? movingRows : lastKept.height());
        const QList<QRectF> covered = m_services.ownWindowFrames ? m_services.ownWindowFrames() : QList<QRectF> {};
        if (scroller.scrollDown(wheelPoint(m_plan.scrollArea, covered), notches))
            notchesSinceKept += notches;
        if (!co_await handle->wait(m_services.clock, stepWaitMs))
            break;
        if (handle->isCancelled())
            break;
        const std::optional<QImage> frame = co_await settledFrame(*handle);
        if (handle->isCancelled())
            break;
        if (!frame)
            continue;
        if (lastKept.isNull()) {
            reach = frame->height();
            notchesSinceKept = 0;
            keep(*frame);
            continue;
        }
        // The same view, or the same content with a scroll indicator faded in or out.
        // Comparing two screen-sized frames can take a while on content that matches only
        // loosely: the main thread stays free meanwhile.
        QCoro::Task<std::optional<FrameMatcher::Movement>> measuring
            = runInBackground([previous = lastKept, next = *frame] { return stepMovement(previous, next); });
        const std::optional<FrameMatcher::Movement> moved = co_await measuring;
        if (handle->isCancelled())
            break;
        if (moved && moved->offset == 0) {
            if (++unchanged > unchangedFramesTolerated)
                break;
            continue;
        }
        unchanged = 0;
        if (moved) {
            movingRows = moved->movingRows;
            reach += moved->offset;
        }
        if (notchesSinceKept > 0) {
            const bool firstMeasure = !m_calibration.pixelsPerNotch();
            if (moved)
                m_calibration.record(notchesSinceKept, moved->offset);
            else
                m_calibration.recordAtLeast(notchesSinceKept, frame->height() - ImageStitcher::smallestOverlap);
            if (firstMeasure && m_calibration.pixelsPerNotch())
                SystemLog::trace(QStringLiteral("Scrolling capture: one wheel notch moves the content %1 px")
                                     .arg(*m_calibration.pixelsPerNotch(), 0, 'f', 1));
        }
        notchesSinceKept = 0;
        keep(*frame);
    }
    scroller.restorePointer(savedPointer);
    co_return frames;
}
