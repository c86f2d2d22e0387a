/*
 * Builds the record-screen panel once: a fixed-size tool window kept above others that hosts
 * RecordingPanelView and the model's hide and show callbacks. An event filter on that window turns
 * a close into a cancel of a recording still running followed by a hide, so the window and view
 * are kept and reused. Each show marks the window for all desktops and tells the model before it
 * appears.
 */
#include "Recording/RecordingPanelController.h"

#include "Capture/CaptureEngine.h"
#include "Capture/DisplayCoordinator.h"
#include "Capture/SelectionOverlayController.h"
#include "Recording/RecordingEngine.h"
#include "Recording/RecordingPanelView.h"
#include "Settings/AppSettings.h"

#include "UI/WindowPlacement.h"
#include "platform/AlertPresenter.h"
#include "platform/PermissionService.h"
#include "platform/SavePanel.h"
#include "platform/WindowHints.h"
#include "platform/Workspace.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

RecordingPanelController::RecordingPanelController(
    RecordingPanelModel::Services services, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_model(services)
    , m_engine(services.engine)
{
    m_window = std::make_unique<QWidget>(nullptr,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMinimizeButtonHint);
    m_window->setWindowTitle(QStringLiteral("Record Screen"));
    m_window->setAccessibleName(QStringLiteral("Record Screen"));
    m_window->setObjectName(QStringLiteral("recordingPanel"));
    m_window->setFixedSize(panelWidth, panelHeight);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new RecordingPanelView(m_model, settings, m_window.get());
    layout->addWidget(m_view);
    m_window->installEventFilter(this);
    // The model drives the window only through these callbacks.
    m_model.setHidePanel([this] { m_window->hide(); });
    m_model.setShowPanel([this] {
        // Centres only when hidden, so a panel already on screen keeps its place.
        if (!m_window->isVisible())
            WindowPlacement::centre(m_window.get());
        WindowPlacement::bringToFront(m_window.get());
    });
    m_model.setPanelWindow(m_window.get());
}

RecordingPanelController::~RecordingPanelController()
{
    // Detached first, so no event sent while the window is torn down reaches this half-destroyed
    // controller.
    if (m_window)
        m_window->removeEventFilter(this);
}

RecordingPanelController& RecordingPanelController::shared()
{
    // Made on the first call with the shared engine and system services; never deleted.
    static RecordingPanelController* controller = new RecordingPanelController(
        RecordingPanelModel::Services { RecordingEngine::shared(), AppSettings::shared(), DisplayCoordinator::shared(),
            CaptureEngine::shared(), PermissionService::system(), AlertPresenter::system(), SavePanel::system(),
            Workspace::system(), [](SelectionMode mode) { return SelectionOverlayController::shared().begin(mode); } },
        AppSettings::shared());
    return *controller;
}

QCoro::Task<void> RecordingPanelController::windowShouldClose()
{
    // The controller may be gone once the cancel resumes, so the hide is guarded.
    const QPointer<RecordingPanelController> alive(this);
    // While the file is being finished, closing only hides: the file is still written.
    if (m_engine.state().kind == RecordingState::Kind::recording)
        co_await m_engine.cancel();
    if (alive && m_window)
        m_window->hide();
}

bool RecordingPanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get()) {
        if (event->type() == QEvent::Close) {
            // The close is refused here; the window is only hidden once the cancel has run.
            event->ignore();
            // Started without waiting: the filter must return now, and the hide happens when the
            // task ends.
            windowShouldClose();
            return true;
        }
        if (event->type() == QEvent::Show) {
            WindowHints::showOnAllDesktops(m_window.get());
            m_model.panelWillShow();
        }
    }
    return QObject::eventFilter(watched, event);
}
