#pragma once

#include "platform/ApplicationRecord.h"

#include <QRectF>
#include <QString>

#include <optional>

// A window of the shareable content, as the window list reports it: `frame` in points
// with the origin at the primary screen's top-left, y down. Layer 0 is an ordinary
// application window; docks, panels, menus, tooltips, notifications, the desktop and
// override-redirect windows have other layers.
struct WindowRecord {
    quint32 windowID = 0;
    QRectF frame;
    std::optional<QString> title;
    int windowLayer = 0;
    bool isOnScreen = true;
    std::optional<ApplicationRecord> owningApplication;

    friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};
