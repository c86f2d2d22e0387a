/*
 * Records scrolls and activations in order, calling the test's hook after each record.
 */
#include "platform/fake/FakeScrollEventSender.h"

#include <cmath>

void FakeScrollEventSender::restorePointer(const PointerPosition& position)
{
    ++restores;
    // Every restore is counted; only a valid position moves the pointer.
    if (position.valid)
        pointer = position.native;
}

bool FakeScrollEventSender::scrollDown(QPointF global, int notches)
{
    // When unavailable, nothing moves or is recorded; otherwise the point is rounded, so (10.4,
    // 3.6) gives (10, 4).
    if (!available)
        return false;
    // The pointer goes where the wheel turns, as on a real desktop.
    pointer = QPoint(int(std::lround(global.x())), int(std::lround(global.y())));
    scrolls.append({ global, notches });
    if (onScroll)
        onScroll(notches);
    return true;
}

void FakeScrollEventSender::activateWindow(quint32 windowID)
{
    activated.append(windowID);
    if (onActivate)
        onActivate(windowID);
}
