#include "platform/linux/PngWorkspaceCache.h"

#include <QCoreApplication>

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
    if (!QCoreApplication::instance())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_kept = std::move(workspace);
        m_keptAt = std::chrono::steady_clock::now();
    }
    m_idle.restart();
}

std::size_t PngWorkspaceCache::keptBytes()
{
    std::lock_guard lock(m_mutex);
    return m_kept ? m_kept->length() : 0;
}

void PngWorkspaceCache::release()
{
    std::unique_ptr<PngWorkspace> released;
    std::lock_guard lock(m_mutex);
    // A later encode may have given a workspace back while its restart was on its way: that one
    // waits for its own turn.
    if (std::chrono::steady_clock::now() - m_keptAt >= keptFor)
        released = std::move(m_kept);
}
