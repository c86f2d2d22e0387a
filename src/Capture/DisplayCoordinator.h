#pragma once

#include "platform/ScreenInfo.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <optional>

class NotificationCenter;
class ScreenProvider;

// The observable list of screens, refreshed when monitors change, and the lookups of the
// screen under the pointer, the screen holding a point and a screen's display id. Main
// thread only.
class DisplayCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ScreenInfo> screens READ screens NOTIFY screensChanged)

public:
    static inline const QString displaysDidChange = QStringLiteral("DisplayCoordinator.displaysDidChange");

    DisplayCoordinator(ScreenProvider& provider, NotificationCenter& notifications, QObject* parent = nullptr);
    static DisplayCoordinator& shared();

    // In the platform's order; the first is the primary screen.
    QList<ScreenInfo> screens() const { return m_screens; }
    // The first screen holding the pointer, else the platform's main screen, else the first
    // screen. With no screen at all: a screen without display id or frame, which every
    // capture turns into displayNotFound.
    ScreenInfo activeScreen() const;
    std::optional<ScreenInfo> screen(QPointF containing) const;
    std::optional<quint32> displayID(const ScreenInfo& screen) const { return screen.displayID; }

    // The containment rule of every global-point test: minX ≤ x < maxX and minY < y ≤ maxY,
    // so a shared edge belongs to the right-hand or the lower screen.
    static bool contains(const QRectF& rect, QPointF point);

Q_SIGNALS:
    void screensChanged();

private:
    void refresh();

    ScreenProvider& m_provider;
    NotificationCenter& m_notifications;
    QList<ScreenInfo> m_screens;
};
