/*
 * Creates the four settings tabs from one set of services and places them, each with an icon, in a
 * tab widget that fills the view inside a 16-pixel margin. Permissions and Video receive only the
 * one service they use; General and Shortcuts get the whole set. The tab widgets are reparented
 * into the tab widget when added.
 */
#include "SettingsWindow/SettingsView.h"

#include "SettingsWindow/GeneralSettingsTab.h"
#include "SettingsWindow/HotkeysSettingsTab.h"
#include "SettingsWindow/PermissionsSettingsTab.h"
#include "SettingsWindow/RecordingSettingsTab.h"
#include "SettingsWindow/SettingsIcons.h"

#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
    , m_general(new GeneralSettingsTab(services))
    , m_shortcuts(new HotkeysSettingsTab(services))
    , m_permissions(new PermissionsSettingsTab(services.permissions))
    , m_video(new RecordingSettingsTab(services.settings))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_tabs);
    // The minimum applies to the tab widget alone; with the margins the view needs at least 592 by
    // 452.
    m_tabs->setMinimumSize(560, 420);
    m_tabs->addTab(m_general, SettingsIcons::icon(QStringLiteral("gearshape")), QStringLiteral("General"));
    m_tabs->addTab(m_shortcuts, SettingsIcons::icon(QStringLiteral("keyboard")), QStringLiteral("Shortcuts"));
    m_tabs->addTab(m_permissions, SettingsIcons::icon(QStringLiteral("lock.shield")), QStringLiteral("Permissions"));
    m_tabs->addTab(m_video, SettingsIcons::icon(QStringLiteral("video")), QStringLiteral("Video"));
    // Each newly made view starts on General; the selection is not read from the settings.
    m_tabs->setCurrentIndex(0);
}
