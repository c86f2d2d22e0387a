/*
 * Assembles the editor window's content: the toolbar, a divider, and a grid holding the canvas
 * with two scroll bars, which are handed to the canvas to drive. The status hint is a child of
 * this widget, not of the canvas. An event filter on the canvas places it again whenever the
 * canvas moves or resizes, and the view model's statusHintChanged signal updates its text.
 */
#include "Editor/EditorContentView.h"

#include "Editor/AnnotationCanvasView.h"
#include "Editor/EditorPalette.h"
#include "Editor/EditorToolbar.h"
#include "Editor/EditorViewModel.h"
#include "Editor/StatusHintView.h"
#include "UI/Divider.h"

#include <QEvent>
#include <QGridLayout>
#include <QScrollBar>
#include <QVBoxLayout>

EditorContentView::EditorContentView(EditorViewModel& viewModel, Clipboard& clipboard, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setMinimumSize(minimumWidth, minimumHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_toolbar = new EditorToolbar(viewModel, clipboard, this);
    column->addWidget(m_toolbar);
    column->addWidget(divider(this, Qt::Horizontal, EditorPalette::separator(palette())));
    // The canvas with its scroll bars along the right and bottom edges, shown when needed.
    auto* scrolled = new QGridLayout;
    scrolled->setContentsMargins(0, 0, 0, 0);
    scrolled->setSpacing(0);
    m_canvas = new AnnotationCanvasView(viewModel, this);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* horizontal = new QScrollBar(Qt::Horizontal, this);
    auto* vertical = new QScrollBar(Qt::Vertical, this);
    horizontal->setAccessibleName(QStringLiteral("Horizontal scroll bar"));
    vertical->setAccessibleName(QStringLiteral("Vertical scroll bar"));
    scrolled->addWidget(m_canvas, 0, 0);
    scrolled->addWidget(vertical, 0, 1);
    scrolled->addWidget(horizontal, 1, 0);
    m_canvas->setScrollBars(horizontal, vertical);
    // Stretch 1 gives all spare height to the canvas row.
    column->addLayout(scrolled, 1);

    // Created after the canvas, so as a later sibling it is stacked above it.
    m_statusHint = new StatusHintView(this);
    m_statusHint->setText(viewModel.statusHint());
    m_canvas->installEventFilter(this);
    connect(&m_viewModel, &EditorViewModel::statusHintChanged, this,
        [this] { m_statusHint->setText(m_viewModel.statusHint()); });
    // Focus given to this widget goes on to the canvas.
    setFocusProxy(m_canvas);
}

bool EditorContentView::eventFilter(QObject* watched, QEvent* event)
{
    // The canvas geometry is in this widget's coordinates, which are also the hint's parent
    // coordinates, so it is passed on unchanged.
    if (watched == m_canvas && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_statusHint->placeIn(m_canvas->geometry());
    return QWidget::eventFilter(watched, event);
}
