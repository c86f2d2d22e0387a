/*
 * Checks the application menus that MainMenu builds over an AppState hub: the three menus with
 * their titles and shortcuts, which editor items turn on for what the focused widget answers, that
 * key equivalents reach the focused widget or editor window, and that hub items work with no
 * window open. The fixture wires the hub to scripted capture, alerts, workspace and clipboard, and
 * to settings and about windows that a test may assign later. Helpers find items by exact text and
 * give focus through the event loop before the menu is read.
 */
#include "App/MainMenu.h"
#include "App/AppState.h"
#include "App/WindowOpeners.h"
#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorViewModel.h"
#include "Editor/EditorWindowController.h"
#include "Editor/ToolbarButton.h"
#include "Settings/AppSettings.h"
#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "platform/fake/FakeAlertPresenter.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/FakeWorkspace.h"

#include "FakeStillCaptureSource.h"
#include "support/FakeEditorEnvironment.h"
#include "support/TemporarySettings.h"
#include "support/WaitFor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Stands in for the editor canvas: answers the editor's commands.
class AnsweringCanvas : public QWidget {
    Q_OBJECT
public:
    // Names of the slots called, in call order, compared as a whole against the expected command
    // sequence.
    QStringList received;
public Q_SLOTS:
    // With only these five commands, a focused canvas turns on exactly Save Image, Undo, Redo,
    // Copy and Delete Selection, while Cut, Paste and Select All stay off.
    void performSave() { received << "performSave"; }
    void performUndo() { received << "performUndo"; }
    void performRedo() { received << "performRedo"; }
    void copy() { received << "copy"; }
    void deleteSelection() { received << "deleteSelection"; }
};

struct Row {
    QString title;
    QString shortcut;
};

// Lists a menu's actions top to bottom, separators as "---" and each shortcut in portable text
// such as "Ctrl+S", empty when the action has none.
std::vector<Row> rows(QMenu* menu)
{
    std::vector<Row> result;
    for (QAction* action : menu->actions())
        result.push_back({ action->isSeparator() ? QString("---") : action->text(),
            action->shortcut().toString(QKeySequence::PortableText) });
    return result;
}

class MainMenuTest : public ::testing::Test, public TemporarySettings {
protected:
    // The hub's openers are, in order, the settings window, the about window, a null third window
    // and an empty action; the first two read the pointer fields at call time, so a test can set
    // them after construction. The menu's callback only counts quit requests in terminations.
    MainMenuTest()
        : hub(capture, settings, alerts, workspace, clipboard, [] {},
            { [this] { return settingsWindow; }, [this] { return about; }, [] { return nullptr; }, [] {} })
        , menu(hub, [this] { ++terminations; })
    {
    }

    // Searches every menu for an exact text match, so titles with an ellipsis must use the Unicode
    // character. A miss records a non-fatal failure and returns null, and the test goes on.
    QAction* item(const QString& title) const
    {
        for (QMenu* m : menu.menus()) {
            for (QAction* action : m->actions()) {
                if (action->text() == title)
                    return action;
            }
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
    // Returns the enabled ones among the eight editor items in this fixed order, so expected lists
    // must keep the same order.
    QStringList enabledEditorItems() const
    {
        QStringList enabled;
        for (const char* title :
            { "Save Image\u2026", "Undo", "Redo", "Cut", "Copy", "Paste", "Select All", "Delete Selection" }) {
            if (item(QString::fromUtf8(title))->isEnabled())
                enabled << QString::fromUtf8(title);
        }
        return enabled;
    }
    // Shows and activates the window, focuses the widget, then runs pending events so the focus
    // change is delivered before the test reads the menu.
    static void focus(QWidget* window, QWidget* widget)
    {
        window->show();
        QApplication::setActiveWindow(window);
        widget->setFocus();
        QCoreApplication::processEvents();
    }

    FakeStillCaptureSource capture;
    FakeAlertPresenter alerts;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    QWidget* about = nullptr;
    QWidget* settingsWindow = nullptr;
    // Declared after every service it is given and before menu, because members are built in
    // declaration order and menu is built from hub.
    AppState hub;
    int terminations = 0;
    MainMenu menu;
};

} // namespace

TEST_F(MainMenuTest, TheThreeMenusHoldTheirItemsInOrderWithTheirKeys)
{
    ASSERT_EQ(menu.menus().size(), 3);
    EXPECT_EQ(menu.menus()[0]->title(), "BrimlowDesktop");
    EXPECT_EQ(menu.menus()[1]->title(), "File");
    EXPECT_EQ(menu.menus()[2]->title(), "Edit");
    // Joins each row as its title, with " [shortcut]" appended only when there is one.
    const auto text = [](const std::vector<Row>& rows) {
        QStringList lines;
        for (const Row& r : rows)
            lines << (r.shortcut.isEmpty() ? r.title : r.title + " [" + r.shortcut + "]");
        return lines;
    };
    EXPECT_EQ(text(rows(menu.menus()[0])),
        (QStringList { "About BrimlowDesktop", QString::fromUtf8("Email the Developer\u2026"), "---",
            QString::fromUtf8("Settings\u2026 [Ctrl+,]"), "---", "Hide BrimlowDesktop [Ctrl+H]",
            "Hide Others [Ctrl+Alt+H]", "Show All", "---", "Quit BrimlowDesktop [Ctrl+Q]" }));
    EXPECT_EQ(text(rows(menu.menus()[1])),
        (QStringList { QString::fromUtf8("Save Image\u2026 [Ctrl+S]"), "---", "Close Window [Ctrl+W]" }));
    EXPECT_EQ(text(rows(menu.menus()[2])),
        (QStringList { "Undo [Ctrl+Z]", "Redo [Ctrl+Shift+Z]", "---", "Cut [Ctrl+X]", "Copy [Ctrl+C]", "Paste [Ctrl+V]",
            "Select All [Ctrl+A]", "---", "Delete Selection [Ctrl+Backspace]" }));
}

TEST_F(MainMenuTest, EditorItemsFollowWhatTheFocusedWidgetAnswers)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* canvas = new AnsweringCanvas;
    // A plain QWidget takes no keyboard focus by default, so setFocus on the canvas would do
    // nothing without a focus policy.
    canvas->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit;
    layout->addWidget(canvas);
    layout->addWidget(field);

    focus(&window, canvas);
    EXPECT_EQ(enabledEditorItems(),
        (QStringList { QString::fromUtf8("Save Image\u2026"), "Undo", "Redo", "Copy", "Delete Selection" }));
    // A line edit answers the text commands instead, so the canvas set turns off and Cut, Copy,
    // Paste and Select All turn on.
    focus(&window, field);
    EXPECT_EQ(enabledEditorItems(), (QStringList { "Cut", "Copy", "Paste", "Select All" }));

    QWidget plain;
    // A plain widget answers none of the editor commands, yet Close Window stays on because the
    // active window itself can be closed.
    focus(&plain, &plain);
    EXPECT_TRUE(enabledEditorItems().isEmpty());
    EXPECT_TRUE(item("Close Window")->isEnabled()) << "the key window itself answers closing";
}

TEST_F(MainMenuTest, KeyEquivalentsReachTheFocusedCanvasInAnyWindowOfOurs)
{
    QWidget window;
    auto* canvas = new AnsweringCanvas;
    canvas->setFocusPolicy(Qt::StrongFocus);
    (new QVBoxLayout(&window))->addWidget(canvas);
    focus(&window, canvas);
    // Each key comes back to the matching slot through the menu's shortcuts; Ctrl+Shift+Z reaches
    // redo, not undo.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(canvas, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(canvas->received, (QStringList { "performSave", "performUndo", "performRedo", "deleteSelection" }));
}

TEST_F(MainMenuTest, MainWindowsGetTheMenusAsTheirMenuBar)
{
    // The window is shown after the menu exists and gets the three menus on its bar without the
    // test adding them.
    QMainWindow window;
    window.show();
    QCoreApplication::processEvents();
    ASSERT_NE(window.menuWidget(), nullptr);
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList { "BrimlowDesktop", "File", "Edit" }));
}

TEST_F(MainMenuTest, HubItemsWorkWithoutAnyWindowAndQuitEndsAtOnce)
{
    QWidget aboutWindow;
    about = &aboutWindow;
    // Each item only needs the hub: About shows the window the opener returns, Email the Developer
    // opens a mailto address through the workspace, and Quit calls the termination callback once.
    // Hide Others is disabled in this setup.
    item("About BrimlowDesktop")->trigger();
    EXPECT_TRUE(aboutWindow.isVisible());
    item(QString::fromUtf8("Email the Developer\u2026"))->trigger();
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].scheme(), "mailto");
    item("Quit BrimlowDesktop")->trigger();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(item("Hide Others")->isEnabled());
}

TEST_F(MainMenuTest, CloseWindowClosesTheKeyWindow)
{
    QWidget window;
    // Focusing the window on itself makes it the active window, which Close Window then closes.
    focus(&window, &window);
    item("Close Window")->trigger();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainMenuTest, EditorKeysAndItemsWorkAfterAToolbarClickAndWhicheverChildHasTheFocus)
{
    FakeEditorEnvironment environment;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    EditorWindowController editor(
        image, "Selected area", std::nullopt, environment.services(), QRectF(0, 0, 1280, 770));
    EditorViewModel& model = editor.viewModel();
    QMainWindow* window = editor.window();
    AnnotationCanvasView* canvas = editor.contentView()->canvas();
    EditorToolbar* toolbar = editor.contentView()->toolbar();
    window->show();
    QApplication::setActiveWindow(window);
    // The editor gives its canvas the focus once shown; waitFor polls so the check does not depend
    // on a single event turn.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas; }));
    Annotation box(AnnotationKind::rectangle);
    box.rect = QRectF(10, 10, 50, 50);
    // One annotation gives undo something to remove and redo something to restore.
    model.add(box);
    const QStringList editorItems { QString::fromUtf8("Save Image\u2026"), "Undo", "Redo", "Copy", "Delete Selection" };

    // A click on a tool button leaves the keys with the canvas.
    QTest::mouseClick(toolbar->toolButton(AnnotationTool::rectangle), Qt::LeftButton);
    EXPECT_EQ(model.tool(), AnnotationTool::rectangle);
    EXPECT_EQ(QApplication::focusWidget(), canvas);
    EXPECT_EQ(enabledEditorItems(), editorItems);
    // Keys go to the window handle rather than to a widget, so the window's own shortcut routing
    // decides where they land.
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(model.annotations().isEmpty()) << "Ctrl+Z undoes";

    // With the focus on any other child of the window the commands still reach the editor.
    for (QWidget* child : { static_cast<QWidget*>(toolbar), static_cast<QWidget*>(toolbar->findChild<QSlider*>()) }) {
        child->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), child);
        EXPECT_EQ(enabledEditorItems(), editorItems);
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model.annotations().size(), 1) << "Ctrl+Shift+Z redoes";
    // The save panel's next answer is this path, so Ctrl+S writes the file there without a dialog.
    environment.savePanel.answers.push_back(environment.dir.path() + "/edited.png");
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(environment.dir.path() + "/edited.png")) << "Ctrl+S saves";
    window->close();
}

#include "MainMenuTest.moc"

TEST_F(MainMenuTest, SettingsAndQuitKeysWorkInTheWalkthroughAndAboutWindows)
{
    QWidget settingsPane;
    settingsWindow = &settingsPane;
    // Both windows come from WindowOpeners rather than the fixture, so the menu keys must reach
    // windows the menu did not build.
    for (QWidget* window : { WindowOpeners::onboardingWindow(), WindowOpeners::aboutWindow() }) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        focus(window, window);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_TRUE(settingsPane.isVisible());
        settingsPane.hide();
        // Taken before the quit key so the check counts only this pass of the loop.
        const int before = terminations;
        // The settings window asked to be activated; let that pass before coming back.
        QCoreApplication::processEvents();
        focus(window, window);
        ASSERT_EQ(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(terminations, before + 1);
        window->hide();
    }
}
