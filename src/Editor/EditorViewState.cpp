/*
 * Holds one editor window's view settings: each setter passes its field, the new value and that
 * field's change signal to Published::assign. setTool is the exception: it also refreshes the
 * status hint and writes a trace line on every call.
 */
#include "Editor/EditorViewState.h"

#include "Editor/SystemColor.h"
#include "base/Published.h"
#include "base/SystemLog.h"

// The hint starts as the select tool's hint, matching the default m_tool, so the tool and the hint
// agree before setTool is ever called.
EditorViewState::EditorViewState(QObject* parent)
    : QObject(parent)
    , m_drawingColor(SystemColor::red())
    , m_statusHint(AnnotationTools::hint(AnnotationTool::select))
{
}

EditorViewState::~EditorViewState() = default;

void EditorViewState::setSelectedAnnotationID(std::optional<QUuid> id)
{
    Published::assign(this, m_selectedAnnotationID, id, &EditorViewState::selectedAnnotationIDChanged);
}

void EditorViewState::setTool(AnnotationTool tool)
{
    // Compared before the assignment below, which would make the two equal; toolChanged thus fires
    // only on a real change, while the hint and the log run every time.
    const bool changed = m_tool != tool;
    m_tool = tool;
    Published::assign(this, m_statusHint, AnnotationTools::hint(tool), &EditorViewState::statusHintChanged);
    SystemLog::trace(QStringLiteral("[DBG-a4f2] tool changed to %1").arg(AnnotationTools::rawValue(tool)));
    if (changed)
        Q_EMIT toolChanged();
}

void EditorViewState::setDrawingColor(const QColor& color)
{
    Published::assign(this, m_drawingColor, color, &EditorViewState::drawingColorChanged);
}

void EditorViewState::setStrokeWidth(double width)
{
    Published::assign(this, m_strokeWidth, width, &EditorViewState::strokeWidthChanged);
}

void EditorViewState::setFontSize(double size)
{
    Published::assign(this, m_fontSize, size, &EditorViewState::fontSizeChanged);
}

void EditorViewState::setZoom(double zoom)
{
    Published::assign(this, m_zoom, zoom, &EditorViewState::zoomChanged);
}

void EditorViewState::setPanOffset(const QSizeF& offset)
{
    Published::assign(this, m_panOffset, offset, &EditorViewState::panOffsetChanged);
}

void EditorViewState::setNeedsInitialFit(bool needsFit)
{
    Published::assign(this, m_needsInitialFit, needsFit, &EditorViewState::needsInitialFitChanged);
}

void EditorViewState::setPinOnTop(bool pinned)
{
    Published::assign(this, m_pinOnTop, pinned, &EditorViewState::pinOnTopChanged);
}
