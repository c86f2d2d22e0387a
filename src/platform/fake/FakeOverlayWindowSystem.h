#pragma once

#include "platform/OverlayWindowSystem.h"

#include <QColor>
#include <QHash>
#include <QStringList>

// Overlay windows for tests: shown and hidden as plain Qt windows, with a log of what
// was asked ("grab 1", "front 1 key", "front 2", "out 1", "wait", "release") by display id.
class FakeOverlayWindowSystem : public OverlayWindowSystem {
public:
    bool hasCompositor() override { return compositor; }
    // A picture of `screenColour` at the screen's pixel size.
    QImage grabScreen(const ScreenInfo& screen) override;
    void prepare(QWidget& window, const ScreenInfo& screen, bool translucent) override;
    void orderFront(QWidget& window, bool makeKey) override;
    void orderOut(QWidget& window) override;
    QCoro::Task<> waitUntilOffScreen() override;
    void releaseWarmResources() override { log.append(QStringLiteral("release")); }

    bool compositor = true;
    QColor screenColour = QColor(40, 120, 200);
    QStringList log;
    QWidget* keyWindow = nullptr;

private:
    QString idOf(const QWidget& window) const;

    QHash<const QWidget*, QString> m_ids;
};
