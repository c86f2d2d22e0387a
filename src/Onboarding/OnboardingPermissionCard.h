#pragma once

#include "Onboarding/OnboardingItem.h"

#include <QWidget>

#include <functional>

class CapsuleLabel;
class QLabel;
class QPushButton;

// One permission of the walkthrough: its icon (a green check once granted), title, badge, what
// it is used for, and either "Granted" or the button that asks for it.
class OnboardingPermissionCard : public QWidget {
    Q_OBJECT
public:
    OnboardingPermissionCard(const OnboardingItem& item, std::function<void()> action, QWidget* parent = nullptr);

    const OnboardingItem& item() const { return m_item; }
    // Shows another state of the same card.
    void setItem(const OnboardingItem& item);

    QPushButton* actionButton() const { return m_button; }
    QLabel* grantedLabel() const { return m_granted; }
    QLabel* iconLabel() const { return m_icon; }
    CapsuleLabel* badge() const { return m_badge; }

    static constexpr int cornerRadius = 10;
    static constexpr int iconColumnWidth = 28;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyItem();

    OnboardingItem m_item;
    std::function<void()> m_action;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    CapsuleLabel* m_badge = nullptr;
    QLabel* m_why = nullptr;
    QLabel* m_granted = nullptr;
    QPushButton* m_button = nullptr;
};
