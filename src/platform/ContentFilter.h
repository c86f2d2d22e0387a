#pragma once

#include "platform/ApplicationRecord.h"
#include "platform/DisplayRecord.h"
#include "platform/WindowRecord.h"

#include <QList>

#include <optional>

// What a screenshot or stream shows: one display without the windows of some
// applications, or one window on its own wherever it is.
struct ContentFilter {
    enum class Kind { display, window };

    Kind kind = Kind::display;
    DisplayRecord display; // kind == display
    QList<ApplicationRecord> excludedApplications; // kind == display
    std::optional<WindowRecord> window; // kind == window

    static ContentFilter forDisplay(const DisplayRecord& display, QList<ApplicationRecord> excluding)
    {
        ContentFilter f;
        f.kind = Kind::display;
        f.display = display;
        f.excludedApplications = std::move(excluding);
        return f;
    }
    static ContentFilter forWindow(const WindowRecord& window)
    {
        ContentFilter f;
        f.kind = Kind::window;
        f.window = window;
        return f;
    }
};
