#pragma once

#include "platform/ScreenInfo.h"
#include "platform/ShareableContent.h"
#include "platform/WindowRecord.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// One capturable window, as the window pickers and window captures use it. A snapshot:
// it is not refreshed when the window moves or closes.
struct WindowInfo {
    quint32 id = 0; // the window list's number, the record's identity
    WindowRecord window; // for a single-window content filter
    QRectF frame; // global points, origin at the primary screen's bottom-left, y up
    QString appName;
    QString title;
    std::optional<qint32> processID;

    // appName + " — " + title, "(untitled window)" for an empty title.
    QString summary() const;

    // A record only for a capturable window: a real frame, an owning application other than
    // `ownProcessID`, layer 0 and both sides over 40 points. The frame's y is converted from
    // the window list's top-left space with the primary screen's height.
    static std::optional<WindowInfo> make(const WindowRecord& window, qint32 ownProcessID, double primaryScreenHeight);
    // Every capturable window of `content` in its order; `screens` as the platform lists
    // them (the first is the primary screen; none gives a height of 0).
    static QList<WindowInfo> capturableWindows(
        const ShareableContent& content, const QList<ScreenInfo>& screens, qint32 ownProcessID);
    // Only those of them the user can see now, for pointing at: a minimised window, or one
    // on another workspace, would be picked over the empty desktop where it is not.
    static QList<WindowInfo> visibleWindows(
        const ShareableContent& content, const QList<ScreenInfo>& screens, qint32 ownProcessID);

    // Records are the same window when their ids are.
    friend bool operator==(const WindowInfo& a, const WindowInfo& b) { return a.id == b.id; }
};
