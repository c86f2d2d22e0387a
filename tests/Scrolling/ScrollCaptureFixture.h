#pragma once

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Scrolling/FrameMatcher.h"
#include "Scrolling/ScrollCaptureController.h"
#include "Scrolling/ScrollClock.h"
#include "base/NotificationCenter.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakePermissionService.h"
#include "platform/fake/FakeScreenCaptureBackend.h"
#include "platform/fake/FakeScreenProvider.h"
#include "platform/fake/FakeScrollEventSender.h"

#include "support/WaitFor.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

// Runs the capture loop's waits on the next turn of the event loop, or holds them until the
// test lets them go.
class FakeScrollClock : public ScrollClock {
public:
    void schedule(int milliseconds, QObject* context, std::function<void()> fire) override
    {
        requested.append(milliseconds);
        if (onSchedule)
            onSchedule(milliseconds);
        if (holding) {
            held.append({ QPointer<QObject>(context), std::move(fire) });
            return;
        }
        QTimer::singleShot(0, context, std::move(fire));
    }
    void release()
    {
        holding = false;
        const auto pending = std::exchange(held, {});
        for (const auto& [context, fire] : pending) {
            if (context)
                QTimer::singleShot(0, context.data(), fire);
        }
    }

    // Fires the oldest held wait now, as if its time had passed.
    void fireNext()
    {
        if (held.isEmpty())
            return;
        const auto [context, fire] = held.takeFirst();
        if (context)
            fire();
    }

    bool holding = false;
    QList<int> requested;
    // Called as each wait begins: what the screen does while the loop waits.
    std::function<void(int milliseconds)> onSchedule;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> held;
};

// A page of `rows` rows seen through a view `viewHeight` rows tall: every row has a colour of
// its own, a notch moves the view `notchRows` rows until the page ends.
struct FakePage {
    static QRgb rowColour(int row) { return qRgb((row >> 4) & 0xff, ((row & 15) << 4) | 8, (row * 151) & 0xff); }
    static QImage pageOf(int width, int rows)
    {
        QImage page(width, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(page.scanLine(y)), width, rowColour(y));
        return page;
    }

    QImage content;
    int viewHeight = 100;
    int notchRows = 20;
    int offset = 0;

    QImage view() const { return content.copy(0, offset, content.width(), viewHeight); }
    void scroll(int notches) { offset = std::min(offset + notches * notchRows, int(content.height()) - viewHeight); }
};

// The controller on fakes: one 1920 × 1080 screen, one window of another application, a
// stream the test feeds, and a scroller that moves a fake page.
class ScrollCaptureFixture : public ::testing::Test {
protected:
    static constexpr quint32 windowID = 77;
    static constexpr int stitchHoldLimitMs = 30000;

    ScrollCaptureFixture()
        : engine(backend)
        , displays(screens, notifications)
    {
        screen = FakeScreenProvider::screen(1, QRectF(0, 0, 1920, 1080), 1.0, "Screen");
        screens.setScreens({ screen });
        backend.content.displays = { DisplayRecord { 1, QRectF(0, 0, 1920, 1080), 1920, 1080 } };
        WindowRecord record;
        record.windowID = windowID;
        record.frame = QRectF(100, 100, 64, 100); // window-list space, y down
        record.title = QStringLiteral("Long Page");
        record.owningApplication = ApplicationRecord { 4242, QStringLiteral("Reader"), QStringLiteral("reader") };
        backend.content.windows = { record };
        window.id = windowID;
        window.window = record;
        window.frame = QRectF(100, 1080 - 200, 64, 100);
        window.appName = QStringLiteral("Reader");
        window.title = QStringLiteral("Long Page");
        window.processID = 4242;
        page.content = FakePage::pageOf(64, 400);

        scroller.onScroll = [this](int notches) {
            page.scroll(notches);
            if (feedFrames)
                deliver(page.view());
        };
        scroller.onActivate = [this](quint32) {
            if (feedFrames)
                deliver(page.view());
        };
        controller = std::make_unique<ScrollCaptureController>(ScrollCaptureController::Services {
            engine,
            displays,
            streams,
            scroller,
            permissions,
            alerts,
            clock,
            [this]() -> QCoro::Task<SelectionOutcome> {
                ++selections;
                // As the overlay does: the outcome comes when the user (or a cancel) ends it.
                while (holdSelection)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(2));
                ++selectionsEnded;
                co_return outcome;
            },
            [this](QRectF rect, ScreenInfo) -> QCoro::Task<QImage> {
                areaShots.append(rect);
                if (shotError)
                    throw *shotError;
                co_return QImage(8, 8, QImage::Format_RGB32);
            },
            [this](WindowInfo info) -> QCoro::Task<QImage> {
                windowShots.append(info.id);
                co_return QImage(8, 8, QImage::Format_RGB32);
            },
            [this]() -> QCoro::Task<QImage> {
                ++interactiveShots;
                co_return QImage(8, 8, QImage::Format_RGB32);
            },
            1,
            [this](const QList<QImage>& frames) -> FrameMatcher::Stitched {
                stitchStarted = true;
                // A test that never lets the stitch go fails here, not at ctest's timeout.
                const QDeadlineTimer deadline(stitchHoldLimitMs);
                while (holdStitch) {
                    if (deadline.hasExpired()) {
                        ADD_FAILURE() << "the stitch was held for more than " << stitchHoldLimitMs << " ms";
                        break;
                    }
                    QThread::msleep(1);
                }
                if (failStitch)
                    return { std::nullopt, true };
                return FrameMatcher::stitchKeepingPart(frames);
            },
            [this] { return ownWindows; },
            [this] {
                ++selectionCancels;
                if (!pickedBeforeTheCancel)
                    outcome = SelectionOutcome::cancelled();
                holdSelection = false;
            },
        });
        QObject::connect(controller.get(), &ScrollCaptureController::deliverCaptured,
            [this](const QImage& image, const QString& subtitle) {
                delivered.append({ image, subtitle });
            });
        QObject::connect(
            controller.get(), &ScrollCaptureController::phaseChanged, [this] { phases.append(controller->phase()); });
        QObject::connect(controller.get(), &ScrollCaptureController::panelShownChanged,
            [this] { ++(controller->panelShown() ? panelShows : panelHides); });
    }

    void deliver(const QImage& image)
    {
        FakeCaptureStream* stream = streams.lastStream();
        if (!stream || !stream->isCapturing())
            return;
        SampleBuffer sample;
        sample.kind = SampleBuffer::Kind::screen;
        sample.attachments
            = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, int(SampleBuffer::FrameStatus::complete) } } };
        sample.image = image;
        stream->deliver(sample, CaptureStreamOutput::Type::screen);
    }

    // Chooses the window and starts the capture.
    void startOnWindow()
    {
        outcome = SelectionOutcome::ofWindow(window);
        controller->beginSelection();
        ASSERT_TRUE(waitFor([&] { return controller->target().has_value(); }));
        controller->start();
    }

    // Lets the next wait of the capture pass once it has begun.
    bool step()
    {
        if (!waitFor([&] { return !clock.held.isEmpty(); }))
            return false;
        clock.fireNext();
        return true;
    }

    // Starts on the window with every wait held, lets the 0.6 s wait before the first frame
    // pass when `stages` is 1 or more, then `stages` − 1 scroll steps with all their waits, and
    // returns once the next wait is held.
    bool startAndPass(int stages)
    {
        clock.holding = true;
        startOnWindow();
        if (stages > 0 && !step())
            return false;
        for (int done = 1; done < stages; ++done) {
            // A step is over when the next scroll is sent.
            while (true) {
                if (!waitFor([&] { return !clock.held.isEmpty(); }))
                    return false;
                if (scroller.scrolls.size() > done)
                    break;
                clock.fireNext();
            }
        }
        return waitFor([&] { return clock.held.size() == 1; });
    }

    using Phase = ScrollCaptureController::Phase;
    bool phaseIs(const Phase& phase) const { return controller->phase() == phase; }

    struct Delivery {
        QImage image;
        QString subtitle;
    };

    FakeScreenCaptureBackend backend;
    CaptureEngine engine;
    NotificationCenter notifications;
    FakeScreenProvider screens;
    DisplayCoordinator displays;
    FakeCaptureStreamFactory streams;
    FakeScrollEventSender scroller;
    FakePermissionService permissions;
    FakeAlertPresenter alerts;
    FakeScrollClock clock;
    ScreenInfo screen;
    WindowInfo window;
    FakePage page;
    bool feedFrames = true;
    SelectionOutcome outcome;
    int selections = 0;
    bool holdSelection = false;
    int selectionsEnded = 0;
    int selectionCancels = 0;
    bool pickedBeforeTheCancel = false; // the overlay ended with its window as the cancel came
    QList<QRectF> areaShots;
    QList<quint32> windowShots;
    int interactiveShots = 0;
    std::optional<AppError> shotError;
    int panelShows = 0;
    int panelHides = 0;
    std::atomic<bool> stitchStarted { false };
    std::atomic<bool> holdStitch { false };
    std::atomic<bool> failStitch { false };
    QList<QRectF> ownWindows;
    QList<Delivery> delivered;
    QList<Phase> phases;
    std::unique_ptr<ScrollCaptureController> controller;
};
