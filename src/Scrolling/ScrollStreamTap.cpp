/*
 * Runs on the stream's delivery thread. Each complete screen frame is converted to an image,
 * compared with the frame stored before it, and stored as the newest, together with a sequence
 * count and a repeats flag that latest() hands to the capture loop. One mutex guards every field.
 * Comparing frames and releasing replaced ones happen with the mutex unlocked, so the lock is held
 * only to copy or swap. When the stream ends by itself, the stop handler is copied under the lock
 * and posted to the main thread.
 */
#include "Scrolling/ScrollStreamTap.h"

#include "Capture/CaptureEngine.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Equal colours in `rect` (the whole frame when none), whatever the undefined fourth byte of
// screen pixels holds.
bool sameColours(const QImage& a, const QImage& b, const std::optional<QRect>& rect)
{
    // Frames of different size or format, or of any depth other than 32 bits, never count as
    // repeats.
    if (a.size() != b.size() || a.format() != b.format() || a.depth() != 32)
        return false;
    // Clipped to the frame; a compared rect of (0,100,200,50) on a 100×120 frame checks
    // (0,100,100,20). An empty intersection compares no pixels and returns true.
    const QRect area = rect ? (*rect & a.rect()) : a.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // Masking drops the top byte of each 32-bit pixel: 0xFF102030 against 0x00102030 XORs
            // to 0xFF000000, which masks to 0, so the pixels count as equal.
            if ((p[x] ^ q[x]) & 0x00ffffffu)
                return false;
        }
    }
    return true;
}

} // namespace

void ScrollStreamTap::stream(CaptureStream&, const SampleBuffer& sample, CaptureStreamOutput::Type type)
{
    // Audio, incomplete frames and failed conversions return early, leaving the stored frame, the
    // sequence and the repeats flag untouched.
    if (type != CaptureStreamOutput::Type::screen)
        return;
    if (!CaptureEngine::isCompleteFrame(sample))
        return;
    std::optional<QImage> image = CaptureEngine::cgImage(sample);
    if (!image)
        return;
    // Compared outside the lock with a shallow copy of the frame before.
    std::optional<QRect> compared;
    std::optional<QImage> before;
    {
        std::lock_guard lock(m_lock);
        compared = m_comparedRect;
        before = m_latestImage;
    }
    const bool repeats = before && sameColours(*before, *image, compared);
    // Drops this extra reference before the swap, so the stored frame is not kept alive by it.
    before.reset();
    // The frame replaced is released outside the lock: it may be the stream's last hold on it.
    std::optional<QImage> older;
    {
        std::lock_guard lock(m_lock);
        older = std::exchange(m_latestImage, std::move(image));
        // Counts every stored frame, so a caller can tell a new frame from one it has already
        // read.
        ++m_sequence;
        m_repeatsPrevious = repeats;
    }
}

void ScrollStreamTap::streamDidStop(CaptureStream&, const AppError& error)
{
    StoppedHandler handler;
    {
        std::lock_guard lock(m_lock);
        handler = m_onStopped;
    }
    // Nothing is posted without a handler, or once there is no application object to queue onto.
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

ScrollStreamTap::Latest ScrollStreamTap::latest() const
{
    std::lock_guard lock(m_lock);
    return { m_latestImage, m_sequence, m_repeatsPrevious };
}

void ScrollStreamTap::setComparedRect(std::optional<QRect> rect)
{
    std::lock_guard lock(m_lock);
    m_comparedRect = rect;
}

void ScrollStreamTap::clear()
{
    // Declared before the guard, so the replaced frame is destroyed only after the mutex unlocks.
    std::optional<QImage> older;
    std::lock_guard lock(m_lock);
    older = std::exchange(m_latestImage, std::nullopt);
    m_repeatsPrevious = false;
}

void ScrollStreamTap::setOnStopped(StoppedHandler handler)
{
    std::lock_guard lock(m_lock);
    m_onStopped = std::move(handler);
}
