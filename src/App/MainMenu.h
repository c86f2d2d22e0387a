#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class QAction;
class QMenu;
class QWidget;

// The application's main menu: the application, File and Edit menus. Linux desktops have
// no global menu bar, so the menus become the menu bar of every main window of ours (the
// editor windows) and their key equivalents work in every window of ours. Items without
// an explicit target go through the responder chain and are disabled while nothing in it
// answers them.
class MainMenu : public QObject {
    Q_OBJECT
public:
    // Where an item's action goes: the command hub, the responder chain, or the application.
    enum class Target { hub, responder, application };

    // `terminate` ends the application (the Quit item).
    MainMenu(AppState& hub, std::function<void()> terminate, QObject* parent = nullptr);
    ~MainMenu() override;

    // Builds the menus for `hub` and installs them for the application's life; `terminate`
    // quits the application. Called once, at start-up.
    static void install(AppState& hub);

    // Application, File, Edit.
    QList<QMenu*> menus() const;
    // Gives a window the key equivalents and, when it is a main window without a menu bar,
    // the menus as its menu bar. Windows of ours get this when first shown.
    void attach(QWidget* window);
    // Enables each responder item when something in the chain (or the application) answers it.
    void validate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QAction* action;
        Target target;
        const char* method;
    };

    template <size_t N> std::unique_ptr<QMenu> build(const QString& title, const struct MenuRow (&rows)[N]);
    bool applicationAnswers(const char* method) const;
    void perform(const Item& item);

    AppState& m_hub;
    std::function<void()> m_terminate;
    std::unique_ptr<QMenu> m_applicationMenu;
    std::unique_ptr<QMenu> m_fileMenu;
    std::unique_ptr<QMenu> m_editMenu;
    std::vector<Item> m_items;
};
