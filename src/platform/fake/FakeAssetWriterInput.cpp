/*
 * Records each accepted buffer under a mutex so tests can read the list from another thread;
 * readiness comes from `ready` and a countdown of appends, and `admit` may refuse a buffer before
 * it is counted.
 */
#include "platform/fake/FakeAssetWriterInput.h"

FakeAssetWriterInput::FakeAssetWriterInput(MediaType type, QSize size)
    : size(size)
    , m_type(type)
{
}

bool FakeAssetWriterInput::isReadyForMoreMediaData() const
{
    // A readyForAppends of -1 never reaches zero, so it means no limit; 0 means busy.
    return ready && readyForAppends != 0;
}

bool FakeAssetWriterInput::append(const SampleBuffer& sample)
{
    if (!isReadyForMoreMediaData())
        return false;
    if (admit && !admit())
        return false;
    if (readyForAppends > 0)
        --readyForAppends;
    const int tag = sample.audio && !sample.audio->samples.empty() ? int(sample.audio->samples.front()) : -1;
    std::lock_guard lock(m_mutex);
    m_appended.append({ sample.kind, sample.presentationTime, sample.duration, sample.image.size(), tag });
    return true;
}

QList<FakeAssetWriterInput::Appended> FakeAssetWriterInput::appended() const
{
    std::lock_guard lock(m_mutex);
    return m_appended;
}
