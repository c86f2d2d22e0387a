/*
 * Menu and shortcut commands start coroutine tasks that check capture access, take an image from
 * the StillCaptureSource and hand it to deliverCaptured. deliverCaptured quick-saves the image,
 * then opens an editor or reveals the file. Errors become modal alerts; cancellation ends a task
 * silently. Editor controllers are owned in a map keyed by their view-model id until their window
 * reports closing. shared() builds the single instance from the system services on first use.
 * Windows owned elsewhere are reached only through the Windows callbacks.
 */
#include "App/AppState.h"

#include "About/AboutView.h"
#include "App/CaptureServiceSource.h"
#include "App/StillCaptureSource.h"
#include "App/SupportContact.h"
#include "App/WindowOpeners.h"
#include "Capture/CaptureEngine.h"
#include "Capture/ScreenCaptureService.h"
#include "Editor/EditorViewModel.h"
#include "Editor/EditorWindowController.h"
#include "Settings/AppSettings.h"
#include "UI/WindowPlacement.h"
#include "Utilities/ImageFileWriter.h"
#include "Utilities/Permissions.h"
#include "base/AppError.h"
#include "platform/AlertPresenter.h"
#include "platform/BundleInfo.h"
#include "platform/Clipboard.h"
#include "platform/DesktopTerms.h"
#include "platform/PermissionService.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/ScreenProvider.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QMainWindow>
#include <QWidget>

namespace {

// Failure alerts are titled with these plus " failed", for example "Capture Full Screen failed".
const QString fullScreenCommand = QStringLiteral("Capture Full Screen");
const QString areaCommand = QStringLiteral("Area capture");

} // namespace

AppState::AppState(StillCaptureSource& capture, AppSettings& settings, AlertPresenter& alerts, Workspace& workspace,
    Clipboard& clipboard, std::function<void()> relaunch, Windows windows, QObject* parent)
    : QObject(parent)
    , m_capture(capture)
    , m_settings(settings)
    , m_alerts(alerts)
    , m_workspace(workspace)
    , m_clipboard(clipboard)
    , m_relaunch(std::move(relaunch))
    , m_windows(std::move(windows))
{
}

AppState::~AppState() = default;

// The capture source is a static as well, because the hub keeps only a reference to it. Both are
// built on the first call.
AppState& AppState::shared()
{
    static CaptureServiceSource source(ScreenCaptureService::shared(), CaptureEngine::shared().backend(),
        ScreenProvider::system(), PermissionService::system());
    static AppState* hub = new AppState(source, AppSettings::shared(), AlertPresenter::system(), Workspace::system(),
        Clipboard::system(), &Permissions::relaunchApp,
        Windows { &WindowOpeners::settingsWindow, &WindowOpeners::aboutWindow, &WindowOpeners::recordingPanel,
            &WindowOpeners::beginScrollCapture });
    return *hub;
}

// A queued invocation runs the block from the event loop after the current step returns, so
// delivery and alerts happen outside the coroutine that produced them.
template <typename F> void AppState::post(F block)
{
    QMetaObject::invokeMethod(this, std::move(block), Qt::QueuedConnection);
}

// Commands start one task each and return at once; the task never lets an error escape.

void AppState::captureScreenNow()
{
    captureScreenTask();
}

void AppState::captureScreenNow(const ScreenInfo& screen)
{
    captureScreenTask(screen);
}

void AppState::captureAreaNow()
{
    captureAreaTask();
}

QCoro::Task<> AppState::captureScreenTask()
{
    if (!co_await ensureScreenPermission())
        co_return;
    // The subtitle is "All displays" only when the setting is on and at least two screens exist.
    // With the setting on but one screen, it reads "Active display".
    const QString subtitle = m_settings.captureAllDisplays() && m_capture.screenCount() >= 2
        ? QStringLiteral("All displays")
        : QStringLiteral("Active display");
    try {
        const QImage image = co_await m_capture.captureFullScreen(m_settings.captureAllDisplays());
        post([this, image, subtitle] { deliverCaptured(image, subtitle); });
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        // Only the description text is captured, so the alert does not depend on the exception
        // once the handler ends.
        post([this, description = describeError(error)] { showFailure(fullScreenCommand, description); });
    }
}

// The screen is taken by value, unlike the public overload, so the coroutine frame keeps its own
// copy across suspensions.
QCoro::Task<> AppState::captureScreenTask(ScreenInfo screen)
{
    const QString subtitle = screen.localizedName;
    if (!co_await ensureScreenPermission())
        co_return;
    // The result and the error text are kept apart so that delivery and the failure alert run
    // after the try block, directly in the task rather than posted.
    std::optional<QImage> image;
    QString failure;
    try {
        image = co_await m_capture.captureFullScreen(screen);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (image)
        deliverCaptured(*image, subtitle);
    else
        showFailure(fullScreenCommand, failure);
}

QCoro::Task<> AppState::captureAreaTask()
{
    if (!co_await ensureScreenPermission())
        co_return;
    try {
        const QImage image = co_await m_capture.captureInteractive();
        // Only area captures are also put on the clipboard; full-screen captures are not.
        post([this, image] {
            copyToClipboard(image);
            deliverCaptured(image, QStringLiteral("Selected area"));
        });
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        post([this, description = describeError(error)] { showFailure(areaCommand, description); });
    }
}

QCoro::Task<bool> AppState::ensureScreenPermission()
{
    // Access is requested only when the preflight reports none. If either check succeeds, no alert
    // is shown.
    if (m_capture.preflightAccess() || m_capture.requestAccess())
        co_return true;
    const QString name = BundleInfo::main().string(BundleInfo::displayNameKey).value_or(QStringLiteral("this app"));
    AlertRequest alert;
    alert.title = screenRecordingAlertTitle;
    alert.text
        = DesktopTerms::text(u"Grant this app access in System Settings \u203A Privacy & Security \u203A Screen "
                             u"Recording (tick %1).\n\nOnce it is ticked, click \u201CRestart App\u201D \u2014 macOS "
                             u"only reports the permission to an app when that app starts, so without reopening "
                             u"it the app still sees no access and keeps asking.")
              .arg(name);
    alert.buttons
        = { DesktopTerms::text(u"Open System Settings"), QStringLiteral("Restart App"), QStringLiteral("Close") };
    alert.style = AlertRequest::Style::informational;
    m_workspace.activateApplication();
    // runModal returns the index of the clicked button: 0 opens the settings, 1 relaunches, and
    // Close or anything else does nothing. The task still returns false in every case, so this
    // capture never proceeds.
    switch (m_alerts.runModal(alert)) {
    case 0:
        m_capture.openAccessSettings();
        break;
    case 1:
        m_relaunch();
        break;
    default:
        break;
    }
    co_return false;
}

void AppState::showFailure(const QString& command, const QString& description)
{
    m_workspace.activateApplication();
    m_alerts.runModal({ command + QStringLiteral(" failed"), description, {}, AlertRequest::Style::informational });
}

void AppState::copyToClipboard(const QImage& image)
{
    QImage copy = image;
    // For example, a 2880×1800 image taken on a 2.0 screen is pasted at 2880×1800 rather than at
    // half that size.
    copy.setDevicePixelRatio(1.0); // one point per pixel
    m_clipboard.setImage(copy);
}

void AppState::deliverCaptured(const QImage& image, const QString& subtitle)
{
    std::optional<QUrl> saved;
    try {
        // If the save throws, saved stays empty, so the editor below opens and the image is not
        // lost.
        saved = ImageFileWriter::quickSave(image, m_settings, QDateTime::currentDateTime());
    } catch (const std::exception& error) {
        m_workspace.activateApplication();
        m_alerts.runModal({ QStringLiteral("Saving the file failed"),
            QStringLiteral("Automatic save failed (%1) \u2014 the capture is open in the editor so you "
                           "can save it manually")
                .arg(describeError(error)),
            {}, AlertRequest::Style::informational });
    }
    // The editor opens when the setting asks for it or nothing was saved. If the save succeeded
    // and both settings are off, nothing more happens.
    if (m_settings.openEditorAfterCapture() || !saved) {
        openEditor(image, subtitle, saved);
        return;
    }
    if (m_settings.revealAfterSave())
        m_workspace.revealFiles({ saved->toLocalFile() });
}

void AppState::openEditor(const QImage& image, const QString& subtitle, const std::optional<QUrl>& autoSavedURL)
{
    m_workspace.activateApplication();
    auto controller = std::make_unique<EditorWindowController>(image, subtitle, autoSavedURL);
    EditorWindowController* editor = controller.get();
    connect(editor, &EditorWindowController::windowWillClose, this, &AppState::editorDidClose);
    // The key is the view-model id, which windowWillClose hands back to editorDidClose.
    m_editors.emplace(editor->viewModel().id(), std::move(controller));
    m_workspace.activateApplication();
    WindowPlacement::bringToFront(editor->window());
}

void AppState::editorDidClose(const QUuid& id)
{
    const auto it = m_editors.find(id);
    // An unknown id, such as a second close for the same editor, is ignored.
    if (it == m_editors.end())
        return;
    // The controller is inside its window's close; it goes once that has returned.
    it->second.release()->deleteLater();
    // The pointer is released before erasing so the map does not destroy the controller;
    // deleteLater now owns it.
    m_editors.erase(it);
}

QList<QUuid> AppState::openEditorIDs() const
{
    QList<QUuid> ids;
    // The ids come out in QUuid order, not in the order the editors opened.
    for (const auto& [id, controller] : m_editors)
        ids << id;
    return ids;
}

void AppState::beginScrollCapture()
{
    m_windows.beginScrollCapture();
}

void AppState::showRecordingPanel()
{
    QWidget* panel = m_windows.recordingPanel();
    // Only an existing panel whose window type is Qt::Tool is shown; anything else is ignored.
    if (!panel || (panel->windowFlags() & Qt::WindowType_Mask) != Qt::Tool)
        return;
    // Centring only when hidden lets a visible panel keep the place it was moved to.
    if (!panel->isVisible())
        WindowPlacement::centre(panel);
    m_workspace.activateApplication();
    WindowPlacement::bringToFront(panel);
}

void AppState::openSettings()
{
    QWidget* window = m_windows.settingsWindow();
    if (!window)
        return;
    if (window->isVisible()) {
        m_workspace.activateApplication();
        window->hide();
        return;
    }
    WindowPlacement::present(window, m_workspace);
}

void AppState::showAbout()
{
    QWidget* window = m_windows.aboutWindow();
    if (!window)
        return;
    // Unlike settings, the about window is presented on every call rather than toggled.
    WindowPlacement::present(window, m_workspace);
}

void AppState::emailDeveloper()
{
    // The URL is built the same way as the about view's link.
    m_workspace.openUrl(AboutView::mailURL(SupportContact::address));
}
