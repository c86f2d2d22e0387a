/*
 * Builds RecordingPanelModel lazily on first use, so a test can arrange screens, settings,
 * permissions and queued selections before the model reads them. The constructor points the
 * destination at a Recordings folder under the temporary settings directory, turns the
 * system-audio default off and installs one built-in 1512×982 screen at scale 2. select pops
 * queued outcomes and records each mode asked. setScreens mirrors the platform screens into the
 * capture backend's content with the vertical axis flipped. target, start and waitForState wrap
 * the model's tasks and state for synchronous tests.
 */
#pragma once

#include "RecordingTestSupport.h"
#include "support/AwaitTask.h"
#include "support/TemporarySettings.h"

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Recording/RecordingEngine.h"
#include "Recording/RecordingPanelModel.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeAssetWriterFactory.h"
#include "platform/fake/FakeCaptureStreamFactory.h"
#include "platform/fake/FakeMicrophoneSource.h"
#include "platform/fake/FakePermissionService.h"
#include "platform/fake/FakeSavePanel.h"
#include "platform/fake/FakeScreenCaptureBackend.h"
#include "platform/fake/FakeScreenProvider.h"
#include "platform/fake/FakeWorkspace.h"

#include <gtest/gtest.h>

#include <deque>

// The recording panel's model on fake screens, content, permissions, panels and a recording
// engine over a fake stream and writer. The selection overlay answers from `selections`.
class RecordingPanelFixture : public ::testing::Test, public TemporarySettings {
public:
    // capture and displays use screenProvider and backend, which are declared before them and so
    // already exist.
    RecordingPanelFixture()
        : capture(backend)
        , displays(screenProvider, center)
    {
        settings.setDestinationPath(dir.path() + "/Recordings");
        settings.setRecordSystemAudioDefault(false);
        setScreens({ FakeScreenProvider::screen(1, { 0, 0, 1512, 982 }, 2.0, "Built-in Display") });
    }

    RecordingPanelModel& model()
    {
        // Created once; the panel callbacks only increment the hides and shows counters, so tests
        // can count them.
        if (!m_model) {
            m_model = std::make_unique<RecordingPanelModel>(
                RecordingPanelModel::Services { engine, settings, displays, capture, permissions, alerts, savePanel,
                    workspace, [this](SelectionMode mode) { return select(mode); } });
            m_model->setHidePanel([this] { ++hides; });
            m_model->setShowPanel([this] { ++shows; });
        }
        return *m_model;
    }

    QCoro::Task<SelectionOutcome> select(SelectionMode mode)
    {
        modesAsked.push_back(mode);
        // An empty queue answers cancelled, so a test that arranges no selection sees the overlay
        // dismissed.
        SelectionOutcome outcome = selections.empty() ? SelectionOutcome::cancelled() : selections.front();
        if (!selections.empty())
            selections.pop_front();
        co_return outcome;
    }

    // The screens on the platform and as displays of the content.
    void setScreens(const QList<ScreenInfo>& list)
    {
        // Rebuilt from scratch on each call, so earlier displays do not linger.
        screenProvider.setScreens(list);
        backend.content.displays.clear();
        // y is measured from the first screen's bottom edge: the first screen always gets y 0, and
        // a screen whose bottom is 100 lower gets y −100. An empty list adds no displays.
        const double top = list.isEmpty() ? 0 : list.first().frame.bottom();
        for (const ScreenInfo& s : list) {
            const QRectF f(s.frame.x(), top - s.frame.bottom(), s.frame.width(), s.frame.height());
            // displayID is dereferenced, so every screen passed here must carry one.
            backend.content.displays.append(DisplayRecord { *s.displayID, f, int(f.width()), int(f.height()) });
        }
    }

    // These block on the model's tasks so a test can read the result on the next line.
    RecordingPanelModel::Target target() { return AwaitTask::result(model().buildTarget()); }
    void start() { AwaitTask::result(model().runStart()); }
    // Returns whether the model's engine state reached that kind within the engine timeout.
    bool waitForState(RecordingState::Kind kind)
    {
        return waitFor([&] { return model().engineState().kind == kind; }, RecordingTestSupport::engineTimeoutMs);
    }

    FakeScreenProvider screenProvider;
    FakeScreenCaptureBackend backend;
    CaptureEngine capture;
    DisplayCoordinator displays;
    FakeCaptureStreamFactory streams;
    FakeAssetWriterFactory writers;
    FakeMicrophoneSource microphone;
    RecordingEngine engine { streams, writers, microphone };
    FakePermissionService permissions;
    FakeAlertPresenter alerts;
    FakeSavePanel savePanel;
    FakeWorkspace workspace;
    // Consumed front first by select, one outcome per selection asked.
    std::deque<SelectionOutcome> selections;
    std::vector<SelectionMode> modesAsked;
    int hides = 0;
    int shows = 0;

private:
    // Declared last, so it is destroyed first, before the engine and services it refers to.
    std::unique_ptr<RecordingPanelModel> m_model;
};
