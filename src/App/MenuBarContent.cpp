/*
 * Builds the tray menu and keeps it current by rebuilding it from scratch. The constructor
 * connects each notifying settings property, screen-list changes and the update manager's canCheck
 * change to scheduleRebuild, which queues at most one rebuild at a time. rebuild clears the menu,
 * deletes the per-screen submenu, and adds items whose closures call the hub, the settings
 * setters, the update manager or the openers. An event filter on the menu and submenu runs items
 * whose shortcut matches a pressed key.
 */
#include "App/MenuBarContent.h"

#include "App/AppState.h"
#include "App/UpdateManager.h"
#include "Capture/DisplayCoordinator.h"
#include "Settings/AppSettings.h"
#include "Settings/KeyDisplay.h"
#include "UI/WindowPlacement.h"
#include "platform/Workspace.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

#include <cmath>

MenuBarContent::MenuBarContent(AppSettings& settings, DisplayCoordinator& displays, UpdateManager& updates,
    AppState& hub, Workspace& workspace, Openers openers, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_displays(displays)
    , m_updates(updates)
    , m_hub(hub)
    , m_workspace(workspace)
    , m_openers(std::move(openers))
    , m_menu(std::make_unique<QMenu>())
{
    // Every published setting, not only the ones shown, as any change rebuilds the menu.
    const QMetaMethod rebuildSlot = metaObject()->method(metaObject()->indexOfSlot("scheduleRebuild()"));
    const QMetaObject* settingsMeta = m_settings.metaObject();
    // propertyOffset skips inherited properties, so only those AppSettings declares itself are
    // watched.
    for (int i = settingsMeta->propertyOffset(); i < settingsMeta->propertyCount(); ++i) {
        const QMetaProperty property = settingsMeta->property(i);
        // A property without a notify signal cannot trigger a rebuild.
        if (property.hasNotifySignal())
            connect(&m_settings, property.notifySignal(), this, rebuildSlot);
    }
    connect(&m_displays, &DisplayCoordinator::screensChanged, this, &MenuBarContent::scheduleRebuild);
    connect(&m_updates, &UpdateManager::canCheckChanged, this, &MenuBarContent::scheduleRebuild);
    m_menu->installEventFilter(this);
    // The first build runs at once, so the menu has content before any change.
    rebuild();
}

MenuBarContent::~MenuBarContent() = default;

void MenuBarContent::scheduleRebuild()
{
    // Deferred: a change usually comes from one of this menu's own items, which must not be
    // deleted while it is still delivering its click.
    if (m_rebuildPending)
        return;
    // The flag is cleared at the start of rebuild; any number of changes in one turn of the loop
    // queue a single rebuild.
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &MenuBarContent::rebuild, Qt::QueuedConnection);
}

MenuBarButton MenuBarContent::button(HotkeyAction action, std::function<void()> run) const
{
    QString hotkey;
    // Without a binding the hotkey stays empty and the label is the bare title.
    if (const auto binding = m_settings.hotkey(action))
        hotkey = KeyDisplay::bindingText(binding->keyCode, binding->modifiers);
    return { HotkeyActions::title(action), hotkey, std::move(run) };
}

QString MenuBarContent::screenMenuTitle(int index, const ScreenInfo& screen) const
{
    const QList<ScreenInfo> screens = m_displays.screens();
    QString title = screen.localizedName;
    // The count includes the screen itself, so more than one means a duplicate name; two screens
    // both named "Built-in" become "Built-in 1 (Main) — 1920×1080" and "Built-in 2 — 2560×1440".
    const auto sameName = std::count_if(
        screens.begin(), screens.end(), [&](const ScreenInfo& s) { return s.localizedName == screen.localizedName; });
    if (sameName > 1)
        title += QStringLiteral(" %1").arg(index + 1);
    if (index == 0)
        title += QStringLiteral(" (Main)");
    // Sizes are truncated toward zero, so a width of 1440.5 shows as 1440.
    title += QStringLiteral(" \u2014 %1\u00D7%2")
                 .arg(qint64(std::trunc(screen.frame.width())))
                 .arg(qint64(std::trunc(screen.frame.height())));
    return title;
}

void MenuBarContent::rebuild()
{
    m_rebuildPending = false;
    m_menu->clear();
    // Deleted explicitly: clear removes actions, not the submenu widget.
    delete m_screenMenu;
    m_screenMenu = nullptr;
    const auto add = [this](const MenuBarButton& b) {
        // The closure copies the function, so it does not refer to the temporary button.
        connect(m_menu->addAction(b.label()), &QAction::triggered, this, [run = b.action] { run(); });
    };

    add(button(HotkeyAction::captureScreen, [this] { m_hub.captureScreenNow(); }));
    const QList<ScreenInfo> screens = m_displays.screens();
    // With one screen the plain Capture Screen item already covers it, so no submenu is added.
    if (screens.size() >= 2) {
        QMenu* submenu = m_screenMenu = m_menu->addMenu(QStringLiteral("Capture Screen"));
        // Filtered too, so Ctrl+, and Ctrl+Q work while the submenu has the keyboard.
        submenu->installEventFilter(this);
        for (int i = 0; i < screens.size(); ++i) {
            // Copied into the closure, so the item captures this screen even if the list changes
            // before the click.
            const ScreenInfo screen = screens[i];
            connect(submenu->addAction(screenMenuTitle(i, screen)), &QAction::triggered, this,
                [this, screen] { m_hub.captureScreenNow(screen); });
        }
    }
    add(button(HotkeyAction::captureArea, [this] { m_hub.captureAreaNow(); }));
    add(button(HotkeyAction::scrollCapture, [this] { m_hub.beginScrollCapture(); }));
    add(button(HotkeyAction::videoRecord, [this] { m_hub.showRecordingPanel(); }));
    m_menu->addSeparator();

    QAction* allDisplays = m_menu->addAction(QStringLiteral("Capture All Displays"));
    allDisplays->setCheckable(true);
    allDisplays->setChecked(m_settings.captureAllDisplays());
    // triggered passes the new checked state straight to the setter.
    connect(allDisplays, &QAction::triggered, &m_settings, &AppSettings::setCaptureAllDisplays);
    QAction* launch = m_menu->addAction(QStringLiteral("Launch at Startup"));
    launch->setCheckable(true);
    launch->setChecked(m_settings.launchAtLogin());
    connect(launch, &QAction::triggered, &m_settings, &AppSettings::setLaunchAtLogin);
    m_menu->addSeparator();

    // With updates disabled the item is absent; while a check runs canCheck is false and the item
    // is greyed out.
    if (m_updates.isEnabled()) {
        QAction* check = m_menu->addAction(QStringLiteral("Check for Updates\u2026"));
        check->setEnabled(m_updates.canCheck());
        connect(check, &QAction::triggered, &m_updates, &UpdateManager::checkForUpdates);
    }
    m_menu->addSeparator();

    connect(m_menu->addAction(QStringLiteral("Permissions\u2026")), &QAction::triggered, this,
        &MenuBarContent::showPermissions);
    QAction* settings = m_menu->addAction(QStringLiteral("Settings\u2026"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, &m_hub, qOverload<>(&AppState::openSettings));
    m_menu->addSeparator();

    connect(
        m_menu->addAction(QStringLiteral("About BrimlowDesktop")), &QAction::triggered, &m_hub, &AppState::showAbout);
    QAction* quit = m_menu->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] { m_openers.terminate(); });
}

bool MenuBarContent::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QMenu*>(watched)) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        // Only the top-level actions are searched; the per-screen items have no shortcuts.
        for (QAction* action : m_menu->actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                // Closed first: the command may open a window that must come out in front.
                static_cast<QMenu*>(watched)->close();
                m_menu->close();
                action->trigger();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuBarContent::showPermissions()
{
    QWidget* window = m_openers.permissionsWindow();
    // The opener may return no window; then nothing is shown.
    if (!window)
        return;
    WindowPlacement::present(window, m_workspace);
}
