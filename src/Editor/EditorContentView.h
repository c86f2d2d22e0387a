#pragma once

#include <QWidget>

class AnnotationCanvasView;
class Clipboard;
class EditorToolbar;
class EditorViewModel;
class StatusHintView;

// The content of an editor window: the toolbar above a divider, and the canvas with the status
// hint laid over its bottom-left corner.
class EditorContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 340;

    EditorContentView(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent = nullptr);

    EditorToolbar* toolbar() const { return m_toolbar; }
    AnnotationCanvasView* canvas() const { return m_canvas; }
    StatusHintView* statusHint() const { return m_statusHint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EditorViewModel& m_viewModel;
    EditorToolbar* m_toolbar = nullptr;
    AnnotationCanvasView* m_canvas = nullptr;
    StatusHintView* m_statusHint = nullptr;
};
