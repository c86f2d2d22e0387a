/*
 * Builds the settings window: a fixed-size top-level widget, owned by the controller, whose only
 * content is a SettingsView filling it edge to edge. shared() makes one controller on first use
 * with the system services and never deletes it.
 */
#include "Settings/SettingsWindowController.h"

#include "Settings/SettingsView.h"

#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(const SettingsServices& services, QObject* parent)
    : QObject(parent)
    , m_window(std::make_unique<QWidget>(
          nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
    , m_view(new SettingsView(services))
{
    m_window->setObjectName(QStringLiteral("SettingsWindow"));
    m_window->setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A plain top-level widget is hidden, not destroyed, by its close box.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setFixedSize(600, 520);
}

SettingsWindowController::~SettingsWindowController() = default;

SettingsWindowController& SettingsWindowController::shared()
{
    static SettingsWindowController* controller = new SettingsWindowController(SettingsServices::system());
    return *controller;
}
