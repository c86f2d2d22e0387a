/*
 * Passes delivered buffers to the handler given to start, only while running.
 */
#include "platform/fake/FakeMicrophoneSource.h"

void FakeMicrophoneSource::start(SampleHandler handler)
{
    // Counted first, so a start that throws still counts.
    ++m_starts;
    if (beforeStart)
        beforeStart();
    if (startError)
        throw *startError;
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
    m_running = true;
}

void FakeMicrophoneSource::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_handler = nullptr;
}

void FakeMicrophoneSource::deliver(const SampleBuffer& sample)
{
    // The handler runs under the lock, so stop waits for any delivery in progress.
    std::lock_guard lock(m_mutex);
    if (m_running && m_handler)
        m_handler(sample);
}
