#include "Settings/SettingsWindowController.h"

#include "Settings/SettingsView.h"

#include <QMainWindow>

SettingsWindowController::SettingsWindowController(const SettingsServices& services, QObject* parent)
    : QObject(parent)
    , m_view(new SettingsView(services))
{
    // A main window, not a bare widget: screen readers are told it is a window ("frame")
    // and announce its title when it comes to the front.
    auto window = std::make_unique<QMainWindow>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setCentralWidget(m_view);
    m_window = std::move(window);
    m_window->setObjectName(QStringLiteral("SettingsWindow"));
    m_window->setWindowTitle(QStringLiteral("Settings"));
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
