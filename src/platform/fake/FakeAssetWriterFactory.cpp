/*
 * Gives the code under test writers that it owns through unique_ptr, while the factory keeps a
 * shared_ptr to each underlying FakeAssetWriter. A test can therefore inspect a writer after the
 * engine has destroyed its handle. Each writer takes the factory's failure settings at the moment
 * it is made.
 */
#include "platform/fake/FakeAssetWriterFactory.h"

namespace {

// Hands the engine sole ownership in name while the factory keeps the writer readable.
class SharedWriter : public AssetWriter {
public:
    explicit SharedWriter(std::shared_ptr<FakeAssetWriter> writer)
        : m_writer(std::move(writer))
    {
    }
    Status status() const override { return m_writer->status(); }
    QString errorDescription() const override { return m_writer->errorDescription(); }
    std::shared_ptr<AssetWriterInput> makeVideoInput(const AssetWriterInput::VideoSettings& s) override
    {
        return m_writer->makeVideoInput(s);
    }
    std::shared_ptr<AssetWriterInput> makeAudioInput(const AssetWriterInput::AudioSettings& s) override
    {
        return m_writer->makeAudioInput(s);
    }
    bool canAdd(const AssetWriterInput& input) const override { return m_writer->canAdd(input); }
    void add(std::shared_ptr<AssetWriterInput> input) override { m_writer->add(std::move(input)); }
    bool startWriting() override { return m_writer->startWriting(); }
    void startSession(MediaTime sourceTime) override { m_writer->startSession(sourceTime); }
    void finishWriting() override { m_writer->finishWriting(); }
    void cancelWriting() override { m_writer->cancelWriting(); }

private:
    std::shared_ptr<FakeAssetWriter> m_writer;
};

} // namespace

std::unique_ptr<AssetWriter> FakeAssetWriterFactory::makeWriter(const QString& path, FileType)
{
    // Thrown before any writer exists, so writersMade() does not count the attempt.
    if (makeError)
        throw *makeError;
    // Settings are copied now; changing the factory's fields later affects only writers made
    // afterwards.
    auto writer = std::make_shared<FakeAssetWriter>(path);
    writer->refusesVideo = refusesVideo;
    writer->refusesAudio = refusesAudio;
    writer->failure = failure;
    writer->appendsBeforeFailure = appendsBeforeFailure;
    std::lock_guard lock(m_mutex);
    m_writers.push_back(writer);
    // The wrapper forwards every call, so destroying it leaves the shared writer alive in
    // m_writers.
    return std::make_unique<SharedWriter>(writer);
}

std::shared_ptr<FakeAssetWriter> FakeAssetWriterFactory::lastWriter() const
{
    std::lock_guard lock(m_mutex);
    // Null until the first writer is made.
    return m_writers.empty() ? nullptr : m_writers.back();
}

int FakeAssetWriterFactory::writersMade() const
{
    std::lock_guard lock(m_mutex);
    return int(m_writers.size());
}
