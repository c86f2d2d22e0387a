#pragma once

#include "Editor/AnnotationKind.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

// One annotation of the editor, a plain value identified by `id`. Geometry is in pixels of the
// editor's base image, origin at its bottom-left corner, y upwards; QRectF's y is the bottom edge
// (minY) and y + height the top edge (maxY). Annotations have no equality: look them up by id.
struct Annotation {
    QUuid id = QUuid::createUuid();
    AnnotationKind kind = AnnotationKind::rectangle;
    QColor color;
    double lineWidth = 4;
    double fontSize = 32;
    QString text;
    qint64 stepNumber = 1;
    QRectF rect;
    QPointF startPoint;
    QPointF endPoint;
    QList<QPointF> points;

    explicit Annotation(AnnotationKind kind);
    Annotation()
        : Annotation(AnnotationKind::rectangle)
    {
    }

    // The box the selection outline and handles surround and that resizing starts from.
    QRectF boundingBox() const;
    // Fits the geometry into `box`; boxes under 8 × 8 and degenerate annotations are left alone.
    void resize(const QRectF& box);
};
