#include "Editor/EditorViewState.h"

#include "Editor/SystemColor.h"
#include "base/SystemLog.h"

EditorViewState::EditorViewState(QObject* parent)
    : QObject(parent)
    , m_drawingColor(SystemColor::red())
    , m_statusHint(AnnotationTools::hint(AnnotationTool::select))
{
}

EditorViewState::~EditorViewState() = default;

template <typename T> void EditorViewState::assign(T& member, const T& value, void (EditorViewState::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void EditorViewState::setSelectedAnnotationID(std::optional<QUuid> id)
{
    assign(m_selectedAnnotationID, id, &EditorViewState::selectedAnnotationIDChanged);
}

void EditorViewState::setTool(AnnotationTool tool)
{
    const bool changed = m_tool != tool;
    m_tool = tool;
    assign(m_statusHint, AnnotationTools::hint(tool), &EditorViewState::statusHintChanged);
    SystemLog::trace(QStringLiteral("[DBG-a4f2] tool changed to %1").arg(AnnotationTools::rawValue(tool)));
    if (changed)
        Q_EMIT toolChanged();
}

void EditorViewState::setDrawingColor(const QColor& color)
{
    assign(m_drawingColor, color, &EditorViewState::drawingColorChanged);
}

void EditorViewState::setStrokeWidth(double width)
{
    assign(m_strokeWidth, width, &EditorViewState::strokeWidthChanged);
}

void EditorViewState::setFontSize(double size)
{
    assign(m_fontSize, size, &EditorViewState::fontSizeChanged);
}

void EditorViewState::setZoom(double zoom)
{
    assign(m_zoom, zoom, &EditorViewState::zoomChanged);
}

void EditorViewState::setPanOffset(const QSizeF& offset)
{
    assign(m_panOffset, offset, &EditorViewState::panOffsetChanged);
}

void EditorViewState::setNeedsInitialFit(bool needsFit)
{
    assign(m_needsInitialFit, needsFit, &EditorViewState::needsInitialFitChanged);
}

void EditorViewState::setPinOnTop(bool pinned)
{
    assign(m_pinOnTop, pinned, &EditorViewState::pinOnTopChanged);
}
