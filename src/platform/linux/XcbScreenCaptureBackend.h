#pragma once

#include "platform/ScreenCaptureBackend.h"
#include "platform/ScreenInfo.h"

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class XcbConnection;
class XcbShmGrabber;

// Screen capture on X11 through a connection of our own (see XcbConnection): RandR
// monitors are the displays, the window manager's client list (or the root's mapped
// children) the windows, and one-shot images come from MIT-SHM grabs, with our own windows
// painted over from what lies beneath them (XcbWindowEraser) and single windows read from
// their Composite pixmaps. Calls are serialised. The connection is made on first use (and
// tried again while the server cannot be reached); once lost it is not made again.
class XcbScreenCaptureBackend : public ScreenCaptureBackend {
public:
    // An empty name uses $DISPLAY.
    explicit XcbScreenCaptureBackend(QByteArray displayName = {});
    ~XcbScreenCaptureBackend() override;

    ShareableContent shareableContent() override;
    QImage captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) override;
    bool preflightAccess() override;
    bool requestAccess() override;

    // The screens as the screen list reports them (primary first), so window and display
    // frames come out in the same points and from the same origin. Displays missing from
    // it have scale 1; without any, the first monitor is the primary one.
    void setScreens(const QList<ScreenInfo>& screens);

    // The shared memory of the last grab is kept for the next one, which then costs no page
    // faults; once no capture has come for this long, it goes back to the system.
    static constexpr std::chrono::milliseconds warmPeriod = std::chrono::seconds(55);
    // Called (on the capturing thread) after every capture, to restart the warm period.
    void setCaptureObserver(std::function<void()> observer) { m_captureObserver = std::move(observer); }
    // Gives back the kept grab memory and what the allocator holds free. Any thread.
    void releaseWarmMemory();

private:
    bool connect();
    QImage captureDisplay(const ContentFilter& filter, const StreamConfiguration& configuration);
    QImage captureWindow(const ContentFilter& filter, const StreamConfiguration& configuration);

    std::mutex m_mutex;
    QByteArray m_displayName;
    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<XcbShmGrabber> m_grabber;
    QHash<quint32, double> m_scales;
    std::optional<quint32> m_primaryID;
    std::function<void()> m_captureObserver;
};
