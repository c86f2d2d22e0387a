/*
 * Keeps a snapshot of the provider's screens, replaced whenever the provider reports changed
 * screen parameters. Point lookups run against that snapshot using the containment rule below.
 * Only activeScreen asks the provider anything further: the pointer location and the main screen.
 */
#include "Capture/DisplayCoordinator.h"

#include "base/NotificationCenter.h"
#include "platform/ScreenProvider.h"

DisplayCoordinator::DisplayCoordinator(ScreenProvider& provider, NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_provider(provider)
    , m_notifications(notifications)
    , m_screens(provider.screens())
{
    connect(&provider, &ScreenProvider::screenParametersChanged, this, &DisplayCoordinator::refresh);
}

DisplayCoordinator& DisplayCoordinator::shared()
{
    static DisplayCoordinator* coordinator
        = new DisplayCoordinator(ScreenProvider::system(), NotificationCenter::defaultCenter());
    return *coordinator;
}

void DisplayCoordinator::refresh()
{
    m_screens = m_provider.screens();
    // Qt observers hear of the new list first, then the notification centre's observers.
    Q_EMIT screensChanged();
    m_notifications.post(displaysDidChange);
}

bool DisplayCoordinator::contains(const QRectF& rect, QPointF point)
{
    // With side-by-side frames spanning x 0–1920 and 1920–3840, x = 1920 falls only in the
    // right-hand one.
    return rect.left() <= point.x() && point.x() < rect.right() && rect.top() < point.y() && point.y() <= rect.bottom();
}

ScreenInfo DisplayCoordinator::activeScreen() const
{
    if (std::optional<ScreenInfo> underPointer = screen(m_provider.pointerLocation()))
        return *underPointer;
    if (std::optional<ScreenInfo> main = m_provider.mainScreen())
        return *main;
    if (!m_screens.isEmpty())
        return m_screens.first();
    return ScreenInfo { std::nullopt, QRectF(), QRectF(), 1.0, QString() };
}

std::optional<ScreenInfo> DisplayCoordinator::screen(QPointF containing) const
{
    // The first matching screen in snapshot order wins.
    for (const ScreenInfo& s : m_screens) {
        if (contains(s.frame, containing))
            return s;
    }
    return std::nullopt;
}
