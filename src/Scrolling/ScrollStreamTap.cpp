#include "Scrolling/ScrollStreamTap.h"

#include "Capture/CaptureEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

void ScrollStreamTap::stream(CaptureStream&, const SampleBuffer& sample, CaptureStreamOutput::Type type)
{
    if (type != CaptureStreamOutput::Type::screen)
        return;
    if (!CaptureEngine::isCompleteFrame(sample))
        return;
    std::optional<QImage> image = CaptureEngine::cgImage(sample);
    if (!image)
        return;
    // The frame replaced is released outside the lock: it may be the stream's last hold on it.
    std::optional<QImage> older;
    {
        std::lock_guard lock(m_lock);
        older = std::exchange(m_latestImage, std::move(image));
    }
}

void ScrollStreamTap::streamDidStop(CaptureStream&, const AppError& error)
{
    StoppedHandler handler;
    {
        std::lock_guard lock(m_lock);
        handler = m_onStopped;
    }
    if (!handler || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handler, error] { handler(error); }, Qt::QueuedConnection);
}

std::optional<QImage> ScrollStreamTap::latestImage() const
{
    std::lock_guard lock(m_lock);
    return m_latestImage;
}

void ScrollStreamTap::clear()
{
    std::optional<QImage> older;
    std::lock_guard lock(m_lock);
    older = std::exchange(m_latestImage, std::nullopt);
}

void ScrollStreamTap::setOnStopped(StoppedHandler handler)
{
    std::lock_guard lock(m_lock);
    m_onStopped = std::move(handler);
}
