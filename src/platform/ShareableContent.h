#pragma once

#include "platform/ApplicationRecord.h"
#include "platform/DisplayRecord.h"
#include "platform/WindowRecord.h"

#include <QList>

// One answer of the content query. Windows are listed back to front: the last is the frontmost.
struct ShareableContent {
    QList<DisplayRecord> displays;
    QList<WindowRecord> windows;
    QList<ApplicationRecord> applications;
};
