#pragma once

#include "platform/ScreenProvider.h"

// Scriptable screens and pointer for tests.
class FakeScreenProvider : public ScreenProvider {
    Q_OBJECT
public:
    using ScreenProvider::ScreenProvider;

    QList<ScreenInfo> screens() const override { return m_screens; }
    std::optional<ScreenInfo> mainScreen() const override { return m_mainScreen; }
    QPointF pointerLocation() const override { return m_pointer; }

    // Replaces the list and reports a configuration change, like a monitor being plugged in.
    void setScreens(QList<ScreenInfo> screens, bool announce = true);
    void setMainScreen(std::optional<ScreenInfo> screen) { m_mainScreen = std::move(screen); }
    void setPointerLocation(QPointF location) { m_pointer = location; }

    // A screen at `frame` (global points) with the given scale and id.
    static ScreenInfo screen(quint32 displayID, QRectF frame, double scale = 1.0, QString name = {});

private:
    QList<ScreenInfo> m_screens;
    std::optional<ScreenInfo> m_mainScreen;
    QPointF m_pointer;
};
