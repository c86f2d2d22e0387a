#pragma once

#include "Onboarding/OnboardingPermissionKind.h"

#include <QList>
#include <QWidget>

#include <functional>

class OnboardingModel;
class OnboardingPermissionCard;
class PermissionService;
class QLabel;
class QPushButton;

// The walkthrough's content: a header, one card per permission in a scroll area, and a footer
// with "Skip for now" and "Start" (or "Restart App" while capture access waits for a fresh
// process). Creates its model and keeps it for its own life; polls the permissions every second
// while it is on screen.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // "Skip for now" and "Start".
        std::function<void()> finish;
        // "Restart App".
        std::function<void()> restart;
    };

    static constexpr int contentWidth = 620;
    static constexpr int contentHeight = 560;

    OnboardingView(PermissionService& permissions, Actions actions, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingModel& model() const { return *m_model; }
    const QList<OnboardingPermissionCard*>& cards() const { return m_cards; }
    OnboardingPermissionCard* card(OnboardingPermissionKind kind) const;
    QPushButton* skipButton() const { return m_skip; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* restartButton() const { return m_restart; }
    QWidget* restartHint() const { return m_hint; }
    // The footer button Return presses: "Restart App" while shown, else "Start".
    QPushButton* defaultButton() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCards();
    QWidget* makeFooter();
    void pressDefaultButton();
    void updateFromModel();

    Actions m_actions;
    OnboardingModel* m_model = nullptr;
    QList<OnboardingPermissionCard*> m_cards;
    QWidget* m_hint = nullptr;
    QPushButton* m_skip = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_restart = nullptr;
};
