#pragma once

#include <QRectF>

// A display of the shareable content. `frame` is in points in the window-list space
// (origin at the primary screen's top-left, y down), `width`/`height` in points.
struct DisplayRecord {
    quint32 displayID = 0;
    QRectF frame;
    int width = 0;
    int height = 0;

    friend bool operator==(const DisplayRecord&, const DisplayRecord&) = default;
};
