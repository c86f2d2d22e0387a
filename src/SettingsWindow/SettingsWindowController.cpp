#include "SettingsWindow/SettingsWindowController.h"

#include "SettingsWindow/SettingsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const QString windowName = QStringLiteral("SettingsWindow");

// Qt presents a bare top-level widget as a nameless panel; screen readers need to be told
// that this one is a window so they announce its title when it comes to the front.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QWidget") && object && object->isWidgetType() && object->objectName() == windowName
        && static_cast<QWidget*>(object)->isWindow())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

SettingsWindowController::SettingsWindowController(const SettingsServices& services, QObject* parent)
    : QObject(parent)
    , m_window(std::make_unique<QWidget>(
          nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
    , m_view(new SettingsView(services))
{
    static const bool factoryInstalled = (QAccessible::installFactory(&windowAccessible), true);
    Q_UNUSED(factoryInstalled);
    m_window->setObjectName(windowName);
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
