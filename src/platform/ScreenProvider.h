#pragma once

#include "platform/ScreenInfo.h"

#include <QList>
#include <QObject>
#include <QPointF>

#include <optional>

// The monitors and the pointer. Main thread only.
class ScreenProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // In the desktop's order; the first is the primary screen.
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen holding keyboard focus, if the desktop says (else the primary one).
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // Pointer location in global points (y up).
    virtual QPointF pointerLocation() const = 0;

    static ScreenProvider& system();

Q_SIGNALS:
    // Monitors were connected, removed, moved or rescaled.
    void screenParametersChanged();
};
