/*
 * Owns a parentless dialog holding the walkthrough view and decides whether it is needed. finish()
 * records completion in the settings and hides the dialog; Restart App runs the relaunch callback.
 * shared() builds one process-wide controller over the application's settings and system
 * permission service on first use. isNeeded() and showIfNeeded() take their services as arguments,
 * so they do not depend on that instance.
 */
#include "Onboarding/OnboardingWindowController.h"

#include "Onboarding/OnboardingView.h"
#include "Settings/AppSettings.h"
#include "Utilities/Permissions.h"
#include "platform/PermissionService.h"

#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

// The dialog sits in a unique_ptr, as a QObject cannot be a widget's parent; the view becomes its
// child.
OnboardingWindowController::OnboardingWindowController(
    AppSettings& settings, PermissionService& permissions, std::function<void()> relaunch, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_relaunch(std::move(relaunch))
{
    // Titled and closable: no minimise or maximise button, and a fixed size the window manager
    // does not let the user change. A dialog, so screen readers announce it as a window of its
    // own; Escape hides it as the close button does.
    m_window = std::make_unique<QDialog>(
        nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setWindowTitle(windowTitle);
    m_window->setObjectName(QStringLiteral("onboardingWindow"));
    // Skip and Start end in finish(); Restart App calls the relaunch callback only when one was
    // given.
    m_view = new OnboardingView(permissions,
        { [this] { finish(); },
            [this] {
                if (m_relaunch)
                    m_relaunch();
            } },
        m_window.get());
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Same fixed size as the view, so the dialog has no room around it.
    m_window->setFixedSize(OnboardingView::contentWidth, OnboardingView::contentHeight);
}

OnboardingWindowController::~OnboardingWindowController() = default;

OnboardingWindowController& OnboardingWindowController::shared()
{
    // Created on the first call and never deleted.
    static auto* controller
        = new OnboardingWindowController(AppSettings::shared(), PermissionService::system(), &Permissions::relaunchApp);
    return *controller;
}

bool OnboardingWindowController::isNeeded(AppSettings& settings, PermissionService& permissions)
{
    // Needed unless onboarding was completed and capture access is still granted; for example,
    // completed but revoked access shows it again.
    return !(settings.hasCompletedOnboarding() && permissions.screenCaptureGranted());
}

bool OnboardingWindowController::showIfNeeded(AppSettings& settings, PermissionService& permissions,
    const std::function<QWidget*()>& window, const std::function<void(QWidget*)>& present)
{
    if (!isNeeded(settings, permissions))
        return false;
    // An empty window callback or a null window returns false without calling present.
    QWidget* shown = window ? window() : nullptr;
    if (!shown)
        return false;
    present(shown);
    return true;
}

void OnboardingWindowController::finish()
{
    // Reached from Skip and Start; the close button and Escape only hide the dialog, leaving
    // completion unrecorded.
    m_settings.setHasCompletedOnboarding(true);
    if (m_window)
        m_window->hide();
}
