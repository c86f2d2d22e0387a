/*
 * Builds the editor toolbar out of horizontal widget groups that are fed to a ToolbarFlowLayout:
 * the copy, save and pin group; the tool buttons cut into pieces at their dividers; a history
 * piece with the More menu and undo and redo; the colour piece; and a trailing zoom and size
 * group. The commands of the buttons and the More menu all go through EditorViewModel::perform, so
 * clicks made during a copy or save wait their turn. State flows one way: each listed model signal
 * calls refresh(), which rewrites button states, menu enablement, the slider and the labels from
 * the model. Zoom commands go to the canvas the model points at, never straight into the model.
 */
#include "Editor/EditorToolbar.h"

#include "Editor/ColorButton.h"
#include "Editor/ColorPickerPopover.h"
#include "Editor/EditorCanvas.h"
#include "Editor/EditorIcons.h"
#include "Editor/EditorPalette.h"
#include "Editor/EditorViewModel.h"
#include "Editor/ToolbarButton.h"
#include "Editor/ToolbarFlowLayout.h"
#include "UI/Divider.h"
#include "base/CaseTable.h"
#include "platform/DesktopTerms.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Pixel sizes: the margins around the flow, the spacing between items and groups, and the
// flexible-space minimum handed to ToolbarFlowLayout.
constexpr int marginX = 10;
constexpr int marginY = 6;
constexpr int itemSpacing = 6;
constexpr int zoomSpacing = 4;
constexpr int dividerHeight = 20;
constexpr int flexibleSpaceMinimum = 8;
const QSize buttonFrame(30, 26);
const QSize zoomButtonFrame(28, 26);
constexpr int sliderWidth = 110;
constexpr int percentLabelWidth = 44;
// The zoom buttons multiply the current zoom; 0.8 and 1.25 are reciprocals, so zooming out and
// then in returns to the start, e.g. 1.0 to 0.8 and back to 1.0.
constexpr double zoomOutFactor = 0.8;
constexpr double zoomInFactor = 1.25;
// The slider's range in zoom units; multiplied by sliderScale (1000), these give slider values
// from 100 to 8000.
constexpr double sliderMinimum = 0.1;
constexpr double sliderMaximum = 8.0;

// One tool button: the tool, its icon symbol, its tooltip, and whether a new wrapping piece starts
// after it.
struct ToolRow {
    AnnotationTool key;
    const char* symbol;
    const char16_t* tooltip;
    bool dividerAfter;
};

// In the order the toolbar shows them.
constexpr std::array<ToolRow, 11> toolRows { {
    { AnnotationTool::select, "arrow.up.left.and.arrow.down.right", u"Select, move, and resize objects on the image",
        false },
    { AnnotationTool::crop, "crop", u"Select an area and crop the image (Return confirms)", false },
    { AnnotationTool::pan, "hand.draw", u"Pan around the image when zoomed in", true },
    { AnnotationTool::text, "textformat", u"Add text to the image (click where you want it)", false },
    { AnnotationTool::step, "list.number", u"Add step numbers (click to place the next one)", false },
    { AnnotationTool::rectangle, "rectangle", u"Draw a rectangle", false },
    { AnnotationTool::line, "minus", u"Draw a straight line (hold Shift to constrain the angle)", false },
    { AnnotationTool::arrow, "arrow.up.right", u"Draw an arrow (hold Shift to constrain the angle)", false },
    { AnnotationTool::pen, "scribble", u"Draw freehand with the pen", true },
    { AnnotationTool::blur, "camera.macro", u"Hide information behind a blur (drag over the area)", false },
    { AnnotationTool::pixelate, "squareshape.split.3x3", u"Hide information behind large pixels (drag over the area)",
        true },
} };
// refresh() dereferences toolButton() for every case in allCases, so a tool without a row here
// would leave a null button; this check fails the build first.
static_assert(CaseTable::coversEachOnce(toolRows, AnnotationTools::allCases));

bool hasSelection(const EditorViewModel& model)
{
    return model.selectedAnnotationID().has_value();
}

// True when any annotation is a step, which is the condition for offering Renumber Steps.
bool hasSteps(const EditorViewModel& model)
{
    const QList<Annotation>& list = model.annotations();
    return std::any_of(list.begin(), list.end(), [](const Annotation& a) { return a.kind == AnnotationKind::step; });
}

bool hasAnnotations(const EditorViewModel& model)
{
    return !model.annotations().isEmpty();
}

bool hasCrop(const EditorViewModel& model)
{
    return model.cropRect().has_value();
}

// The model removes annotations by id, so the selection's id is looked up first; with no
// selection, nothing happens.
void deleteSelected(EditorViewModel& model)
{
    if (const std::optional<QUuid> id = model.selectedAnnotationID())
        model.removeAnnotation(*id);
}

// One More-menu item: its title, the predicate refresh() uses to enable it, its command, and
// whether a separator comes before it.
struct MenuRow {
    const char16_t* title;
    bool (*enabled)(const EditorViewModel&);
    void (*action)(EditorViewModel&);
    bool separatorBefore;
};

// The captureless lambdas convert to the plain function pointers that MenuRow holds; the order
// here is the menu's order.
const MenuRow moreRows[] = {
    { u"Bring Selection to Front", hasSelection, [](EditorViewModel& m) { m.bringSelectedToFront(); }, false },
    { u"Send Selection to Back", hasSelection, [](EditorViewModel& m) { m.sendSelectedToBack(); }, false },
    { u"Duplicate Selection", hasSelection, [](EditorViewModel& m) { m.duplicateSelected(); }, false },
    { u"Delete Selection", hasSelection, deleteSelected, false },
    { u"Renumber Steps (Top to Bottom)", hasSteps, [](EditorViewModel& m) { m.renumberSteps(); }, true },
    { u"Clear All Annotations", hasAnnotations, [](EditorViewModel& m) { m.clearAnnotations(); }, false },
    { u"Reset Crop", hasCrop, [](EditorViewModel& m) { m.resetCrop(); }, true },
};

// A vertical line in the palette's separator colour, fixed at 20 px high so it does not stretch
// with the row.
QFrame* toolDivider(QWidget* parent)
{
    QFrame* line = divider(parent, Qt::Vertical, EditorPalette::separator(parent->palette()));
    line->setFixedHeight(dividerHeight);
    return line;
}

// An empty child widget with a margin-less horizontal row; add() relies on the layout being this
// QHBoxLayout.
QWidget* group(QWidget* parent, int spacing)
{
    auto* widget = new QWidget(parent);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return widget;
}

void add(QWidget* group, QWidget* item)
{
    // The static_cast assumes the group was made by group(); the layout of any other widget would
    // make this undefined behaviour.
    static_cast<QHBoxLayout*>(group->layout())->addWidget(item, 0, Qt::AlignVCenter);
}

QFont captionMonospace(const QFont& base)
{
    // The system's fixed-pitch font at 85% of the base size, e.g. 13 pt becomes 11.05 pt.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

} // namespace

EditorToolbar::EditorToolbar(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_clipboard(clipboard)
{
    // Fills the background with the palette's Base colour so the toolbar reads as a strip of
    // controls.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, EditorPalette::controlBackground(colors));
    setPalette(colors);

    // One row when everything fits; otherwise whole groups wrap from the end, the zoom controls
    // and the image size first, so no control is ever out of reach.
    m_flow = new ToolbarFlowLayout(this, itemSpacing, flexibleSpaceMinimum);
    m_flow->setContentsMargins(marginX, marginY, marginX, marginY);
    m_primaryGroup = buildPrimaryGroup();
    m_flow->addGroup(m_primaryGroup);
    // Each tools piece is added together with a fresh divider parented to the toolbar.
    for (QWidget* tools : buildToolsGroups())
        m_flow->addGroup(tools, toolDivider(this));
    m_trailingGroup = buildTrailingGroup();
    m_flow->addGroup(m_trailingGroup);
    m_flow->setLastGroupTrailing();
    // Toolbar controls never take the keyboard focus: the editor's keys stay with the canvas.
    for (QWidget* child : findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);

    // Every listed signal lands in the same refresh(), which rewrites all shown state at once
    // rather than only the part the signal concerns.
    for (auto signal : { &EditorViewModel::toolChanged, &EditorViewModel::pinOnTopChanged,
             &EditorViewModel::undoStackChanged, &EditorViewModel::redoStackChanged,
             &EditorViewModel::selectedAnnotationIDChanged, &EditorViewModel::annotationsChanged,
             &EditorViewModel::cropRectChanged, &EditorViewModel::drawingColorChanged, &EditorViewModel::zoomChanged })
        connect(&m_viewModel, signal, this, &EditorToolbar::refresh);
    // Brings the new controls in line with the model before any signal has fired.
    refresh();
}

EditorToolbar::~EditorToolbar() = default;

ToolbarButton* EditorToolbar::addButton(QWidget* group, const QString& name, const QString& symbol,
    const QString& tooltip, const std::function<void()>& action)
{
    auto* button = new ToolbarButton(symbol, buttonFrame, true, group);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    // An icon button is named by its tooltip's words for screen readers.
    button->setAccessibleName(tooltip);
    // A press while the image is being copied or saved, which only assistive technology can
    // make, takes effect once that is done.
    connect(button, &QAbstractButton::clicked, this, [this, action] { m_viewModel.perform(action); });
    add(group, button);
    return button;
}

QWidget* EditorToolbar::buildPrimaryGroup()
{
    QWidget* primary = group(this, itemSpacing);
    addButton(primary, QStringLiteral("copyButton"), QStringLiteral("doc.on.doc"),
        DesktopTerms::text(u"Copy the image to the clipboard (\u2318C)"), [this] { m_viewModel.copyImage(); });
    addButton(primary, QStringLiteral("saveButton"), QStringLiteral("square.and.arrow.down"),
        DesktopTerms::text(u"Save the image to a file (\u2318S)"), [this] { m_viewModel.saveAs(); });
    // The pin button's tooltip starts empty; refresh() fills it in according to the pin state.
    m_pinButton = addButton(primary, QStringLiteral("pinButton"), QStringLiteral("pin"), QString(), [this] {
        // Toggles from the model's current state, then informs the onPinChanged callback if one is
        // set.
        const bool pinned = !m_viewModel.pinOnTop();
        m_viewModel.setPinOnTop(pinned);
        if (m_viewModel.onPinChanged)
            m_viewModel.onPinChanged(pinned);
    });
    return primary;
}

QList<QWidget*> EditorToolbar::buildToolsGroups()
{
    // The tools group, cut at its dividers: each piece wraps as a whole.
    QList<QWidget*> pieces { group(this, itemSpacing) };
    for (const ToolRow& row : toolRows) {
        const AnnotationTool tool = row.key;
        // Stored at the tool's enum value so toolButton() can index by tool; the object name is
        // "tool." followed by the tool's raw value.
        m_toolButtons.at(static_cast<std::size_t>(tool)) = addButton(pieces.last(),
            QStringLiteral("tool.") + AnnotationTools::rawValue(tool), QString::fromLatin1(row.symbol),
            QString::fromUtf16(row.tooltip), [this, tool] { m_viewModel.setTool(tool); });
        // A divider starts a new piece, so the piece opened after pixelate (whose dividerAfter is
        // true) is empty and receives the More, undo and redo buttons.
        if (row.dividerAfter)
            pieces.append(group(this, itemSpacing));
    }
    QWidget* history = pieces.last();
    m_moreButton = buildMoreButton();
    add(history, m_moreButton);
    m_undoButton = addButton(history, QStringLiteral("undoButton"), QStringLiteral("arrow.uturn.backward"),
        DesktopTerms::text(u"Undo the last action (\u2318Z)"), [this] { m_viewModel.undo(); });
    m_redoButton = addButton(history, QStringLiteral("redoButton"), QStringLiteral("arrow.uturn.forward"),
        DesktopTerms::text(u"Redo the action you undid (\u21E7\u2318Z)"), [this] { m_viewModel.redo(); });
    // The colour button gets a piece of its own, so it wraps separately from the history buttons.
    QWidget* color = group(this, itemSpacing);
    m_colorButton = new ColorButton(color);
    m_colorButton->setObjectName(QStringLiteral("colorButton"));
    m_colorButton->setToolTip(
        QStringLiteral("Pick a drawing color \u2014 shows a preview and the HEX code, which you can copy"));
    m_colorButton->setAccessibleName(m_colorButton->toolTip());
    // Going through perform means a click made during a copy or save opens or closes the popover
    // only once that work is finished.
    connect(m_colorButton, &QAbstractButton::clicked, this,
        [this] { m_viewModel.perform([this] { toggleColorPopover(); }); });
    add(color, m_colorButton);
    pieces.append(color);
    return pieces;
}

QToolButton* EditorToolbar::buildMoreButton()
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("moreButton"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(buttonFrame);
    // The icon is drawn once, in the ButtonText colour, at build time; refresh() never touches
    // this button.
    button->setIcon(EditorIcons::icon(QStringLiteral("ellipsis.circle"), palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(ToolbarButton::symbolSize, ToolbarButton::symbolSize));
    // InstantPopup opens the menu on press; the style sheet hides the menu indicator that would
    // otherwise be drawn.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setToolTip(QStringLiteral("More tools: layer order, duplicate, delete, renumber, clear all, reset crop"));
    button->setAccessibleName(button->toolTip());
    m_moreMenu = new QMenu(button);
    for (const MenuRow& row : moreRows) {
        if (row.separatorBefore)
            m_moreMenu->addSeparator();
        QAction* action = m_moreMenu->addAction(QString::fromUtf16(row.title));
        const auto perform = row.action;
        connect(action, &QAction::triggered, this,
            [this, perform] { m_viewModel.perform([this, perform] { perform(m_viewModel); }); });
        const auto enabled = row.enabled;
        // Kept with its predicate so refresh() can enable the item; moreActions() reads this same
        // list, which holds no separators.
        m_moreItems.append({ action, [this, enabled] { return enabled(m_viewModel); } });
    }
    // Re-checks the enabled states just before the menu opens, so the items match the model at
    // that moment.
    connect(m_moreMenu, &QMenu::aboutToShow, this, &EditorToolbar::refresh);
    button->setMenu(m_moreMenu);
    return button;
}

QWidget* EditorToolbar::buildTrailingGroup()
{
    QWidget* trailing = group(this, itemSpacing);
    add(trailing, buildZoomControls());
    // This divider is parented to the trailing group, since it sits in that group's row.
    add(trailing, toolDivider(trailing));
    m_imageSize = new QLabel(trailing);
    m_imageSize->setObjectName(QStringLiteral("imageSizeLabel"));
    m_imageSize->setFont(captionMonospace(font()));
    QPalette colors = m_imageSize->palette();
    // Dimmed to the palette's placeholder-text colour.
    colors.setColor(QPalette::WindowText, EditorPalette::secondaryText(colors));
    m_imageSize->setPalette(colors);
    m_imageSize->setToolTip(QStringLiteral("Size of the image being edited (after cropping)"));
    add(trailing, m_imageSize);
    return trailing;
}

QWidget* EditorToolbar::buildZoomControls()
{
    QWidget* zoom = group(this, zoomSpacing);
    // Works like addButton but uses the narrower zoom frame and passes false as ToolbarButton's
    // third argument; the caller places the button with add().
    auto zoomButton
        = [&](const QString& name, const QString& symbol, const QString& tooltip, const std::function<void()>& action) {
              auto* button = new ToolbarButton(symbol, zoomButtonFrame, false, zoom);
              button->setObjectName(name);
              button->setToolTip(tooltip);
              button->setAccessibleName(tooltip);
              connect(button, &QAbstractButton::clicked, this, [this, action] { m_viewModel.perform(action); });
              return button;
          };
    add(zoom,
        zoomButton(QStringLiteral("zoomOutButton"), QStringLiteral("minus.magnifyingglass"),
            DesktopTerms::text(u"Zoom out (\u2318/\u2325 + scroll or pinch also works)"),
            [this] { zoomBy(zoomOutFactor); }));
    m_zoomSlider = new QSlider(Qt::Horizontal, zoom);
    m_zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    m_zoomSlider->setFixedWidth(sliderWidth);
    m_zoomSlider->setFocusPolicy(Qt::NoFocus);
    // Slider values are the zoom multiplied by 1000, so one slider step is a zoom change of 0.001.
    m_zoomSlider->setRange(
        int(std::lround(sliderMinimum * sliderScale)), int(std::lround(sliderMaximum * sliderScale)));
    m_zoomSlider->setToolTip(QStringLiteral("Zoom level"));
    m_zoomSlider->setAccessibleName(m_zoomSlider->toolTip());
    // zoomToSlider also receives the valueChanged signals caused by refresh()'s own setValue
    // calls; m_updatingSlider filters those out.
    connect(m_zoomSlider, &QSlider::valueChanged, this, &EditorToolbar::zoomToSlider);
    add(zoom, m_zoomSlider);
    m_zoomPercent = new QLabel(zoom);
    m_zoomPercent->setObjectName(QStringLiteral("zoomPercentLabel"));
    m_zoomPercent->setFont(captionMonospace(font()));
    // A fixed width keeps the row from shifting as the percentage gains digits, e.g. from 95% to
    // 800%.
    m_zoomPercent->setFixedWidth(percentLabelWidth);
    m_zoomPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_zoomPercent->setToolTip(QStringLiteral("Current zoom level"));
    add(zoom, m_zoomPercent);
    add(zoom,
        zoomButton(QStringLiteral("zoomInButton"), QStringLiteral("plus.magnifyingglass"),
            DesktopTerms::text(u"Zoom in (\u2318/\u2325 + scroll or pinch also works)"),
            [this] { zoomBy(zoomInFactor); }));
    add(zoom,
        zoomButton(QStringLiteral("zoomFitButton"), QStringLiteral("rectangle.dashed"),
            QStringLiteral("Zoom to fit the window"), [this] {
                // Without a canvas, the fit button does nothing.
                if (EditorCanvas* canvas = m_viewModel.canvas())
                    canvas->applyFit();
            }));
    return zoom;
}

// Collects the actions in m_moreItems order, which matches moreRows and leaves the separators out.
QList<QAction*> EditorToolbar::moreActions() const
{
    QList<QAction*> actions;
    for (const auto& item : m_moreItems)
        actions.append(item.first);
    return actions;
}

void EditorToolbar::zoomBy(double factor)
{
    EditorCanvas* canvas = m_viewModel.canvas();
    // No canvas means there is nothing to zoom.
    if (!canvas)
        return;
    const QSizeF bounds = canvas->boundsSize();
    // Zooms about the centre of the canvas bounds, e.g. a zoom of 1.0 times 1.25 gives 1.25,
    // anchored at (400, 300) on an 800 × 600 canvas.
    canvas->setZoom(m_viewModel.zoom() * factor, QPointF(bounds.width() / 2, bounds.height() / 2));
}

void EditorToolbar::zoomToSlider(int value)
{
    // Ignores the valueChanged that refresh() itself causes while moving the slider to the model's
    // zoom.
    if (m_updatingSlider)
        return;
    // The slider never sets the zoom itself: the canvas does, and the slider follows the model.
    if (EditorCanvas* canvas = m_viewModel.canvas())
        canvas->setZoom(double(value) / sliderScale, std::nullopt);
    // Moves the slider straight back to the model's zoom, which also undoes the drag when there is
    // no canvas.
    refresh();
}

int EditorToolbar::wideWidth() const
{
    return m_flow->oneRowWidth();
}

bool EditorToolbar::isWide() const
{
    // A single row means the full arrangement fits.
    return m_flow->rowCount() == 1;
}

int EditorToolbar::rowCount() const
{
    return m_flow->rowCount();
}

void EditorToolbar::toggleColorPopover()
{
    // While a popover is open, a click closes it instead of opening another.
    if (m_colorPopover) {
        m_colorPopover->close();
        return;
    }
    // m_colorPopover is a QPointer, so it also reads null if the popover is deleted.
    auto* popover = new ColorPickerPopover(m_viewModel, m_clipboard, this);
    // Clearing the pointers on closed lets the next click open a new popover.
    connect(popover, &ColorPickerPopover::closed, this, [this] {
        m_colorPopover = nullptr;
        m_colorButton->setPopup(nullptr);
    });
    m_colorPopover = popover;
    popover->showBelow(m_colorButton);
    m_colorButton->setPopup(popover);
}

void EditorToolbar::refresh()
{
    // Exactly one tool button is shown active: the one for the model's current tool.
    for (AnnotationTool tool : AnnotationTools::allCases)
        toolButton(tool)->setActive(m_viewModel.tool() == tool);
    const bool pinned = m_viewModel.pinOnTop();
    m_pinButton->setSymbol(pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    m_pinButton->setToolTip(pinned ? QStringLiteral("Stop keeping this window on top")
                                   : QStringLiteral("Keep this image window on top of the others"));
    m_pinButton->setAccessibleName(m_pinButton->toolTip());
    m_pinButton->setActive(pinned);
    m_undoButton->setEnabled(!m_viewModel.undoStack().isEmpty());
    m_redoButton->setEnabled(!m_viewModel.redoStack().isEmpty());
    // Each More item asks its predicate, e.g. Reset Crop stays disabled until there is a crop.
    for (const auto& [action, enabled] : m_moreItems)
        action->setEnabled(enabled());
    m_colorButton->setColor(m_viewModel.drawingColor());
    {
        // A zoom outside the slider's range leaves it at its end.
        m_updatingSlider = true;
        // E.g. a zoom of 12.0 is clamped to 8.0 and sets 8000; a zoom of 0.5 sets 500.
        m_zoomSlider->setValue(
            int(std::lround(std::clamp(m_viewModel.zoom(), sliderMinimum, sliderMaximum) * sliderScale)));
        m_updatingSlider = false;
    }
    // The label shows the model's own text, so the percentage is not limited to the slider's
    // range.
    m_zoomPercent->setText(m_viewModel.zoomPercentText());
    m_imageSize->setText(m_viewModel.imageSizeText());
}
