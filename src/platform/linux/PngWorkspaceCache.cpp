#include "platform/linux/PngWorkspaceCache.h"

#include <QCoreApplication>
#include <QTimer>

PngWorkspaceCache& PngWorkspaceCache::shared()
{
    static PngWorkspaceCache cache;
    return cache;
}

std::unique_ptr<PngWorkspace> PngWorkspaceCache::take(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_kept && m_kept->length() >= bytes)
            return std::move(m_kept);
        m_kept.reset();
    }
    auto workspace = std::make_unique<PngWorkspace>(bytes);
    if (!workspace->data())
        return nullptr;
    return workspace;
}

void PngWorkspaceCache::give(std::unique_ptr<PngWorkspace> workspace)
{
    // Without the application's event loop nothing would ever let it go.
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_kept = std::move(workspace);
        m_keptAt = std::chrono::steady_clock::now();
    }
    QMetaObject::invokeMethod(
        application, [this] { releaseWhenIdle(keptFor); }, Qt::QueuedConnection);
}

std::size_t PngWorkspaceCache::keptBytes()
{
    std::lock_guard lock(m_mutex);
    return m_kept ? m_kept->length() : 0;
}

void PngWorkspaceCache::releaseWhenIdle(std::chrono::milliseconds after)
{
    QTimer::singleShot(after + std::chrono::milliseconds(100), Qt::PreciseTimer, QCoreApplication::instance(), [this] {
        std::unique_ptr<PngWorkspace> released;
        std::lock_guard lock(m_mutex);
        if (!m_kept)
            return;
        const auto idle = std::chrono::steady_clock::now() - m_keptAt;
        if (idle >= keptFor)
            released = std::move(m_kept);
        else
            releaseWhenIdle(std::chrono::ceil<std::chrono::milliseconds>(keptFor - idle));
    });
}
