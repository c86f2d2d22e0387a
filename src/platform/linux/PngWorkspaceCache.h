#pragma once

#include "base/IdleRelease.h"
#include "platform/linux/PngWorkspace.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>

// Keeps the last workspace for a few seconds: captures in quick succession then find its pages
// already there, and a minute later the process holds none of it.
class PngWorkspaceCache {
public:
    static PngWorkspaceCache& shared();

    // The kept workspace when it is large enough, else a new one; nullptr when none can be mapped.
    std::unique_ptr<PngWorkspace> take(std::size_t bytes);
    // Keeps the workspace until it has been idle a few seconds (needs a running event loop;
    // without an application it is let go at once).
    void give(std::unique_ptr<PngWorkspace> workspace);
    std::size_t keptBytes();

private:
    static constexpr std::chrono::milliseconds keptFor = std::chrono::seconds(5);

    void release();

    std::mutex m_mutex;
    std::unique_ptr<PngWorkspace> m_kept;
    std::chrono::steady_clock::time_point m_keptAt;
    IdleRelease m_idle { keptFor, [this] { release(); } };
};
