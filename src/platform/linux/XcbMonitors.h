#pragma once

#include "platform/linux/XcbConnection.h"

#include <QList>
#include <QRect>
#include <QString>

// The monitors of the X screen as RandR 1.5 lists them (also the virtual ones that
// `xrandr --setmonitor` makes). Each monitor's identifier is the atom of its name: unique,
// and stable while the monitor exists. Without RandR the whole root is one monitor.
struct XcbMonitor {
    quint32 id = 0;
    QString name;
    QRect pixels; // root coordinates
    bool primary = false;
};

namespace XcbMonitors {

// Primary first, the others in the server's order. Empty when the server does not answer.
QList<XcbMonitor> list(XcbConnection& connection);

} // namespace XcbMonitors
