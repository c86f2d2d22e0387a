#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>

// Plays the user under Xvfb through a connection of its own: moves the real pointer,
// presses buttons and keys with XTest, opens plain windows of "another application",
// and reads what the server shows.
class XTestDriver {
public:
    XTestDriver();
    ~XTestDriver();
    XTestDriver(const XTestDriver&) = delete;
    XTestDriver& operator=(const XTestDriver&) = delete;

    bool isConnected() const;

    // Root pixels.
    void move(QPoint root);
    void press(int button = 1);
    void release(int button = 1);
    void tapKey(uint32_t keysym);

    // A mapped top-level window filled with `colour`, owned by process `pid`, listed as
    // an application named `className`; a full-screen one asks the window manager for that.
    xcb_window_t openWindow(
        QRect root, QColor colour, uint32_t pid, const QByteArray& className, bool fullScreen = false);
    void closeWindow(xcb_window_t window);
    // Asks another client's window to close, as a window manager's close box does
    // (WM_DELETE_WINDOW).
    void requestClose(xcb_window_t window);

    // Whether a window manager has taken over: it lists a probe window among its clients
    // (one that starts ignores the map requests that come before it is ready).
    bool windowManagerRuns(int timeoutMs);

    // Mapped override-redirect top-level windows of process `pid`: the overlay's.
    int mappedOverlays(uint32_t pid) const;
    QImage grab(QRect root) const;
    // Every request so far has been carried out.
    void sync() const;

private:
    xcb_atom_t atom(const char* name) const;

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};
