/*
 * Tests the editor toolbar on top of the canvas fixture, whose 300 × 200 image fits its 800 × 600
 * canvas at 200 %. A toolbar 1400 pixels wide is built over the same view model and clipboard.
 * Each test changes the model or presses controls, then reads back the toolbar's state: which
 * buttons are enabled or highlighted, the More menu's entries, the zoom label and slider, and the
 * pin button. Other tests check how the controls wrap at narrower widths, the bundled icons, and
 * where the colour popover opens and how it toggles. Controls are looked up by their object names.
 */
#include "EditorUIFixture.h"

#include "Editor/ColorButton.h"
#include "Editor/EditorIcons.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorWindowController.h"
#include "Editor/ToolbarButton.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSlider>
#include <QToolButton>

namespace {

// A toolbar above a canvas, laid out side by side in one window as in the editor.
class EditorToolbarTest : public CanvasFixture {
protected:
    EditorToolbarTest()
    {
        // As a member of the derived fixture, the toolbar is destroyed before the base fixture's
        // model and canvas that it was built over.
        toolbar = std::make_unique<EditorToolbar>(*model, clipboard);
        toolbar->resize(1400, 40);
        toolbar->show();
    }

    template <typename T> T* find(const char* name) const
    {
        // A missing child records a failed expectation that names the object, and the helper then
        // returns null.
        T* child = toolbar->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(child) << name;
        return child;
    }
    ToolbarButton* button(const char* name) const { return find<ToolbarButton>(name); }
    // Titles of the enabled More menu actions, in menu order.
    QStringList enabledMoreItems() const
    {
        QStringList titles;
        for (QAction* action : toolbar->moreActions()) {
            if (action->isEnabled())
                titles << action->text();
        }
        return titles;
    }
    // Tools whose button shows as active, in allCases order; the tests expect exactly one at a
    // time.
    QList<AnnotationTool> highlightedTools() const
    {
        QList<AnnotationTool> tools;
        for (AnnotationTool tool : AnnotationTools::allCases) {
            if (toolbar->toolButton(tool)->isActive())
                tools << tool;
        }
        return tools;
    }

    std::unique_ptr<EditorToolbar> toolbar;
};

} // namespace

TEST_F(EditorToolbarTest, FreshEditorHasNothingToUndoAndNoMoreCommandsAndSelectsTheSelectTool)
{
    EXPECT_FALSE(button("undoButton")->isEnabled());
    EXPECT_FALSE(button("redoButton")->isEnabled());
    EXPECT_TRUE(enabledMoreItems().isEmpty());
    // The full list fixes the menu's order, which the later test relies on when it triggers
    // actions by index.
    const QStringList titles = [&] {
        QStringList all;
        for (QAction* action : toolbar->moreActions())
            all << action->text();
        return all;
    }();
    EXPECT_EQ(titles,
        QStringList({ "Bring Selection to Front", "Send Selection to Back", "Duplicate Selection", "Delete Selection",
            "Renumber Steps (Top to Bottom)", "Clear All Annotations", "Reset Crop" }));
    EXPECT_EQ(highlightedTools(), QList<AnnotationTool>({ AnnotationTool::select }));
    for (const char* always : { "copyButton", "saveButton", "pinButton", "zoomInButton", "zoomOutButton" })
        EXPECT_TRUE(button(always)->isEnabled()) << always;
    EXPECT_TRUE(find<QToolButton>("moreButton")->isEnabled());
    EXPECT_TRUE(find<ColorButton>("colorButton")->isEnabled());
}

TEST_F(EditorToolbarTest, CommandsAreEnabledByTheSelectionTheStepsTheAnnotationsAndTheCrop)
{
    Annotation step(AnnotationKind::step);
    step.rect = QRectF(10, 10, 64, 64);
    model->add(step);
    model->setSelectedAnnotationID(std::nullopt);
    // With an unselected step, only the commands that need no selection are enabled.
    EXPECT_EQ(enabledMoreItems(), QStringList({ "Renumber Steps (Top to Bottom)", "Clear All Annotations" }));
    EXPECT_TRUE(button("undoButton")->isEnabled());
    model->setSelectedAnnotationID(step.id);
    // Selecting the step enables six of the seven, all but Reset Crop, since nothing is cropped
    // yet.
    EXPECT_EQ(enabledMoreItems().size(), 6);
    model->undo();
    // Undo removes the only annotation, so every command is disabled again and redo becomes
    // available.
    EXPECT_TRUE(enabledMoreItems().isEmpty());
    EXPECT_FALSE(button("undoButton")->isEnabled());
    EXPECT_TRUE(button("redoButton")->isEnabled());
    model->applyCrop(QRectF(0, 0, 100, 100));
    // A crop is a new edit: Reset Crop becomes the one enabled command, and the redo history is
    // dropped.
    EXPECT_EQ(enabledMoreItems(), QStringList({ "Reset Crop" }));
    EXPECT_FALSE(button("redoButton")->isEnabled());

    // The menu's commands act on the model.
    addRectangle(QRectF(20, 20, 40, 40));
    // The indexes follow the title list checked in the first test. The rectangle just added is the
    // selection, since deleting the selection empties the model.
    toolbar->moreActions().at(3)->trigger(); // Delete Selection
    EXPECT_TRUE(model->annotations().isEmpty());
    toolbar->moreActions().at(6)->trigger(); // Reset Crop
    EXPECT_FALSE(model->cropRect());
}

TEST_F(EditorToolbarTest, HighlightFollowsTheToolWhicheverWayItChanged)
{
    // Clicking a button sets the model's tool, and setting the tool on the model moves the
    // highlight, so the two stay in step whichever side changes.
    toolbar->toolButton(AnnotationTool::arrow)->click();
    EXPECT_EQ(model->tool(), AnnotationTool::arrow);
    EXPECT_EQ(highlightedTools(), QList<AnnotationTool>({ AnnotationTool::arrow }));
    model->setTool(AnnotationTool::pixelate);
    EXPECT_EQ(highlightedTools(), QList<AnnotationTool>({ AnnotationTool::pixelate }));
    // Every tool has its button, in tool order, with its help text.
    EXPECT_EQ(toolbar->toolButton(AnnotationTool::line)->toolTip(),
        QStringLiteral("Draw a straight line (hold Shift to constrain the angle)"));
    EXPECT_EQ(toolbar->toolButton(AnnotationTool::crop)->symbol(), QStringLiteral("crop"));
    // Positions are mapped into toolbar coordinates so that buttons under different parents can be
    // compared; each tool's button starts to the right of the previous tool's button.
    for (std::size_t i = 1; i < AnnotationTools::allCases.size(); ++i)
        EXPECT_LT(toolbar->toolButton(AnnotationTools::allCases[i - 1])->mapTo(toolbar.get(), QPoint()).x(),
            toolbar->toolButton(AnnotationTools::allCases[i])->mapTo(toolbar.get(), QPoint()).x());
}

TEST_F(EditorToolbarTest, KeepOnTopButtonTogglesAndReportsEachChange)
{
    QList<bool> reported;
    // Each click reports the new pinned state through the model's callback, in order.
    model->onPinChanged = [&](bool pinned) { reported << pinned; };
    ToolbarButton* pin = button("pinButton");
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Keep this image window on top of the others"));
    pin->click();
    // The symbol and tooltip switch with the state, and the button shows as active while pinned.
    EXPECT_EQ(pin->symbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Stop keeping this window on top"));
    EXPECT_TRUE(pin->isActive());
    pin->click();
    EXPECT_EQ(pin->symbol(), QStringLiteral("pin"));
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Keep this image window on top of the others"));
    EXPECT_FALSE(pin->isActive());
    EXPECT_EQ(reported, QList<bool>({ true, false }));
}

TEST_F(EditorToolbarTest, ZoomButtonsStepTheCanvasWithinItsLimits)
{
    auto* percent = find<QLabel>("zoomPercentLabel");
    canvas->setZoom(7, std::nullopt);
    // From 7, one step in lands on 8. From 0.1, one step out stays at 0.1, the lower limit.
    button("zoomInButton")->click();
    EXPECT_DOUBLE_EQ(model->zoom(), 8);
    EXPECT_EQ(percent->text(), QStringLiteral("800%"));
    canvas->setZoom(0.1, std::nullopt);
    button("zoomOutButton")->click();
    EXPECT_DOUBLE_EQ(model->zoom(), 0.1);
    EXPECT_EQ(percent->text(), QStringLiteral("10%"));
    button("zoomInButton")->click();
    // From the lower limit, one step in gives 0.125, which the label rounds from 12.5 % to 13 %.
    EXPECT_DOUBLE_EQ(model->zoom(), 0.125);
    EXPECT_EQ(percent->text(), QStringLiteral("13%"));
    button("zoomFitButton")->click();
    // Fit returns to the fixture's 200 %, the scale at which the 300 × 200 image fits the 800 ×
    // 600 canvas.
    EXPECT_DOUBLE_EQ(model->zoom(), 2);
    EXPECT_EQ(find<QLabel>("imageSizeLabel")->text(), QStringLiteral("300 \u00D7 200 px"));
}

TEST_F(EditorToolbarTest, SliderFollowsTheModelAndRestsAtItsEndBelowTenPercent)
{
    auto* slider = find<QSlider>("zoomSlider");
    // The slider holds zoom × 1000: 2000 at the fitted 200 %, 3500 for 3.5 and 100 for 0.1.
    EXPECT_EQ(slider->value(), 2000);
    // A large image in a small canvas fits below the slider's range.
    canvas->resize(200, 150);
    model->setZoom(0.05);
    // Below the slider's range, the slider rests at its minimum while the label still shows the
    // true 5 %.
    EXPECT_EQ(slider->value(), slider->minimum());
    EXPECT_EQ(find<QLabel>("zoomPercentLabel")->text(), QStringLiteral("5%"));
    slider->setValue(3500);
    EXPECT_DOUBLE_EQ(model->zoom(), 3.5);
    // Moving the slider sets the model's zoom, and the model's update leaves the slider on the
    // chosen value.
    EXPECT_EQ(slider->value(), 3500);
    slider->setValue(100);
    EXPECT_DOUBLE_EQ(model->zoom(), 0.1);
}

TEST_F(EditorToolbarTest, WithoutACanvasTheZoomControlsDoNothing)
{
    // Once the canvas is destroyed the model reports none, so every zoom control must leave the
    // zoom unchanged.
    canvas.reset();
    ASSERT_FALSE(model->canvas());
    const double zoom = model->zoom();
    button("zoomInButton")->click();
    button("zoomFitButton")->click();
    auto* slider = find<QSlider>("zoomSlider");
    slider->setValue(5000);
    EXPECT_EQ(model->zoom(), zoom);
    EXPECT_EQ(slider->value(), int(zoom * 1000)); // the dropped move leaves the slider where the model is
}

TEST_F(EditorToolbarTest, EveryControlStaysInSightAtAnyWidthWithTheZoomGroupWrappingFirst)
{
    // The controls as the user sees them: every button, the slider and both labels.
    QList<QWidget*> controls;
    for (QAbstractButton* b : toolbar->findChildren<QAbstractButton*>())
        controls << b;
    controls << find<QSlider>("zoomSlider") << find<QLabel>("zoomPercentLabel") << find<QLabel>("imageSizeLabel");
    ASSERT_EQ(controls.size(), 3 + 11 + 3 + 1 + 3 + 1 + 2); // primary, tools, more/undo/redo, colour, zoom, labels
    // Each control's rectangle in toolbar coordinates, whatever widget it is nested in.
    auto place = [&](QWidget* control) { return QRect(control->mapTo(toolbar.get(), QPoint()), control->size()); };
    auto expectAllInSight = [&] {
        for (QWidget* control : controls) {
            EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
            EXPECT_TRUE(toolbar->rect().contains(place(control))) << control->objectName().toStdString();
            for (QWidget* other : controls) {
                // A control and its own descendant share space by nesting, so only unrelated pairs
                // must not overlap.
                if (other != control && !control->isAncestorOf(other) && !other->isAncestorOf(control)) {
                    EXPECT_FALSE(place(control).intersects(place(other)))
                        << control->objectName().toStdString() << " " << other->objectName().toStdString();
                }
            }
        }
    };
    // 1280: one row, as on a full-width window of a 1280 × 800 screen. The editor window there
    // for a full-screen capture is narrower: the zoom controls and the size go to a second row.
    // The smallest window wraps further, whole groups at a time.
    const int editorOn1280
        = int(EditorWindowController::contentRect(QSizeF(1280, 800), QRectF(0, 0, 1280, 770)).width());
    struct Case {
        int width;
        int rows;
    };
    for (const Case c : { Case { 1280, 1 }, Case { editorOn1280, 2 }, Case { 520, 3 } }) {
        SCOPED_TRACE(c.width);
        // The height comes from heightForWidth so that every row the layout chooses fits.
        toolbar->resize(c.width, toolbar->heightForWidth(c.width));
        EXPECT_EQ(toolbar->rowCount(), c.rows);
        EXPECT_EQ(toolbar->isWide(), c.rows == 1);
        expectAllInSight();
        // The primary buttons stay first; the zoom group sits at the right end of the last row.
        const QRect copy = place(button("copyButton"));
        // The margins are 10 pixels: the copy button's left edge and the size label's right edge
        // sit 10 pixels in from the toolbar's sides.
        EXPECT_EQ(copy.left(), 10);
        // No control's centre lies above the copy button's top, so the copy button is always in
        // the first row.
        for (QWidget* control : controls)
            EXPECT_LE(copy.top(), place(control).center().y());
        EXPECT_EQ(place(find<QLabel>("imageSizeLabel")).right(), toolbar->width() - 1 - 10);
        // The zoom fit button is never above the pixelate tool's row, so the zoom group wraps
        // before the tools do.
        EXPECT_GE(place(button("zoomFitButton")).top(), place(button("tool.pixelate")).top());
    }
    // wideWidth is the exact threshold: one pixel less and the toolbar is no longer wide.
    toolbar->resize(toolbar->wideWidth() - 1, 40);
    EXPECT_FALSE(toolbar->isWide());
    toolbar->resize(toolbar->wideWidth(), 40);
    EXPECT_TRUE(toolbar->isWide());
}

TEST_F(EditorToolbarTest, EverySymbolHasItsOwnDrawingWithoutATheme)
{
    QStringList symbols = { "doc.on.doc", "square.and.arrow.down", "pin", "pin.fill", "ellipsis.circle",
        "arrow.uturn.backward", "arrow.uturn.forward", "chevron.down", "minus.magnifyingglass", "plus.magnifyingglass",
        "rectangle.dashed", "arrow.down.circle", "checkmark" };
    for (AnnotationTool tool : AnnotationTools::allCases)
        symbols << toolbar->toolButton(tool)->symbol();
    for (const QString& symbol : symbols) {
        // Each symbol must have a bundled drawing in the given colour, not one looked up in the
        // desktop's icon theme.
        const QIcon icon = EditorIcons::bundledIcon(symbol, Qt::black);
        ASSERT_FALSE(icon.isNull()) << symbol.toStdString();
        // Something is drawn.
        const QImage drawn = icon.pixmap(24, 24).toImage();
        // Pixels with alpha above 100 count as ink; more than 10 of the 576 pixels at 24 × 24
        // means something visible was drawn.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += qAlpha(drawn.pixel(x, y)) > 100;
        EXPECT_GT(inked, 10) << symbol.toStdString();
    }
    // Theme names are a separate mapping: undo has one and crop has none.
    EXPECT_EQ(EditorIcons::themeName(QStringLiteral("arrow.uturn.backward")), QStringLiteral("edit-undo"));
    EXPECT_TRUE(EditorIcons::themeName(QStringLiteral("crop")).isEmpty());
}

TEST_F(EditorToolbarTest, ColorButtonOpensThePickerBelowItselfAndTogglesIt)
{
    auto* colorButton = find<ColorButton>("colorButton");
    EXPECT_EQ(colorButton->color(), model->drawingColor());
    colorButton->click();
    ASSERT_TRUE(toolbar->colorPopoverShown());
    ColorPickerPopover* popover = toolbar->colorPopover();
    EXPECT_TRUE(popover->isVisible());
    // Its top edge on the button's bottom edge (the offscreen platform adds a 2-pixel frame), under
    // the button and kept on the screen.
    const QRect button(colorButton->mapToGlobal(QPoint()), colorButton->size());
    EXPECT_NEAR(popover->geometry().top(), button.bottom() + 1, 2);
    EXPECT_LE(popover->frameGeometry().left(), button.left());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(popover->geometry().left(), screen.left());
    // The right edge is allowed the same 2-pixel frame past the screen's edge.
    EXPECT_LE(popover->geometry().right(), screen.right() + 2);
    colorButton->click();
    EXPECT_FALSE(toolbar->colorPopoverShown());
    // Dismissed from outside (a click elsewhere closes a popup): the state follows.
    colorButton->click();
    ASSERT_TRUE(toolbar->colorPopoverShown());
    // Closing the popover directly, as a click outside would, clears the shown state too.
    toolbar->colorPopover()->close();
    EXPECT_FALSE(toolbar->colorPopoverShown());
    // The button's colour follows the model's drawing colour.
    model->setDrawingColor(Qt::green);
    EXPECT_EQ(colorButton->color(), QColor(Qt::green));
}
