#pragma once

#include "platform/OverlayWindowSystem.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QStringList>

// Overlay windows for tests: shown and hidden as plain Qt windows, with a log of what
// was asked ("grab 1" for a held screen, "front 1 key", "front 2", "out 1", "wait", "release") by display id.
class FakeOverlayWindowSystem : public OverlayWindowSystem {
public:
    bool hasCompositor() override { return compositor; }
    void prepare(QWidget& window, const ScreenInfo& screen, bool translucent) override;
    // Holds a picture of `screenColour` at the screen's pixel size.
    void holdScreen(QWidget& window, const ScreenInfo& screen) override;
    QImage heldPicture(QWidget& window) override { return m_held.value(&window); }
    // Paints the whole frame (over the held picture, if any) into the window's image.
    void present(QWidget& window, const OverlayFrame& frame, bool whole) override;
    // Shows the window and presents `frame` whole in it.
    void orderFront(QWidget& window, const OverlayFrame& frame, bool makeKey) override;
    void orderOut(QWidget& window) override;
    QCoro::Task<> waitUntilOffScreen() override;
    void warmUp() override { log.append(QStringLiteral("warm up")); }
    void releaseWarmResources() override { log.append(QStringLiteral("release")); }

    bool compositor = true;
    QColor screenColour = QColor(40, 120, 200);
    QStringList log;
    QWidget* keyWindow = nullptr;

    // What the window shows: its last frame, at the screen's pixel size.
    QImage shown(const QWidget& window) const { return m_shown.value(&window); }
    QImage held(const QWidget& window) const { return m_held.value(&window); }

private:
    QString idOf(const QWidget& window) const;

    QHash<const QWidget*, QString> m_ids;
    QHash<const QWidget*, double> m_scales;
    QHash<const QWidget*, QImage> m_held;
    QHash<const QWidget*, QImage> m_shown;
};
