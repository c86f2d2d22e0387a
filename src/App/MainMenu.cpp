/*
 * Builds the application, File and Edit menus from static row tables and routes each item to the
 * command hub, the responder chain or application-level handling. The constructor builds the
 * menus, then filters the application's events so each window of ours, when shown, gets the
 * shortcut actions. A main window without a menu widget also gets the menus as its menu bar.
 * validate recomputes enabled states on focus changes and before a menu opens, and perform
 * dispatches a triggered item by its target. install keeps one instance in a function-local
 * static, parented to the application object.
 */
#include "App/MainMenu.h"

#include "App/AppState.h"
#include "App/ScreenCaptureApp.h"
#include "UI/ResponderChain.h"
#include "platform/BundleInfo.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

// One item of a menu; a row without a method is a separator. "%1" in a title is the
// application's name. command is Ctrl, option is Alt.
struct MenuRow {
    // May contain "%1", which build replaces with the application's name.
    const char* title;
    // For hub rows this is a slot name invoked on the hub, for responder rows a message sent
    // through ResponderChain, and for application rows a string perform compares against; null
    // marks a separator.
    const char* method;
    QKeyCombination key;
    MainMenu::Target target;
};

namespace {

using T = MainMenu::Target;
// An empty combination: build sets no shortcut for it, and attach then leaves that action out of a
// window's actions.
constexpr QKeyCombination none {};
// Its target is never read, since build returns early on a null method.
constexpr MenuRow separator { nullptr, nullptr, none, T::responder };

const MenuRow applicationRows[] = {
    { "About %1", "showAbout", none, T::hub },
    { "Email the Developer\u2026", "emailDeveloper", none, T::hub },
    separator,
    { "Settings\u2026", "openSettings", Qt::CTRL | Qt::Key_Comma, T::hub },
    separator,
    { "Hide %1", "hide", Qt::CTRL | Qt::Key_H, T::application },
    { "Hide Others", "hideOtherApplications", Qt::CTRL | Qt::ALT | Qt::Key_H, T::application },
    { "Show All", "unhideAllApplications", none, T::application },
    separator,
    { "Quit %1", "terminate", Qt::CTRL | Qt::Key_Q, T::application },
};

const MenuRow fileRows[] = {
    { "Save Image\u2026", "performSave", Qt::CTRL | Qt::Key_S, T::responder },
    separator,
    { "Close Window", "performClose", Qt::CTRL | Qt::Key_W, T::responder },
};

const MenuRow editRows[] = {
    { "Undo", "performUndo", Qt::CTRL | Qt::Key_Z, T::responder },
    { "Redo", "performRedo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z, T::responder },
    separator,
    { "Cut", "cut", Qt::CTRL | Qt::Key_X, T::responder },
    { "Copy", "copy", Qt::CTRL | Qt::Key_C, T::responder },
    { "Paste", "paste", Qt::CTRL | Qt::Key_V, T::responder },
    { "Select All", "selectAll", Qt::CTRL | Qt::Key_A, T::responder },
    separator,
    { "Delete Selection", "deleteSelection", Qt::CTRL | Qt::Key_Backspace, T::responder },
};

// Falls back to the fixed name when the bundle has no display name.
QString applicationName()
{
    return BundleInfo::main().string(BundleInfo::displayNameKey).value_or(QStringLiteral("BrimlowDesktop"));
}

// The windows the application menu's hide and show items act on.
QList<QWidget*> ourWindows()
{
    // Only normal windows, dialogs and tool windows count; popups and tooltips are left out.
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool)
            windows << w;
    }
    return windows;
}

MainMenu*& installedMenu()
{
    // Shared by install and the destructor; the destructor clears it, so a later install can build
    // a new menu.
    static MainMenu* menu = nullptr;
    return menu;
}

} // namespace

MainMenu::MainMenu(AppState& hub, std::function<void()> terminate, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_terminate(std::move(terminate))
{
    m_applicationMenu = build(applicationName(), applicationRows);
    m_fileMenu = build(QStringLiteral("File"), fileRows);
    m_editMenu = build(QStringLiteral("Edit"), editRows);

    // The cast is null when the core application is not a QApplication; then there is no event
    // filter, no focus tracking and no attached window, only the initial validate.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app) {
        app->installEventFilter(this);
        connect(app, &QApplication::focusChanged, this, &MainMenu::validate);
        connect(app, &QGuiApplication::focusWindowChanged, this, &MainMenu::validate);
        // Windows already visible never send a Show event to the filter, so they are attached
        // here.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                attach(window);
        }
    }
    // Sets the initial enabled states before any focus change arrives.
    validate();
}

MainMenu::~MainMenu()
{
    // During shutdown the application object may already be gone.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (installedMenu() == this)
        installedMenu() = nullptr;
}

void MainMenu::install(AppState& hub)
{
    // A second call does nothing; the instance is parented to the application and deleted with it.
    if (installedMenu())
        return;
    installedMenu() = new MainMenu(
        hub, [] { ScreenCaptureApp::quit(); }, QCoreApplication::instance());
}

template <size_t N> std::unique_ptr<QMenu> MainMenu::build(const QString& title, const MenuRow (&rows)[N])
{
    // Has no parent; the unique_ptr members own it.
    auto menu = std::make_unique<QMenu>(title);
    for (const MenuRow& row : rows) {
        if (!row.method) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromUtf8(row.title);
        if (text.contains(QLatin1String("%1")))
            text = text.arg(applicationName());
        QAction* action = menu->addAction(text);
        if (row.key != none)
            action->setShortcut(QKeySequence(row.key));
        m_items.push_back({ action, row.target, row.method });
        // A copy, not a reference: later push_backs may reallocate m_items, and a reference
        // captured by the lambda would then dangle.
        const Item item = m_items.back();
        connect(action, &QAction::triggered, this, [this, item] { perform(item); });
    }
    connect(menu.get(), &QMenu::aboutToShow, this, &MainMenu::validate);
    return menu;
}

QList<QMenu*> MainMenu::menus() const
{
    return { m_applicationMenu.get(), m_fileMenu.get(), m_editMenu.get() };
}

void MainMenu::attach(QWidget* window)
{
    QList<QAction*> actions;
    for (const Item& item : m_items) {
        // Only items with a shortcut are added, so their keys fire while this window has focus.
        if (!item.action->shortcut().isEmpty())
            actions << item.action;
    }
    window->addActions(actions); // adding an action twice is a no-op
    // menuBar() creates a bar on demand; a window that already has a menu widget keeps it.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && !main->menuWidget()) {
        QMenuBar* bar = main->menuBar();
        for (QMenu* menu : menus())
            bar->addMenu(menu);
    }
}

bool MainMenu::applicationAnswers(const char* method) const
{
    const QByteArray name(method);
    // The desktop offers no way to hide other applications' windows.
    if (name == "hideOtherApplications")
        return false;
    // Closing needs an active window to act on.
    if (name == "performClose")
        return QApplication::activeWindow() != nullptr;
    return true;
}

void MainMenu::validate()
{
    for (const Item& item : m_items) {
        switch (item.target) {
        case Target::hub:
            // Hub items are always enabled.
            item.action->setEnabled(true);
            break;
        case Target::responder:
            // Close stays enabled without any responder as long as a window is active, because
            // perform then closes that window itself; Copy with nothing answering it is disabled.
            item.action->setEnabled(ResponderChain::target(item.method)
                || (QByteArray(item.method) == "performClose" && applicationAnswers(item.method)));
            break;
        case Target::application:
            item.action->setEnabled(applicationAnswers(item.method));
            break;
        }
    }
}

void MainMenu::perform(const Item& item)
{
    const QByteArray method(item.method);
    switch (item.target) {
    case Target::hub:
        // Invoked by name; the result is ignored.
        QMetaObject::invokeMethod(&m_hub, item.method);
        return;
    case Target::responder:
        // A true result means something in the chain handled the message.
        if (ResponderChain::send(item.method))
            return;
        // The key window closes when nothing in it handles closing itself.
        if (method == "performClose") {
            if (QWidget* window = QApplication::activeWindow())
                window->close();
        }
        return;
    case Target::application:
        if (method == "terminate") {
            // install supplies ScreenCaptureApp::quit here.
            m_terminate();
        } else if (method == "hide") {
            // Hide minimizes our windows rather than hiding them, and Show All restores minimized
            // ones; Hide Others has no branch and validate keeps it disabled.
            for (QWidget* w : ourWindows()) {
                if (w->isVisible())
                    w->showMinimized();
            }
        } else if (method == "unhideAllApplications") {
            for (QWidget* w : ourWindows()) {
                if (w->isMinimized())
                    w->showNormal();
            }
        }
        return;
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so Show events of every widget pass here.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        // Alerts and panels of the platform keep their own keys; so do menus and popups. Our
        // own windows built on a plain QDialog (the walkthrough, About) take them like any other.
        const bool platformDialog
            = qobject_cast<QDialog*>(widget) && widget->metaObject() != &QDialog::staticMetaObject;
        // isWindow excludes child widgets that are shown inside a window.
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Tool || type == Qt::Dialog) && !platformDialog)
            attach(widget);
    }
    // The event is never consumed.
    return QObject::eventFilter(watched, event);
}
