/*
 * setScreens swaps the list and emits the change signal unless announce is false.
 */
#include "platform/fake/FakeScreenProvider.h"

void FakeScreenProvider::setScreens(QList<ScreenInfo> screens, bool announce)
{
    m_screens = std::move(screens);
    if (announce)
        Q_EMIT screenParametersChanged();
}

ScreenInfo FakeScreenProvider::screen(quint32 displayID, QRectF frame, double scale, QString name)
{
    ScreenInfo info;
    info.displayID = displayID;
    info.frame = frame;
    // The visible frame is the whole frame, as if nothing reserved part of the screen.
    info.visibleFrame = frame;
    info.backingScaleFactor = scale;
    info.localizedName = name.isEmpty() ? QStringLiteral("Display %1").arg(displayID) : name;
    return info;
}
