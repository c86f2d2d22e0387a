#pragma once

#include "Editor/AnnotationTool.h"
#include "Editor/ColorPickerPopover.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class Clipboard;
class ColorButton;
class EditorViewModel;
class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class ToolbarButton;
class ToolbarFlowLayout;

// The editor window's toolbar: copy, save and keep-on-top; a button per tool; the "More" menu of
// layer and clean-up commands; undo and redo; the drawing colour; zoom controls and the image
// size. Everything it shows follows the view model; the zoom controls act on the canvas through
// the model's canvas reference. When the window is too narrow for one row, whole groups wrap
// onto further rows from the end (ToolbarFlowLayout), so every control stays visible.
class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    // The slider works in thousandths of a zoom step.
    static constexpr int sliderScale = 1000;

    EditorToolbar(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent = nullptr);
    ~EditorToolbar() override;

    ToolbarButton* toolButton(AnnotationTool tool) const { return m_toolButtons.at(static_cast<std::size_t>(tool)); }
    QMenu* moreMenu() const { return m_moreMenu; }
    // The "More" menu's items in order, separators left out.
    QList<QAction*> moreActions() const;
    // Whether everything fits in one row, and how many rows the toolbar has now.
    bool isWide() const;
    int rowCount() const;
    bool colorPopoverShown() const { return m_colorPopover != nullptr; }
    ColorPickerPopover* colorPopover() const { return m_colorPopover; }
    // The width the one-row arrangement needs.
    int wideWidth() const;

    void toggleColorPopover();

private:
    QWidget* buildPrimaryGroup();
    QList<QWidget*> buildToolsGroups();
    QWidget* buildTrailingGroup();
    QWidget* buildZoomControls();
    QToolButton* buildMoreButton();
    ToolbarButton* addButton(QWidget* group, const QString& name, const QString& symbol, const QString& tooltip,
        const std::function<void()>& action);
    void zoomBy(double factor);
    void zoomToSlider(int value);
    void refresh();

    EditorViewModel& m_viewModel;
    Clipboard& m_clipboard;
    QWidget* m_primaryGroup = nullptr;
    QWidget* m_trailingGroup = nullptr;
    ToolbarFlowLayout* m_flow = nullptr;
    ToolbarButton* m_pinButton = nullptr;
    ToolbarButton* m_undoButton = nullptr;
    ToolbarButton* m_redoButton = nullptr;
    std::array<ToolbarButton*, AnnotationTools::allCases.size()> m_toolButtons {};
    QToolButton* m_moreButton = nullptr;
    QMenu* m_moreMenu = nullptr;
    QList<std::pair<QAction*, std::function<bool()>>> m_moreItems;
    ColorButton* m_colorButton = nullptr;
    QPointer<ColorPickerPopover> m_colorPopover;
    QSlider* m_zoomSlider = nullptr;
    QLabel* m_zoomPercent = nullptr;
    QLabel* m_imageSize = nullptr;
    bool m_updatingSlider = false;
};
