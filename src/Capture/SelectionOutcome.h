#pragma once

#include "Capture/WindowInfo.h"
#include "platform/ScreenInfo.h"

#include <QRectF>

// How a selection ended: an area (normalised, global points, at least 12 × 12, with the
// screen that holds its centre), a window, or nothing. Every caller handles all three.
struct SelectionOutcome {
    enum class Kind { area, window, cancelled };

    Kind kind = Kind::cancelled;
    QRectF rect; // area
    ScreenInfo screen; // area
    WindowInfo window; // window

    static SelectionOutcome area(QRectF rect, ScreenInfo screen) { return { Kind::area, rect, std::move(screen), {} }; }
    static SelectionOutcome ofWindow(WindowInfo window) { return { Kind::window, {}, {}, std::move(window) }; }
    static SelectionOutcome cancelled() { return {}; }

    bool isCancelled() const { return kind == Kind::cancelled; }
};
