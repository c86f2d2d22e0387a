/*
 * Each capture is recorded before any scripted error, then drawn by `painter` or filled with a
 * colour chosen by window or display id at the configured size.
 */
#include "platform/fake/FakeScreenCaptureBackend.h"

ShareableContent FakeScreenCaptureBackend::shareableContent()
{
    std::lock_guard lock(m_mutex);
    // Counted before the error check, so failed queries count too.
    ++m_contentQueries;
    if (contentError)
        throw *contentError;
    return content;
}

QImage FakeScreenCaptureBackend::captureImage(const ContentFilter& filter, const StreamConfiguration& configuration)
{
    {
        std::lock_guard lock(m_mutex);
        m_captures.append({ filter, configuration });
    }
    if (captureError)
        throw *captureError;
    if (painter)
        return painter(filter, configuration);
    // A window filter without a window falls back to the display id.
    const quint32 id = filter.kind == ContentFilter::Kind::window && filter.window ? filter.window->windowID
                                                                                   : filter.display.displayID;
    QImage image(configuration.width, configuration.height, QImage::Format_RGB32);
    // Ids missing from `colours` are filled grey.
    image.fill(colours.value(id, QColor(Qt::gray)));
    return image;
}

bool FakeScreenCaptureBackend::requestAccess()
{
    std::lock_guard lock(m_mutex);
    ++m_accessRequests;
    // With grantOnRequest, one request grants access for later preflight checks too.
    if (grantOnRequest)
        accessGranted = true;
    return accessGranted;
}

QList<FakeScreenCaptureBackend::Capture> FakeScreenCaptureBackend::captures() const
{
    std::lock_guard lock(m_mutex);
    return m_captures;
}

int FakeScreenCaptureBackend::contentQueries() const
{
    std::lock_guard lock(m_mutex);
    return m_contentQueries;
}

int FakeScreenCaptureBackend::accessRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_accessRequests;
}
