/*
 * Tests the editor window controller built over a 400 × 300 image, with a visible screen frame
 * 1440 × 875 in size, starting at y 25. The tests cover how the window is sized, placed, titled
 * and limited; when closing asks to save and what each answer does; and that closing is refused
 * while an image is being written. Others cover pinning, the content layout, accessible names, and
 * commands given during a write. The fixture's scripted alerts and save panel supply the answers.
 * autoSavedFile writes the image to disk as the automatic save's file, edit adds one rectangle,
 * and ClosingSpy records the ids announced on windowWillClose.
 */
#include "EditorUIFixture.h"

#include "Editor/EditWhileWriting.h"
#include "Editor/EditorContentView.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorWindowController.h"
#include "Editor/StatusHintView.h"
#include "Editor/ToolbarButton.h"
#include "UI/ResponderChain.h"
#include "platform/DesktopGeometry.h"
#include "platform/SavePanel.h"
#include "support/AccessibleControls.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>

namespace {

class EditorWindowTest : public EditorFixture {
protected:
    EditorWindowTest() { image.fill(QColor(90, 160, 220)); }

    std::unique_ptr<EditorWindowController> open(std::optional<QUrl> autoSaved = std::nullopt)
    {
        // The second argument is the capture's name, shown in the title. The URL is the automatic
        // save's file, if there is one, and the last rectangle is the visible screen frame that
        // sizes and places the window.
        return std::make_unique<EditorWindowController>(
            image, QStringLiteral("Selected area"), autoSaved, services(), QRectF(0, 25, 1440, 875));
    }
    // A file the automatic save wrote for this capture.
    QUrl autoSavedFile()
    {
        // Each call rewrites auto.png with the current image, so every case starts from a file
        // that matches the capture.
        const QString file = path("auto.png");
        image.save(file);
        return QUrl::fromLocalFile(file);
    }
    static void edit(EditorWindowController& editor)
    {
        Annotation box(AnnotationKind::rectangle);
        box.rect = QRectF(10, 10, 50, 50);
        // An edit through the view model makes the document unsaved, so closing then prompts.
        editor.viewModel().add(box);
    }

    QImage image { 400, 300, QImage::Format_RGB32 };
};

// The ids an editor announced as closing.
struct ClosingSpy {
    QList<QUuid> ids;
    explicit ClosingSpy(EditorWindowController& editor)
    {
        // Appends each announced id in order, so a test can tell whether, and how often, the
        // window said it was closing.
        QObject::connect(&editor, &EditorWindowController::windowWillClose, [this](QUuid id) { ids << id; });
    }
};

} // namespace

TEST_F(EditorWindowTest, SizesTheWindowToTheImageAndTheScreen)
{
    const QRectF visible(0, 25, 1440, 875);
    // 2880 × 1800: s = min(0.36, 0.35); 200 × 100: s = 1.5, then the smallest window.
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(2880, 1800), visible), QRectF(196, 97.5, 1048, 730));
    // Results are centred in the visible frame: the first is (1440 − 1048) / 2 = 196 across and 25
    // + (875 − 730) / 2 = 97.5 down. The small image gets 860 × 340, at 290 and 25 + (875 − 340) /
    // 2 = 292.5. In an 800 × 600 frame only the width is cut to 800, while the height stays 340,
    // at (600 − 340) / 2 = 130.
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(200, 100), visible), QRectF(290, 292.5, 860, 340));
    // Wider than the visible frame: its width, within it.
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(200, 100), QRectF(0, 0, 800, 600)), QRectF(0, 130, 800, 340));
    // An empty image is treated as 1 × 1 pixel for the scale.
    EXPECT_EQ(EditorWindowController::contentRect(QSizeF(0, 0), visible).size(), QSizeF(860, 340));
}

TEST_F(EditorWindowTest, WindowHasItsTitleMinimumSizeAndPlace)
{
    const auto editor = open();
    QMainWindow* window = editor->window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Image Editor \u2014 Selected area"));
    EXPECT_EQ(window->minimumSize(), QSize(520, 340));
    // The window's geometry is the content rect turned into screen coordinates, the mirrored y
    // direction that the next test checks.
    const QRectF placed = DesktopGeometry::toScreenCoordinates(
        EditorWindowController::contentRect(QSizeF(image.size()), QRectF(0, 25, 1440, 875)));
    EXPECT_EQ(window->geometry(), placed.toRect());
    EXPECT_FALSE(window->isVisible()); // the owner shows it
    // Closing does not delete the window, so the controller and its window can still be queried
    // after close returns.
    EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(editor->id(), editor->viewModel().id());
    // Resizing below the minimum is clamped to 520 × 340.
    window->resize(100, 100);
    EXPECT_EQ(window->size(), QSize(520, 340));
}

TEST_F(EditorWindowTest, GlobalPointsAndScreenCoordinatesMirrorAtThePrimaryScreensBottom)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QRectF global(10, 20, 100, 50);
    const QRectF screen = DesktopGeometry::toScreenCoordinates(global);
    // y is mirrored about the primary screen's bottom: top 20 and height 50 give primary.y +
    // primary.height − 70, and toGlobal maps the result back.
    EXPECT_EQ(screen, QRectF(primary.x() + 10, primary.y() + primary.height() - 70, 100, 50));
    EXPECT_EQ(DesktopGeometry::toGlobal(screen), global);
}

TEST_F(EditorWindowTest, UneditedWindowAsksOnlyWhenItHoldsTheOnlyCopyOfTheCapture)
{
    // The values match the prompt's button order, Save, Don't Save, Cancel, which is how the
    // answers index them.
    enum { save, dontSave, cancel };
    struct Case {
        const char* name;
        bool autoSaved;
        std::vector<int> answers;
        std::vector<QString> panelAnswers;
        bool asks;
        bool closes;
    };
    const Case cases[] = {
        { "saved automatically: closes at once", true, {}, {}, false, true },
        { "automatic save failed: cancel keeps it open", false, { cancel }, {}, true, false },
        { "automatic save failed: don't save discards", false, { dontSave }, {}, true, true },
        { "automatic save failed: saved through the panel", false, { save }, { path("kept.png") }, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        // The alert and panel answers are used in the order the prompts appear, which the cases
        // with two answers rely on.
        alerts.answers.assign(c.answers.begin(), c.answers.end());
        savePanel.answers.assign(c.panelAnswers.begin(), c.panelAnswers.end());
        // When autoSaved is true, auto.png is written and its URL is passed; otherwise the editor
        // has no file of the capture.
        const auto editor = open(c.autoSaved ? std::optional(autoSavedFile()) : std::nullopt);
        ClosingSpy closing(*editor);
        editor->window()->show();
        // close() returns whether the window really closed, which is also the only case in which
        // windowWillClose carries the editor's id.
        EXPECT_EQ(editor->window()->close(), c.closes);
        EXPECT_EQ(alerts.shown.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(closing.ids, c.closes ? QList<QUuid>({ editor->id() }) : QList<QUuid>());
    }
    // The panel's answer was written, so Save really saved the capture.
    EXPECT_TRUE(QFileInfo::exists(path("kept.png")));

    // Once written, the capture is no longer at risk: an edit undone leaves nothing to ask about.
    const auto editor = open();
    editor->window()->show();
    // saveAs goes through the panel because this editor has no automatic file. After it, an edit
    // and its undo return to the written state.
    savePanel.answers = { path("written.png") };
    editor->viewModel().saveAs();
    edit(*editor);
    editor->viewModel().undo();
    alerts.shown.clear();
    EXPECT_TRUE(editor->window()->close());
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(EditorWindowTest, ClosePromptAnswersDecideWhetherTheEditsAreKept)
{
    enum { save, dontSave, cancel };
    // The second alert, about overwriting the automatic file, takes 0 to overwrite, 1 to save as a
    // new file and 2 to cancel.
    enum { overwrite, saveAsNew, cancelOverwrite };
    struct Case {
        const char* name;
        bool autoSaved;
        std::vector<int> answers;
        std::vector<QString> panelAnswers;
        bool closes;
    };
    const Case cases[] = {
        { "cancel keeps it open", false, { cancel }, {}, false },
        { "don't save discards", false, { dontSave }, {}, true },
        { "save, then cancel the overwrite alert", true, { save, cancelOverwrite }, {}, false },
        { "save, then overwrite", true, { save, overwrite }, {}, true },
        { "save without automatic file, panel cancelled", false, { save }, { QString() }, false },
        { "save without automatic file, panel confirmed", false, { save }, { path("chosen.png") }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.shown.clear();
        alerts.answers.assign(c.answers.begin(), c.answers.end());
        savePanel.answers.assign(c.panelAnswers.begin(), c.panelAnswers.end());
        const auto editor = open(c.autoSaved ? std::optional(autoSavedFile()) : std::nullopt);
        ClosingSpy closing(*editor);
        editor->window()->show();
        edit(*editor);
        EXPECT_EQ(editor->window()->close(), c.closes);
        // Every case with an edit prompts; only the first alert, the close prompt, is checked
        // here.
        ASSERT_FALSE(alerts.shown.empty());
        const AlertRequest& prompt = alerts.shown.front();
        EXPECT_EQ(prompt.title, QStringLiteral("This image has not been saved"));
        EXPECT_EQ(prompt.text,
            QStringLiteral("Save the edited image before closing the window? Choosing \u201CDon\u2019t Save\u201D "
                           "discards it."));
        EXPECT_EQ(prompt.buttons,
            QStringList({ QStringLiteral("Save"), QStringLiteral("Don\u2019t Save"), QStringLiteral("Cancel") }));
        EXPECT_EQ(prompt.style, AlertRequest::Style::warning);
        EXPECT_EQ(closing.ids.size(), c.closes ? 1 : 0);
        EXPECT_EQ(editor->window()->isVisible(), !c.closes);
        // The edit stays in the model in every case, closed or not.
        EXPECT_EQ(editor->viewModel().annotations().size(), 1);
    }
}

TEST_F(EditorWindowTest, AWindowCloseWhileTheImageIsBeingSavedIsIgnored)
{
    // The window manager's close reaches the window while the save is under way (here: while its
    // panel is up); the editor must stay for the save to finish.
    struct ClosingPanel : SavePanel {
        // Closing from inside runModal reproduces a window-manager close that arrives while the
        // save panel is up.
        EditorWindowController* editor = nullptr;
        QString answer;
        // Starts true, so the later check fails unless runModal ran and close() returned false.
        bool closed = true;
        std::optional<QString> runModal(const SavePanelRequest&) override
        {
            closed = editor->window()->close();
            return answer;
        }
    } panel;
    panel.answer = path("during.png");
    // Built with this panel instead of the fixture's save panel; the other services are the
    // fixture's.
    const auto editor = std::make_unique<EditorWindowController>(image, QStringLiteral("Selected area"), std::nullopt,
        EditorServices { settings, clipboard, panel, alerts, workspace }, QRectF(0, 25, 1440, 875));
    panel.editor = editor.get();
    ClosingSpy closing(*editor);
    editor->window()->show();
    edit(*editor);
    editor->viewModel().saveAs();
    // The close during the save was refused and announced nothing, yet the save still finished and
    // wrote the chosen file.
    EXPECT_FALSE(panel.closed);
    EXPECT_TRUE(closing.ids.isEmpty());
    EXPECT_TRUE(editor->viewModel().documentSaved());
    EXPECT_TRUE(QFileInfo::exists(path("during.png")));
    EXPECT_TRUE(editor->window()->close()) << "once saved, it closes";
}

TEST_F(EditorWindowTest, AfterSavingTheWindowClosesWithoutAskingUntilTheNextEdit)
{
    const auto editor = open();
    editor->window()->show();
    edit(*editor);
    savePanel.answers.push_back(path("saved.png"));
    editor->viewModel().saveAs();
    ASSERT_TRUE(editor->viewModel().documentSaved());
    // windowShouldClose answers without showing an alert when nothing has changed since the save.
    EXPECT_TRUE(editor->windowShouldClose());
    EXPECT_TRUE(alerts.shown.empty());
    edit(*editor);
    // 2 is Cancel, so after the new edit the prompt appears once and the window stays.
    alerts.answers.push_back(2);
    EXPECT_FALSE(editor->windowShouldClose());
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(EditorWindowTest, TextBeingTypedIsCommittedBeforeThePrompt)
{
    const auto editor = open(autoSavedFile());
    editor->window()->show();
    AnnotationCanvasView* canvas = editor->contentView()->canvas();
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("before");
    text.rect = QRectF(20, 20, 220, 48);
    editor->viewModel().add(text);
    // With an automatic file, saveAs first asks whether to overwrite it; 0 overwrites auto.png.
    alerts.answers = { 0 }; // "Overwrite"
    editor->viewModel().saveAs();
    ASSERT_TRUE(editor->viewModel().documentSaved());
    // The field's new text is not yet in the model. Close must commit it first, which makes the
    // document unsaved again and brings up the prompt.
    canvas->beginTextEditing(text.id);
    canvas->editingField()->setText(QStringLiteral("after"));
    alerts.shown.clear();
    alerts.answers = { 2 }; // cancel
    EXPECT_FALSE(editor->window()->close());
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(editor->viewModel().annotation(text.id)->text, QStringLiteral("after"));
}

TEST_F(EditorWindowTest, KeepOnTopButtonFloatsTheWindowAndBack)
{
    const auto editor = open();
    QMainWindow* window = editor->window();
    window->show();
    // Window flags are checked on the native window too, so the test waits until that window
    // exists and is exposed.
    ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto* pin = editor->contentView()->toolbar()->findChild<ToolbarButton*>(QStringLiteral("pinButton"));
    ASSERT_TRUE(pin);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Setting window flags on a shown Qt widget hides it, so each toggle is also checked to leave
    // the window visible.
    pin->click();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    pin->click();
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    // A new window always starts on the normal level.
    const auto second = open();
    EXPECT_FALSE(second->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(EditorWindowTest, ContentShowsToolbarCanvasAndTheHintOverTheCanvasCorner)
{
    const auto editor = open();
    editor->window()->show();
    EditorContentView* content = editor->contentView();
    // The canvas only gets its size from the first layout, so the test waits for it to grow.
    ASSERT_TRUE(waitFor([&] { return content->canvas()->height() > 100; }));
    EXPECT_GE(content->canvas()->y(), content->toolbar()->height());
    StatusHintView* hint = content->statusHint();
    EXPECT_EQ(hint->text(), AnnotationTools::hint(AnnotationTool::select));
    const QRect canvasRect = content->canvas()->geometry();
    // The hint sits 10 pixels in from the canvas's left and bottom edges, and lets mouse events
    // through to the canvas beneath.
    EXPECT_EQ(hint->x(), canvasRect.x() + 10);
    EXPECT_EQ(hint->geometry().bottom() + 1, canvasRect.bottom() + 1 - 10);
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    editor->viewModel().setTool(AnnotationTool::crop);
    EXPECT_EQ(hint->text(), AnnotationTools::hint(AnnotationTool::crop));
    // The canvas is the view model's canvas and fitted the image on its first layout.
    EXPECT_EQ(editor->viewModel().canvas(), static_cast<EditorCanvas*>(content->canvas()));
    EXPECT_FALSE(editor->viewModel().needsInitialFit());
}

TEST_F(EditorWindowTest, EveryControlAScreenReaderMeetsHasAName)
{
    auto editor = open();
    QMainWindow* window = editor->window();
    window->show();
    EditorToolbar* toolbar = editor->contentView()->toolbar();
    // Icon buttons are named by their tooltip's words.
    int iconButtons = 0;
    // Each button with a tooltip counts as an icon button and must have that tooltip as its
    // accessible name.
    for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>()) {
        if (button->toolTip().isEmpty())
            continue;
        ++iconButtons;
        EXPECT_EQ(AccessibleControls::name(button), button->toolTip()) << button->objectName().toStdString();
    }
    EXPECT_GE(iconButtons, 20);
    // nameless lists the controls that lack an accessible name; for this window the list must be
    // empty.
    EXPECT_EQ(AccessibleControls::nameless(window), QStringList());

    // The status hint is read as static text with the words it shows.
    auto* hint = window->findChild<StatusHintView*>();
    ASSERT_NE(hint, nullptr);
    QAccessibleInterface* hintAccessible = QAccessible::queryAccessibleInterface(hint);
    ASSERT_NE(hintAccessible, nullptr);
    EXPECT_EQ(hintAccessible->role(), QAccessible::StaticText);
    EXPECT_FALSE(hint->text().isEmpty());
    EXPECT_EQ(hintAccessible->text(QAccessible::Name), hint->text());

    // The text field while typing, and the colour popover with its swatches, code field and buttons.
    Annotation text(AnnotationKind::text);
    text.text = QStringLiteral("note");
    text.rect = QRectF(20, 20, 220, 48);
    editor->viewModel().add(text);
    // Opening the text field adds a control that must also be named.
    editor->contentView()->canvas()->beginTextEditing(text.id);
    EXPECT_EQ(AccessibleControls::nameless(window), QStringList());
    editor->contentView()->canvas()->commitTextEditing();
    // The picker opens from its button's accessible action and is found under the button, although
    // Qt leaves pop-up windows out of the application's list of windows.
    QAbstractButton* colorButton = window->findChild<QAbstractButton*>(QStringLiteral("colorButton"));
    // The toggle goes through the accessible action, not a mouse click.
    ASSERT_TRUE(AccessibleControls::toggle(colorButton));
    ASSERT_TRUE(toolbar->colorPopoverShown());
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(colorButton);
    // The popover is a separate pop-up window, so the button's single accessible child is what
    // links it into the window's tree. After closing, the button has no child.
    ASSERT_EQ(button->childCount(), 1);
    EXPECT_EQ(button->child(0)->object(), toolbar->colorPopover());
    const QStringList named = AccessibleControls::named(window);
    for (const char* name :
        { "Pick color #FF3B30", "Current color", "HEX color code", "Apply the HEX code you typed", "Copy HEX" })
        EXPECT_TRUE(named.contains(QString::fromUtf8(name))) << name;
    EXPECT_EQ(AccessibleControls::nameless(window), QStringList());
    toolbar->colorPopover()->close();
    EXPECT_EQ(button->childCount(), 0);
}

TEST_F(EditorWindowTest, CommandsGivenWhileTheImageIsBeingWrittenWaitForItAndCountAsUnsaved)
{
    // Assistive technology presses the toolbar's buttons, and reaches the main menu's items, also
    // while the wait holds the pointer and keys back.
    const auto pressed = [](const char* name) {
        return [name](EditorWindowController& e) {
            auto* button = e.contentView()->toolbar()->findChild<QAbstractButton*>(QLatin1String(name));
            ASSERT_TRUE(button);
            ASSERT_TRUE(AccessibleControls::toggle(button));
            // The press lets go of the button, and clicks it, a moment later.
            ASSERT_TRUE(waitFor([button] { return !button->isDown(); }));
        };
    };
    const auto menu = [](const char* method) {
        // A menu item is given by sending its method name along the responder chain.
        return [method](EditorWindowController&) { EXPECT_TRUE(ResponderChain::send(method)); };
    };
    struct Case {
        const char* name;
        std::function<void(EditorWindowController&)> give;
        bool changesTheImage;
    };
    const Case cases[] = {
        { "Undo pressed", pressed("undoButton"), true },
        { "the menu's Undo", menu("performUndo"), true },
        { "the menu's Delete Selection", menu("deleteSelection"), true },
        { "a tool pressed", pressed("tool.arrow"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto editor = open(autoSavedFile());
        editor->window()->show();
        QApplication::setActiveWindow(editor->window());
        editor->contentView()->canvas()->setFocus();
        EditorViewModel& model = editor->viewModel();
        edit(*editor);
        // The composite before the command, to compare with what the write puts on disk.
        const QImage written = *model.compositedImage();
        bool heldBack = false;
        // The callback runs while the file is being written. heldBack records whether the command
        // was still waiting right after it was given.
        EditWhileWriting during([&] {
            c.give(*editor);
            // One annotation and the select tool mean that neither the undo, the delete nor the
            // tool change has happened yet.
            heldBack = model.annotations().size() == 1 && model.tool() == AnnotationTool::select;
        });
        alerts.shown.clear();
        alerts.answers = { 0 }; // "Overwrite"
        model.saveAs();
        EXPECT_FALSE(during.edit) << "the command came while the file was being written";
        EXPECT_TRUE(heldBack);
        // Both images are converted to RGB32 so only the pixels are compared; the file holds the
        // image as it was before the command.
        EXPECT_EQ(QImage(path("auto.png")).convertToFormat(QImage::Format_RGB32),
            written.convertToFormat(QImage::Format_RGB32));
        // Carried out once the file was written: the window then holds what the file does not.
        EXPECT_EQ(model.annotations().isEmpty(), c.changesTheImage);
        // Undo and Delete Selection remove the one rectangle, while the tool press only switches
        // to the arrow and leaves the document saved.
        EXPECT_EQ(model.tool() == AnnotationTool::arrow, !c.changesTheImage);
        EXPECT_EQ(model.documentSaved(), !c.changesTheImage);
        alerts.shown.clear();
        alerts.answers = { 2 }; // "Cancel"
        // Answer 2 cancels, so a changed image keeps the window open after one prompt, while an
        // unchanged one closes without asking.
        EXPECT_EQ(editor->window()->close(), !c.changesTheImage);
        EXPECT_EQ(alerts.shown.size(), c.changesTheImage ? 1u : 0u);
        if (c.changesTheImage) {
            EXPECT_EQ(alerts.shown.front().title, QStringLiteral("This image has not been saved"));
        }
    }
}

namespace {

// How many pixels of `image` inside `box` (image pixels, y up) differ clearly from `ground`.
int marksIn(const QImage& image, const QRectF& box, const QColor& ground)
{
    // The box's y runs up from the bottom, so its top row is the image height − y − the box
    // height. For a 300-high image and a box at y 10 of height 50, that gives rows 240 to 289,
    // then clipped to the image.
    const QRect rows = QRectF(box.x(), image.height() - box.y() - box.height(), box.width(), box.height())
                           .toAlignedRect()
                           .intersected(image.rect());
    int marks = 0;
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        for (int x = rows.left(); x <= rows.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as a mark when its red, green and blue differ from the ground colour
            // by more than 120 in total.
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                    + std::abs(c.blue() - ground.blue())
                > 120)
                ++marks;
        }
    }
    return marks;
}

} // namespace

TEST_F(EditorWindowTest, SaveAndCopyWithTheTextFieldOpenIncludeWhatWasTyped)
{
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<QImage()> exported;
    };
    const Case cases[] = {
        { "Save Image, Save as New File", Qt::Key_S, [this] { return QImage(path("new.png")); } },
        { "Copy", Qt::Key_C, [this] { return clipboard.image(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto editor = open(autoSavedFile());
        QMainWindow* window = editor->window();
        // The main menu's items: window shortcuts whose commands go along the responder chain.
        for (const auto& [keys, method] : { std::pair { QKeySequence(Qt::CTRL | Qt::Key_S), "performSave" },
                 std::pair { QKeySequence(Qt::CTRL | Qt::Key_C), "copy" } }) {
            auto* action = new QAction(window);
            action->setShortcut(keys);
            window->addAction(action);
            QObject::connect(action, &QAction::triggered, [method = method] { ResponderChain::send(method); });
        }
        window->show();
        QApplication::setActiveWindow(window);
        // Window shortcuts fire only in the active window, so the test waits until it is active.
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
        AnnotationCanvasView* canvas = editor->contentView()->canvas();
        EditorViewModel& model = editor->viewModel();
        model.setTool(AnnotationTool::text);
        // With the text tool, a click on the canvas creates a text annotation and opens the field
        // for it.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() / 2 - 100, canvas->height() / 2));
        ASSERT_TRUE(canvas->editingField());
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == canvas->editingField(); }));
        QTest::keyClicks(canvas->editingField(), QStringLiteral("SAVEME"));
        // The typed annotation is the last one added; its id and rect are kept for the checks
        // after the field closes.
        const Annotation typed = model.annotations().last();

        if (c.key == Qt::Key_C) {
            // Text selected in the field is the field's to copy.
            canvas->editingField()->selectAll();
            // With text selected, Ctrl+C belongs to the field: the field stays open and the
            // fixture's clipboard records no write.
            QTest::keyClick(canvas->editingField(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_TRUE(canvas->editingField());
            EXPECT_EQ(clipboard.writes, 0);
            // Dropping the selection lets the next Ctrl+C reach the window's Copy instead of the
            // field.
            canvas->editingField()->end(false);
        }
        // If Save asks about the automatic file, answer 1 saves as a new file, and the panel names
        // new.png.
        alerts.answers = { 1 }; // "Save as New File…"
        savePanel.answers = { path("new.png") };
        QTest::keyClick(canvas->editingField(), c.key, Qt::ControlModifier);
        // The shortcut first ends the typing and commits SAVEME, then exports.
        EXPECT_FALSE(canvas->editingField()) << "the typing is finished";
        ASSERT_TRUE(model.annotation(typed.id));
        EXPECT_EQ(model.annotation(typed.id)->text, QStringLiteral("SAVEME"));
        const QImage image = c.exported();
        // Exports come out at the image's own 400 × 300 size, whatever the zoom.
        ASSERT_EQ(image.size(), this->image.size());
        // The typed rect is extended by its own height above and below. More than 100 pixels in
        // that area must differ from the image's fill colour.
        EXPECT_GT(marksIn(image, typed.rect.adjusted(0, -typed.rect.height(), 0, typed.rect.height()),
                      this->image.pixelColor(0, 0)),
            100)
            << "the text is in the image";
    }
}
