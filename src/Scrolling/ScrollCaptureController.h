#pragma once

#include "Capture/SelectionOutcome.h"
#include "Capture/WindowInfo.h"
#include "Scrolling/CaptureLoopHandle.h"
#include "Scrolling/FrameMatcher.h"
#include "Scrolling/NotchCalibration.h"
#include "Scrolling/ScrollCaptureAlerts.h"
#include "Scrolling/ScrollCaptureSession.h"
#include "Scrolling/ScrollStreamTap.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AlertPresenter;
class CaptureEngine;
class CaptureStream;
class CaptureStreamFactory;
class DisplayCoordinator;
class PermissionService;
class ScrollClock;
class ScrollEventSender;

// Runs one scrolling capture at a time: the user picks a window or an area, the controller
// opens a capture stream of it, turns the wheel over it step by step, keeps each new view,
// and stitches the views into one tall image. The published state drives the progress panel.
// Main thread only.
class ScrollCaptureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString targetSummary READ targetSummary NOTIFY targetSummaryChanged)
    Q_PROPERTY(int framesCollected READ framesCollected NOTIFY framesCollectedChanged)
    Q_PROPERTY(QImage latestPreview READ latestPreview NOTIFY latestPreviewChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool panelShown READ panelShown NOTIFY panelShownChanged)

public:
    struct Phase {
        enum class Kind { idle, ready, capturing, processing, failed };
        Kind kind = Kind::idle;
        QString message; // failed only

        static Phase idle() { return {}; }
        static Phase ready() { return { Kind::ready, {} }; }
        static Phase capturing() { return { Kind::capturing, {} }; }
        static Phase processing() { return { Kind::processing, {} }; }
        static Phase failed(QString message) { return { Kind::failed, std::move(message) }; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Target {
        enum class Kind { window, area };
        Kind kind = Kind::window;
        QRectF rect; // area: global points, as the overlay gave it
        WindowInfo window; // the chosen window, or the one under the area's centre

        static Target ofWindow(WindowInfo info) { return { Kind::window, {}, std::move(info) }; }
        static Target area(QRectF rect, WindowInfo info) { return { Kind::area, rect, std::move(info) }; }
    };

    // What the controller uses beyond itself; shared() wires the real ones.
    struct Services {
        CaptureEngine& engine;
        DisplayCoordinator& displays;
        CaptureStreamFactory& streams;
        ScrollEventSender& scroller;
        PermissionService& permissions;
        AlertPresenter& alerts;
        ScrollClock& clock;
        std::function<QCoro::Task<SelectionOutcome>()> selectTarget;
        std::function<QCoro::Task<QImage>(QRectF, ScreenInfo)> captureArea;
        std::function<QCoro::Task<QImage>(WindowInfo)> captureWindow;
        std::function<QCoro::Task<QImage>()> captureInteractive;
        qint32 ownProcessID = 0;
        // Runs off the main thread; FrameMatcher::stitchKeepingPart unless a test stands in.
        std::function<FrameMatcher::Stitched(const QList<QImage>&)> stitch;
        // Our own windows over the screen (the progress panel), in global points: the wheel
        // is never turned where they would receive it. The panel gives it when it is made.
        std::function<QList<QRectF>()> ownWindowFrames;
        // Ends the selection that selectTarget started (the panel's Cancel gives it up).
        std::function<void()> cancelSelection;
    };

    static constexpr int activationDelayMs = 600;

    static inline const QString noWindowInAreaMessage
        = QStringLiteral("No scrollable window was found in the selected area");
    static inline const QString didNotScrollMessage = QString::fromUtf8(
        "The target content did not scroll, or not everything was captured \u2014 this app may not support "
        "automatic scrolling");
    static inline const QString noFramesMessage = QStringLiteral("There are no frames to stitch");
    static inline const QString unknownTargetMessage
        = QStringLiteral("The target process is unknown, so scroll commands cannot be sent");
    static inline const QString preparingStatus = QString::fromUtf8("Preparing the capture\u2026");
    static inline const QString scrollingStatus = QString::fromUtf8("Scrolling and capturing\u2026");
    static inline const QString stitchingStatus = QString::fromUtf8("Stitching the images\u2026");

    explicit ScrollCaptureController(Services services, QObject* parent = nullptr);
    ~ScrollCaptureController() override;
    // Made on first use with the real platform; never destroyed.
    static ScrollCaptureController& shared();

    Phase phase() const { return m_phase; }
    QString targetSummary() const { return m_targetSummary; }
    int framesCollected() const { return m_framesCollected; }
    // Null when there is none.
    QImage latestPreview() const { return m_latestPreview; }
    QString statusText() const { return m_statusText; }
    // Whether the progress panel should be on screen; the panel follows it.
    bool panelShown() const { return m_panelShown; }
    const std::optional<Target>& target() const { return m_target; }
    ScrollStreamTap& streamTap() { return m_streamTap; }
    // Notch size measured in the last capture, in pixels; for the log and tests.
    std::optional<double> measuredPixelsPerNotch() const { return m_calibration.pixelsPerNotch(); }

    // Where our own windows cover the screen; the progress panel tells it when it is made.
    void setOwnWindowFrames(std::function<QList<QRectF>()> frames);

    // Starts choosing a target, or shows the panel of a capture that already exists.
    void beginSelection();
    // Starts capturing the chosen target; ignored unless ready with a target.
    void start();
    // Stops everything without a result and hides the panel.
    void cancel();
    // Leaves a shown failure and hides the panel.
    void dismissError();
    // The panel's "Stop and Stitch": ends the loop and stitches what it kept.
    void stopAndStitch();

    // The frame that stands in when stitching fails: the first of the tallest.
    static QImage tallestFrame(const QList<QImage>& frames);
Q_SIGNALS:
    void phaseChanged();
    void targetSummaryChanged();
    void framesCollectedChanged();
    void latestPreviewChanged();
    void statusTextChanged();
    // Announced on every request, also when the value stays: asking to show a shown panel
    // brings it to the front.
    void panelShownChanged();
    // An image for the command hub to save and show, with the editor's subtitle.
    void deliverCaptured(const QImage& image, const QString& subtitle);

private:
    void setPhase(Phase phase);
    void setTargetSummary(const QString& text);
    void setFramesCollected(int count);
    void setLatestPreview(const QImage& image);
    void setStatusText(const QString& text);
    void showPanel();
    void hidePanel();

    QCoro::Task<> selectionTask();
    QCoro::Task<std::optional<WindowInfo>> windowUnderPoint(QPointF point);
    void offerFallbackSingleCapture(QRectF rect, ScreenInfo screen);
    QCoro::Task<> deliverSingleScreenshot(std::function<QCoro::Task<QImage>()> capture);
    QCoro::Task<> startTask(Target target);
    bool ensurePermissionsForStart();
    QCoro::Task<> runCaptureLoop(Target target);
    QCoro::Task<> loopTask(std::shared_ptr<CaptureLoopHandle> handle, ScrollCaptureSession::Plan plan);
    void stopDueToStreamError(const AppError& error);
    void teardownStream();
    static void stopInBackground(std::shared_ptr<CaptureStream> stream);
    QCoro::Task<> stitchAndDeliver(QList<QImage> frames);
    void offerFallbackAfterFailure();
    void fallbackSingleCapture();
    void failToStart(const QString& description);

    Services m_services;
    ScrollCaptureAlerts m_alerts;

    Phase m_phase;
    QString m_targetSummary;
    int m_framesCollected = 0;
    QImage m_latestPreview;
    QString m_statusText;
    bool m_panelShown = false;
    bool m_selecting = false; // our selection's overlay is up
    std::optional<Target> m_target;
    std::shared_ptr<CaptureStream> m_stream;
    ScrollStreamTap m_streamTap;
    std::shared_ptr<CaptureLoopHandle> m_captureTask;
    NotchCalibration m_calibration;
};
