/*
 * Plays the scroll sender with a pointer, availability flag, records and hooks that tests set and
 * read directly.
 */
#pragma once

#include "platform/ScrollEventSender.h"

#include <QList>

#include <functional>

// Records what would have been sent; a test scrolls its fake content from `onScroll`.
class FakeScrollEventSender : public ScrollEventSender {
public:
    // Always reports a valid position: the current `pointer`.
    PointerPosition pointerPosition() override { return { pointer, true }; }
    void restorePointer(const PointerPosition& position) override;
    bool scrollDown(QPointF global, int notches) override;
    void activateWindow(quint32 windowID) override;

    struct Scroll {
        QPointF at;
        int notches;
    };

    QPoint pointer { 5, 7 };
    // False makes scrollDown refuse and return false.
    bool available = true;
    QList<Scroll> scrolls;
    QList<quint32> activated;
    // Counts restorePointer calls, valid or not.
    int restores = 0;
    std::function<void(int notches)> onScroll;
    std::function<void(quint32 windowID)> onActivate;
};
