/*
 * Lists three permissions, a caption about stale status, and a Check Again button. checkAgain asks
 * the permission service about each one and passes the answer to its row. It runs once at
 * construction and again on each click of the button; nothing else updates the rows, so the status
 * is only as fresh as the last check.
 */
#include "SettingsWindow/PermissionsSettingsTab.h"

#include "SettingsWindow/PermissionRow.h"
#include "SettingsWindow/SettingsForm.h"
#include "platform/DesktopTerms.h"
#include "platform/PermissionService.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PermissionsSettingsTab::PermissionsSettingsTab(PermissionService& permissions, QWidget* parent)
    : QWidget(parent)
    , m_permissions(permissions)
    , m_screenRecording(new PermissionRow(QStringLiteral("Screen Recording"),
          QStringLiteral("Required for every kind of screenshot and screen recording \u2014 the app asks for it the "
                         "first time you capture")))
    , m_microphone(new PermissionRow(
          QStringLiteral("Microphone"), QStringLiteral("Used only when you turn on microphone audio for a recording")))
    , m_accessibility(new PermissionRow(QStringLiteral("Accessibility"),
          QStringLiteral(
              "Used only by Scrolling Capture, to send scroll commands to the target app \u2014 nothing else")))
    , m_checkAgain(new QPushButton(QStringLiteral("Check Again")))
{
    QVBoxLayout* page = SettingsForm::page(this);
    QFormLayout* rows = SettingsForm::section(page, QString());
    rows->addRow(m_screenRecording);
    rows->addRow(m_microphone);
    rows->addRow(m_accessibility);
    rows->addRow(SettingsForm::caption(DesktopTerms::text(
        u"If you just granted a permission in System Settings and the status has not changed, click Check Again "
        u"\u2014 and restart the app if capturing still fails, which is a macOS limitation of the Screen Recording "
        u"permission.")));

    QFormLayout* actions = SettingsForm::section(page, QString());
    // The button's accessible name is its visible label.
    m_checkAgain->setAccessibleName(m_checkAgain->text());
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_checkAgain);
    buttonRow->addStretch(1);
    actions->addRow(buttonRow);
    connect(m_checkAgain, &QPushButton::clicked, this, &PermissionsSettingsTab::checkAgain);
    page->addStretch(1);

    // Without this first check every row would keep its default "Not granted" until the button is
    // clicked.
    checkAgain();
}

void PermissionsSettingsTab::checkAgain()
{
    m_screenRecording->setGranted(m_permissions.screenCaptureGranted());
    // Only the authorized status counts as granted; any other microphone status shows as not
    // granted.
    m_microphone->setGranted(m_permissions.microphoneStatus() == MicrophoneSource::AuthorizationStatus::authorized);
    m_accessibility->setGranted(m_permissions.accessibilityTrusted(false));
}
