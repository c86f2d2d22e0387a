#pragma once

#include "Editor/Annotation.h"

#include <QList>
#include <QRectF>

#include <optional>

// One undo or redo entry: the crop and the annotations, nothing of the view (selection, tool,
// zoom, pan). The annotation list is shared copy-on-write, so a snapshot costs little.
struct EditorSnapshot {
    std::optional<QRectF> cropRect;
    QList<Annotation> annotations;
};
