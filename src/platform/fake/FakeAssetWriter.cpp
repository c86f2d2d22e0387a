/*
 * The writer's status moves from unknown to writing in startWriting, then to completed, failed or
 * cancelled. Each lifecycle call is appended to a list under the mutex for the test to read. Each
 * input it adds gets a callback into admitAppend, which applies the configured failure mode to
 * every append.
 */
#include "platform/fake/FakeAssetWriter.h"

#include "base/AppError.h"

#include <QFile>

FakeAssetWriter::FakeAssetWriter(QString path)
    : m_path(std::move(path))
{
}

std::shared_ptr<AssetWriterInput> FakeAssetWriter::makeVideoInput(const AssetWriterInput::VideoSettings& settings)
{
    return std::make_shared<FakeAssetWriterInput>(
        AssetWriterInput::MediaType::video, QSize(settings.width, settings.height));
}

std::shared_ptr<AssetWriterInput> FakeAssetWriter::makeAudioInput(const AssetWriterInput::AudioSettings& settings)
{
    // Kept so a test can check the audio settings asked for last.
    audioSettings = settings;
    return std::make_shared<FakeAssetWriterInput>(AssetWriterInput::MediaType::audio);
}

bool FakeAssetWriter::canAdd(const AssetWriterInput& input) const
{
    return input.mediaType() == AssetWriterInput::MediaType::video ? !refusesVideo : !refusesAudio;
}

QString FakeAssetWriter::errorDescription() const
{
    return m_status == Status::failed ? failureDescription : QString();
}

void FakeAssetWriter::fail()
{
    m_status = Status::failed;
}

bool FakeAssetWriter::admitAppend()
{
    if (m_status != Status::writing)
        return false;
    // Only the append failure modes need the countdown, so other modes admit appends without
    // locking.
    if (failure != Failure::append && failure != Failure::appendThrows)
        return true;
    std::lock_guard lock(m_mutex);
    // With appendsBeforeFailure = 2, the first two appends pass and the third fails, either by
    // refusal or by throwing.
    if (appendsBeforeFailure > 0) {
        --appendsBeforeFailure;
        return true;
    }
    // Throwing leaves the status at writing, unlike a refused append.
    if (failure == Failure::appendThrows)
        throw AppError(failureDescription);
    m_status = Status::failed;
    return false;
}

void FakeAssetWriter::add(std::shared_ptr<AssetWriterInput> input)
{
    // Assumes the input came from makeVideoInput or makeAudioInput, which build
    // FakeAssetWriterInput.
    auto fake = std::static_pointer_cast<FakeAssetWriterInput>(input);
    // The callback refers to this writer, so appends must stop before the writer is destroyed.
    fake->admit = [this] { return admitAppend(); };
    std::lock_guard lock(m_mutex);
    (fake->mediaType() == AssetWriterInput::MediaType::video ? m_video : m_audio) = fake;
}

bool FakeAssetWriter::startWriting()
{
    record(QStringLiteral("startWriting"));
    // Recorded before the failure check, so a refused start still appears in calls().
    if (failure == Failure::start) {
        fail();
        return false;
    }
    QFile file(m_path);
    // Failing to create the file also fails the writer, and errorDescription() then reports the
    // disk-full message too.
    if (!file.open(QIODevice::WriteOnly)) {
        m_status = Status::failed;
        return false;
    }
    file.write("fake");
    m_status = Status::writing;
    return true;
}

void FakeAssetWriter::startSession(MediaTime sourceTime)
{
    record(QStringLiteral("startSession %1/%2").arg(sourceTime.value).arg(sourceTime.timescale));
}

void FakeAssetWriter::finishWriting()
{
    record(QStringLiteral("finishWriting"));
    if (failure == Failure::finish)
        fail();
    else
        m_status = Status::completed;
}

void FakeAssetWriter::cancelWriting()
{
    record(QStringLiteral("cancelWriting"));
    m_status = Status::cancelled;
}

std::shared_ptr<FakeAssetWriterInput> FakeAssetWriter::videoInput() const
{
    std::lock_guard lock(m_mutex);
    return m_video;
}

std::shared_ptr<FakeAssetWriterInput> FakeAssetWriter::audioInput() const
{
    std::lock_guard lock(m_mutex);
    return m_audio;
}

QStringList FakeAssetWriter::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeAssetWriter::record(const QString& call)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(call);
}
