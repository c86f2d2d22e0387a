#include "platform/linux/X11CaptureStream.h"

#include "base/SystemLog.h"
#include "platform/linux/MonotonicClock.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <pthread.h>
#include <time.h>

namespace {

// Without a minimum interval the stream takes at most this many frames a second.
constexpr qint64 defaultIntervalNs = 1000000000 / 60;

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size() || a.bytesPerLine() != b.bytesPerLine())
        return false;
    return std::memcmp(a.constBits(), b.constBits(), size_t(a.sizeInBytes())) == 0;
}

} // namespace

X11CaptureStream::X11CaptureStream(
    ContentFilter filter, StreamConfiguration configuration, CaptureStreamDelegate* delegate, GrabberMaker makeGrabber)
    : m_filter(std::move(filter))
    , m_configuration(std::move(configuration))
    , m_delegate(delegate)
    , m_makeGrabber(std::move(makeGrabber))
{
}

X11CaptureStream::~X11CaptureStream()
{
    // Stopping joins the threads even after a stop; only then does it say it was not
    // capturing, which is no news.
    const bool running = m_running;
    try {
        stopCapture();
    } catch (const AppError& error) {
        if (running)
            SystemLog::line(QStringLiteral("Capture stream did not stop cleanly: ") + error.localizedDescription());
    }
}

void X11CaptureStream::addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type)
{
    if (type == CaptureStreamOutput::Type::microphone)
        throw AppError(QStringLiteral("This stream does not capture the microphone"));
    if (this->output(type))
        throw AppError(QStringLiteral("The stream already has an output of that type"));
    m_outputs.append({ type, output });
}

CaptureStreamOutput* X11CaptureStream::output(CaptureStreamOutput::Type type) const
{
    for (const auto& entry : m_outputs) {
        if (entry.first == type)
            return entry.second;
    }
    return nullptr;
}

void X11CaptureStream::startCapture()
{
    if (m_running)
        throw AppError(QStringLiteral("The stream is already capturing"));
    if (m_configuration.width <= 0 || m_configuration.height <= 0)
        throw AppError(QStringLiteral("The stream has no frame size"));
    // The grabber is made on the calling thread so a missing X server or window is told now.
    std::unique_ptr<FrameGrabber> grabber = m_makeGrabber();
    // The first grab proves the content is there.
    try {
        fillPool(*grabber);
    } catch (const AppError&) {
        m_pool.clear();
        m_handedOutNs.clear();
        throw;
    }

    if (m_configuration.capturesAudio && output(CaptureStreamOutput::Type::audio)) {
        CaptureStreamOutput* audioOutput = output(CaptureStreamOutput::Type::audio);
        auto audio = std::make_unique<PulseRecorder>(PulseRecorder::Device::defaultSinkMonitor,
            QStringLiteral("Screen recording"), m_configuration.sampleRate, m_configuration.channelCount);
        try {
            audio->start(
                [this, audioOutput](const SampleBuffer& sample) {
                    if (m_running || m_audioDraining)
                        audioOutput->stream(*this, sample, CaptureStreamOutput::Type::audio);
                },
                [this](const QString& description) {
                    SystemLog::line(QStringLiteral("Screen recording audio stopped: ") + description);
                    if (m_delegate)
                        m_delegate->streamDidLoseAudio(*this, AppError(description));
                });
        } catch (const AppError& error) {
            // Sound was asked for: a recording that silently lacked it (or held an empty
            // track) would only be found out afterwards, so the start fails and says why.
            m_pool.clear();
            m_handedOutNs.clear();
            throw AppError(
                QStringLiteral("Could not record the audio of the captured content: ") + error.localizedDescription());
        }
        m_audio = std::move(audio);
    }

    {
        std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_grabDone = false;
        m_queue.clear();
    }
    m_endedBySystem = false;
    m_running = true;
    m_deliveryThread = std::thread([this] { deliveryLoop(); });
    m_grabThread = std::thread([this, g = std::move(grabber)]() mutable { grabLoop(std::move(g)); });
}

void X11CaptureStream::stopCapture()
{
    const MediaTime stopTime = MonotonicClock::now();
    // Audio the server captured before this moment still belongs to the recording: sound is
    // let through as draining before it stops being let through as running, or a buffer
    // that came in between would be lost.
    if (m_audio)
        m_audioDraining = true;
    const bool wasRunning = m_running.exchange(false);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_stopTime = stopTime;
    }
    m_changed.notify_all();
    if (m_audio) {
        m_audio->stop();
        m_audioDraining = false;
        m_audio.reset();
    }
    if (m_grabThread.joinable())
        m_grabThread.join();
    if (m_deliveryThread.joinable())
        m_deliveryThread.join();
    // Frames still held downstream keep their own buffers.
    m_pool.clear();
    m_handedOutNs.clear();
    if (!wasRunning && !m_endedBySystem)
        throw AppError(QStringLiteral("The stream is not capturing"));
}

size_t X11CaptureStream::poolLimit(const QSize& size, int queueDepth)
{
    // Small frames: one being grabbed, the previous one, a full queue, and two on their way
    // through a receiver. Large ones: what the budget allows.
    const size_t byFrames = size_t(std::max(1, queueDepth)) + minimumPool + 1;
    const qint64 frameBytes = std::max<qint64>(1, qint64(size.width()) * qint64(size.height()) * 4);
    const size_t byBytes = size_t(std::max<qint64>(1, poolBudgetBytes / frameBytes));
    return std::max(minimumPool, std::min(byFrames, byBytes));
}

QImage X11CaptureStream::takeBuffer(FrameGrabber& grabber, size_t& slot)
{
    // A buffer nobody else holds any more is reused. It leaves the pool while it is filled:
    // a second reference would make every write to it copy the whole frame first.
    for (size_t i = 0; i < m_pool.size(); ++i) {
        if (m_pool[i].isDetached()) {
            slot = i;
            return std::exchange(m_pool[i], QImage());
        }
    }
    const size_t depth = size_t(std::max(1, m_configuration.queueDepth));
    if (m_pool.size() >= depth + 16)
        return {};
    const QSize size(m_configuration.width, m_configuration.height);
    const qint64 now = MonotonicClock::now().convertedTo(1000000000).value;
    const auto onTheirWay = size_t(std::count_if(
        m_handedOutNs.begin(), m_handedOutNs.end(), [now](qint64 handedOut) { return now - handedOut < keptAfterNs; }));
    if (onTheirWay >= poolLimit(size, m_configuration.queueDepth))
        return {};
    QImage image = grabber.makeBuffer(size);
    if (image.isNull())
        return {};
    slot = m_pool.size();
    m_pool.emplace_back();
    m_handedOutNs.push_back(now);
    return image;
}

void X11CaptureStream::fillPool(FrameGrabber& grabber)
{
    // Buffers of an earlier run belong to another grabber.
    m_pool.clear();
    m_handedOutNs.clear();
    // The X server's first write into a new shared buffer pays for faulting in every page
    // of its mapping, which at 1080p can take longer than a frame interval. Filling the
    // buffers a running stream needs once, before the clock starts, keeps that out of the
    // recording: the one being grabbed, the previous frame (kept for comparison), and one
    // or two on their way to a receiver that lets them go once it has converted them.
    const QSize size(m_configuration.width, m_configuration.height);
    const size_t warm = std::min(warmBuffers, poolLimit(size, m_configuration.queueDepth));
    for (size_t i = 0; i < warm; ++i) {
        QImage buffer = grabber.makeBuffer(size);
        if (buffer.isNull()) {
            if (i > 0)
                break;
            buffer = QImage(size, QImage::Format_RGB32);
        }
        grabber.grab(buffer);
        m_pool.push_back(std::move(buffer));
        m_handedOutNs.push_back(0);
    }
}

void X11CaptureStream::grabLoop(std::unique_ptr<FrameGrabber> grabber)
{
    pthread_setname_np(pthread_self(), "brimlow-grab");
    const MediaTime interval = m_configuration.minimumFrameInterval;
    const qint64 intervalNs
        = interval.isValid() && interval.value > 0 ? interval.convertedTo(1000000000).value : defaultIntervalNs;
    const size_t depth = size_t(std::max(1, m_configuration.queueDepth));
    QImage previous;
    qint64 lastCompleteNs = 0;
    // The delivery thread ends once this thread has queued its last frame and it is delivered.
    struct Done {
        X11CaptureStream& stream;
        ~Done()
        {
            {
                std::lock_guard lock(stream.m_mutex);
                stream.m_grabDone = true;
            }
            stream.m_changed.notify_all();
        }
    } done { *this };
    const auto queueFrame = [&](SampleBuffer sample) {
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.size() >= depth) {
                m_queue.pop_front();
                ++m_dropped;
            }
            m_queue.push_back(std::move(sample));
        }
        m_changed.notify_all();
    };
    const auto makeFrame = [&](const QImage& image, MediaTime time, SampleBuffer::FrameStatus status) {
        SampleBuffer sample;
        sample.kind = SampleBuffer::Kind::screen;
        sample.presentationTime = time;
        sample.duration = MediaTime { intervalNs, 1000000000 };
        sample.attachments = QList<QVariantMap> { { { SampleBuffer::frameStatusKey, int(status) } } };
        sample.image = image;
        return sample;
    };
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (m_running) {
        size_t slot = 0;
        QImage buffer = takeBuffer(*grabber, slot);
        if (!buffer.isNull()) {
            const MediaTime time = MonotonicClock::now();
            try {
                grabber->grab(buffer);
            } catch (const AppError& error) {
                endBySystem(error.localizedDescription());
                return;
            }
            m_pool[slot] = buffer;
            const qint64 timeNs = time.convertedTo(1000000000).value;
            m_handedOutNs[slot] = timeNs;
            const bool still = samePixels(buffer, previous) && timeNs - lastCompleteNs < stillFrameIntervalNs;
            if (!still)
                lastCompleteNs = timeNs;
            queueFrame(
                makeFrame(buffer, time, still ? SampleBuffer::FrameStatus::idle : SampleBuffer::FrameStatus::complete));
            previous = buffer;
        } else {
            ++m_dropped;
        }
        // Fixed deadlines keep the rate.
        next.tv_nsec += intervalNs;
        while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 lateNs = (now.tv_sec - next.tv_sec) * 1000000000 + (now.tv_nsec - next.tv_nsec);
        if (lateNs >= intervalNs) {
            // A tick missed altogether is skipped; one only just missed is grabbed at once.
            const qint64 skipped = lateNs / intervalNs;
            qint64 ns = next.tv_nsec + skipped * intervalNs;
            next.tv_sec += ns / 1000000000;
            next.tv_nsec = ns % 1000000000;
        }
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            break;
        lock.unlock();
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    // The picture lasts until the stop: the last frame again, at the moment of the stop. A
    // frame recorded less than one interval before the stop already lasts until then, and a
    // repeat only milliseconds after it would leave players two pictures for one tick.
    std::unique_lock lock(m_mutex);
    const MediaTime stopTime = m_stopTime;
    lock.unlock();
    if (!previous.isNull() && !m_endedBySystem && stopTime.isValid()
        && stopTime.convertedTo(1000000000).value - lastCompleteNs >= intervalNs)
        queueFrame(makeFrame(previous, stopTime, SampleBuffer::FrameStatus::complete));
}

void X11CaptureStream::deliveryLoop()
{
    pthread_setname_np(pthread_self(), "brimlow-frames");
    CaptureStreamOutput* screen = output(CaptureStreamOutput::Type::screen);
    for (;;) {
        SampleBuffer sample;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_grabDone || !m_queue.empty(); });
            // Frames grabbed before the stop still belong to the recording.
            if (m_queue.empty())
                return;
            sample = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (screen)
            screen->stream(*this, sample, CaptureStreamOutput::Type::screen);
    }
}

void X11CaptureStream::endBySystem(const QString& description)
{
    if (!m_running.exchange(false))
        return;
    m_endedBySystem = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_delegate)
        m_delegate->streamDidStop(*this, AppError(description));
}
