#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppSettings;
class OnboardingView;
class PermissionService;
class QWidget;

// Owns the permission walkthrough's window: fixed size, titled and closable only, created once
// and kept when closed (closing only hides it). "Skip for now" and "Start" mark onboarding as
// completed and hide the window; "Restart App" relaunches the application.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Welcome to BrimlowDesktop");

    // Builds the window, not shown and not centred.
    OnboardingWindowController(AppSettings& settings, PermissionService& permissions, std::function<void()> relaunch,
        QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Created on first use with the real settings, permissions and relaunch.
    static OnboardingWindowController& shared();

    QWidget* window() const { return m_window.get(); }
    OnboardingView* view() const { return m_view; }

    // The walkthrough is due when onboarding was never completed or capture access is missing
    // (the two optional permissions are not looked at).
    static bool isNeeded(AppSettings& settings, PermissionService& permissions);
    // When it is due, takes the window from `window` (nothing is created otherwise) and hands it
    // to `present`, which brings it to the front; returns whether it did.
    static bool showIfNeeded(AppSettings& settings, PermissionService& permissions,
        const std::function<QWidget*()>& window, const std::function<void(QWidget*)>& present);

private:
    void finish();

    AppSettings& m_settings;
    std::function<void()> m_relaunch;
    std::unique_ptr<QDialog> m_window;
    OnboardingView* m_view = nullptr;
};
