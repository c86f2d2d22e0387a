#pragma once

#include "Capture/OverlayWindow.h"

#include <QApplication>

#include <algorithm>

// How many overlay windows exist, once those that earlier selections are freeing have gone.
inline qsizetype liveOverlayWindows()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::count_if(
        widgets.begin(), widgets.end(), [](QWidget* w) { return qobject_cast<OverlayWindow*>(w) != nullptr; });
}
