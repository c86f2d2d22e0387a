#pragma once

#include "Capture/WindowInfo.h"
#include "Scrolling/CaptureLoopHandle.h"
#include "platform/ContentFilter.h"
#include "platform/ScreenInfo.h"
#include "platform/ShareableContent.h"
#include "platform/StreamConfiguration.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class CaptureEngine;
class NotchCalibration;
class ScrollClock;
class ScrollEventSender;
class ScrollStreamTap;

// One scrolling capture's run: the stream it opens (the plan), and the frame loop that turns
// the wheel step by step and keeps each new view until the content stops moving, the image
// is full or the run is cancelled. Made for each capture; main thread only.
class ScrollCaptureSession {
public:
    struct Plan {
        ContentFilter filter;
        StreamConfiguration configuration;
        QRectF scrollArea; // global points: the wheel turns at its centre
        std::optional<QRectF> crop; // pixels of the stream's frames
    };

    // What the loop uses beyond itself.
    struct Services {
        ScrollStreamTap& tap;
        ScrollEventSender& scroller;
        ScrollClock& clock;
        // Our own windows over the screen, in global points: the wheel is never turned there.
        std::function<QList<QRectF>()> ownWindowFrames;
        // Each frame kept, with how many are kept so far.
        std::function<void(const QImage& frame, int count)> kept;
    };

    static constexpr int maximumFrames = 80;
    // The loop ends when more unchanged frames than this follow one another.
    static constexpr int unchangedFramesTolerated = 3;
    static constexpr int stepWaitMs = 700;
    // After each step's wait, the frame is taken once two frames of the stream in a row are
    // equal (or no new one came in a further check), checking this often, for at most as long
    // again as the timeout: slow pages and long smooth scrolling then give whole views.
    static constexpr int settleCheckMs = 150;
    static constexpr int settleTimeoutMs = 3000;
    static constexpr int frameIntervalTimescale = 10;
    static constexpr int streamQueueDepth = 4;

    // A window's stream, sized in pixels of `screen`, the one holding it.
    static Plan forWindow(const WindowInfo& window, const ScreenInfo& screen);
    // The whole display of `screen`, cut to the area; nothing when the content lists no display
    // of it.
    static std::optional<Plan> forArea(const QRectF& area, const std::optional<ScreenInfo>& screen,
        const ShareableContent& content, const CaptureEngine& engine);

    // `calibration` is started afresh by the run and measured as it goes.
    ScrollCaptureSession(Services services, Plan plan, NotchCalibration& calibration);

    // Scrolls and keeps frames until done or `handle` is cancelled, then puts the pointer back;
    // returns the frames kept, the user's starting view first.
    QCoro::Task<QList<QImage>> run(std::shared_ptr<CaptureLoopHandle> handle);

    // Where to turn the wheel over `area` (global points): its centre, unless one of
    // `covered` holds it; then the centre of the largest part of the area beside it that
    // nothing covers.
    static QPointF wheelPoint(const QRectF& area, const QList<QRectF>& covered);

private:
    static StreamConfiguration configurationOf(QSizeF pixels);
    std::optional<QImage> takeFrame() const;
    // The frame once the view has settled; nothing when the stream has none or the run was
    // cancelled meanwhile.
    QCoro::Task<std::optional<QImage>> settledFrame(CaptureLoopHandle& handle);

    Services m_services;
    Plan m_plan;
    NotchCalibration& m_calibration;
};
