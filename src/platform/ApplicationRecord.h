#pragma once

#include <QString>

// A running application that owns windows (from _NET_WM_PID and WM_CLASS on X11).
struct ApplicationRecord {
    qint32 processID = 0;
    QString applicationName;
    QString bundleIdentifier;

    friend bool operator==(const ApplicationRecord&, const ApplicationRecord&) = default;
};
