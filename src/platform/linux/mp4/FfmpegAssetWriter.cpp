/*
 * Drives a set of FfmpegInput tracks and one FfmpegMuxer through a status machine. Inputs are
 * added, and their encoders opened, only while the status is unknown. startWriting() opens the
 * file, startSession() starts every track's encoder thread at a common source time, and
 * finishWriting() or cancelWriting() ends those threads before closing or abandoning the muxer.
 * Failures from opening, from the tracks or from the muxer all surface through errorDescription().
 */
#include "platform/linux/mp4/FfmpegAssetWriter.h"

#include "base/AppError.h"
#include "platform/linux/mp4/FfmpegAudioInput.h"
#include "platform/linux/mp4/FfmpegVideoInput.h"

#include <algorithm>

FfmpegAssetWriter::FfmpegAssetWriter(QString path)
    : m_muxer(std::move(path))
{
}

FfmpegAssetWriter::~FfmpegAssetWriter()
{
    if (m_status == Status::writing)
        cancelWriting();
}

QString FfmpegAssetWriter::errorDescription() const
{
    // Precedence: a recorded failure first, then the first failed track's own message, then
    // whatever the muxer recorded.
    if (!m_error.isEmpty())
        return m_error;
    for (const auto& input : m_inputs) {
        if (input->hasFailed())
            return input->failure();
    }
    return m_muxer.errorDescription();
}

std::shared_ptr<AssetWriterInput> FfmpegAssetWriter::makeVideoInput(const AssetWriterInput::VideoSettings& settings)
{
    return std::make_shared<FfmpegVideoInput>(settings);
}

std::shared_ptr<AssetWriterInput> FfmpegAssetWriter::makeAudioInput(const AssetWriterInput::AudioSettings& settings)
{
    return std::make_shared<FfmpegAudioInput>(settings);
}

bool FfmpegAssetWriter::canAdd(const AssetWriterInput& input) const
{
    // Only FfmpegInput objects pass, because add() casts to that type. Nothing is accepted once
    // writing has started or ended.
    if (m_status != Status::unknown || !dynamic_cast<const FfmpegInput*>(&input))
        return false;
    // One track of each kind.
    return std::none_of(m_inputs.begin(), m_inputs.end(),
        [&](const auto& existing) { return existing->mediaType() == input.mediaType(); });
}

void FfmpegAssetWriter::add(std::shared_ptr<AssetWriterInput> input)
{
    if (!canAdd(*input))
        return;
    auto track = std::static_pointer_cast<FfmpegInput>(input);
    m_inputs.push_back(track);
    // The encoder is opened now, before any sample exists: opening libx264 and setting up
    // its conversion takes tens of milliseconds, which the first frames would otherwise wait
    // for. A failure is kept for startWriting(), where the caller looks for it.
    if (m_openError.isEmpty()) {
        try {
            // Once one encoder has failed to open, later tracks are still listed but their open()
            // is skipped.
            track->open(m_muxer);
        } catch (const AppError& error) {
            m_openError = error.localizedDescription();
        }
    }
}

bool FfmpegAssetWriter::startWriting()
{
    if (m_status != Status::unknown)
        return false;
    if (!m_openError.isEmpty()) {
        setFailed(m_openError);
        return false;
    }
    if (!m_muxer.open()) {
        setFailed(m_muxer.errorDescription());
        return false;
    }
    m_status = Status::writing;
    return true;
}

void FfmpegAssetWriter::startSession(MediaTime sourceTime)
{
    if (m_status != Status::writing)
        return;
    for (const auto& input : m_inputs)
        input->begin(sourceTime);
}

void FfmpegAssetWriter::finishWriting()
{
    if (m_status != Status::writing)
        return;
    // Each track's finish() drains its encoder and joins its thread before the muxer writes the
    // trailer, so every packet is handed over before the file is closed.
    for (const auto& input : m_inputs)
        input->finish();
    const bool closed = m_muxer.finish();
    const bool inputsFailed
        = std::any_of(m_inputs.begin(), m_inputs.end(), [](const auto& input) { return input->hasFailed(); });
    // m_error is still empty here, so errorDescription() reports the failed track's message or the
    // muxer's.
    if (!closed || inputsFailed)
        setFailed(errorDescription());
    else
        m_status = Status::completed;
}

void FfmpegAssetWriter::cancelWriting()
{
    if (m_status != Status::writing)
        return;
    for (const auto& input : m_inputs)
        input->abort();
    m_muxer.abandon();
    m_status = Status::cancelled;
}

void FfmpegAssetWriter::setFailed(const QString& description)
{
    m_error = description;
    m_status = Status::failed;
}
