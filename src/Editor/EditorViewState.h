#pragma once

#include "Editor/AnnotationTool.h"

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

// How one editor window shows its document and what a new annotation looks like: the selection,
// the tool and its status hint, the drawing attributes, zoom and pan, whether the canvas still has
// to fit the image, and keep-on-top. None of it is part of the undo history or of a saved image.
// Each setter announces a real change only. Main thread only.
class EditorViewState : public QObject {
    Q_OBJECT

public:
    explicit EditorViewState(QObject* parent = nullptr);
    ~EditorViewState() override;

    std::optional<QUuid> selectedAnnotationID() const { return m_selectedAnnotationID; }
    void setSelectedAnnotationID(std::optional<QUuid> id);
    AnnotationTool tool() const { return m_tool; }
    // Every assignment, also of the active tool, shows the tool's hint and logs the change.
    void setTool(AnnotationTool tool);
    QColor drawingColor() const { return m_drawingColor; }
    void setDrawingColor(const QColor& color);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    QSizeF panOffset() const { return m_panOffset; }
    void setPanOffset(const QSizeF& offset);
    bool needsInitialFit() const { return m_needsInitialFit; }
    void setNeedsInitialFit(bool needsFit);
    QString statusHint() const { return m_statusHint; }
    bool pinOnTop() const { return m_pinOnTop; }
    void setPinOnTop(bool pinned);

Q_SIGNALS:
    void selectedAnnotationIDChanged();
    void toolChanged();
    void drawingColorChanged();
    void strokeWidthChanged();
    void fontSizeChanged();
    void zoomChanged();
    void panOffsetChanged();
    void needsInitialFitChanged();
    void statusHintChanged();
    void pinOnTopChanged();

private:
    std::optional<QUuid> m_selectedAnnotationID;
    AnnotationTool m_tool = AnnotationTool::select;
    QColor m_drawingColor;
    double m_strokeWidth = 4;
    double m_fontSize = 32;
    double m_zoom = 1;
    QSizeF m_panOffset { 0, 0 };
    bool m_needsInitialFit = true;
    QString m_statusHint;
    bool m_pinOnTop = false;
};
