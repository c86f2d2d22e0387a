#include "platform/linux/PulseRecorder.h"

#include "platform/AppError.h"
#include "platform/BundleInfo.h"
#include "platform/linux/MonotonicClock.h"

#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int chunkMs = 10;

struct LoopLock {
    pa_threaded_mainloop* loop;
    explicit LoopLock(pa_threaded_mainloop* l)
        : loop(l)
    {
        pa_threaded_mainloop_lock(loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop); }
};

// One short-lived connection for questions about the server.
class Probe {
public:
    Probe()
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "BrimlowDesktop probe");
        pa_context_set_state_callback(
            m_context, [](pa_context*, void* loop) { pa_threaded_mainloop_signal((pa_threaded_mainloop*)loop, 0); },
            m_loop);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            m_error = pa_context_errno(m_context);
            return;
        }
        pa_threaded_mainloop_start(m_loop);
        LoopLock lock(m_loop);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                m_error = pa_context_errno(m_context);
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }
    ~Probe()
    {
        pa_threaded_mainloop_stop(m_loop);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }

    bool ready() const { return m_error == 0; }
    int error() const { return m_error; }

    std::optional<QString> resolve(PulseRecorder::Device device)
    {
        if (!ready())
            return std::nullopt;
        struct Answer {
            pa_threaded_mainloop* loop;
            QString sink, source, monitorName;
            bool isMonitor = false;
            bool found = false;
        } answer { m_loop, {}, {}, {}, false, false };
        LoopLock lock(m_loop);
        wait(pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (info) {
                    a->sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
                    a->source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
                }
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &answer));
        if (device == PulseRecorder::Device::defaultSinkMonitor) {
            if (answer.sink.isEmpty())
                return std::nullopt;
            wait(pa_context_get_sink_info_by_name(
                m_context, answer.sink.toUtf8().constData(),
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    auto* a = static_cast<Answer*>(data);
                    if (info && !eol) {
                        a->monitorName = QString::fromUtf8(info->monitor_source_name);
                        a->found = true;
                    }
                    pa_threaded_mainloop_signal(a->loop, 0);
                },
                &answer));
            return answer.found ? std::optional(answer.monitorName) : std::nullopt;
        }
        if (answer.source.isEmpty())
            return std::nullopt;
        wait(pa_context_get_source_info_by_name(
            m_context, answer.source.toUtf8().constData(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (info && !eol) {
                    a->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
                    a->found = true;
                }
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &answer));
        // With no input device the server falls back to a sink's monitor: that is no microphone.
        if (!answer.found || answer.isMonitor)
            return std::nullopt;
        return answer.source;
    }

private:
    void wait(pa_operation* operation)
    {
        if (!operation)
            return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        pa_operation_unref(operation);
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    int m_error = 0;
};

} // namespace

PulseRecorder::PulseRecorder(Device device, QString streamName, int sampleRate, int channelCount)
    : m_device(device)
    , m_name(std::move(streamName))
    , m_rate(sampleRate)
    , m_channels(channelCount)
    , m_clock(sampleRate)
{
}

PulseRecorder::~PulseRecorder()
{
    stop();
}

PulseRecorder::Access PulseRecorder::probeAccess()
{
    Probe probe;
    if (probe.ready())
        return Access::granted;
    return probe.error() == PA_ERR_ACCESS || probe.error() == PA_ERR_AUTHKEY ? Access::refused : Access::noServer;
}

std::optional<QString> PulseRecorder::resolve(Device device)
{
    Probe probe;
    return probe.resolve(device);
}

void PulseRecorder::start(SampleHandler onSample, ErrorHandler onError)
{
    stop();
    const std::optional<QString> source = resolve(m_device);
    if (!source)
        throw AppError(m_device == Device::defaultSource ? QStringLiteral("The sound server has no input device")
                                                         : QStringLiteral("The sound server has no output to record"));
    m_onSample = std::move(onSample);
    m_onError = std::move(onError);
    m_clock.reset();
    m_failed = false;

    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_loop, "brimlow-pulse");
    const QByteArray appName = BundleInfo::main().value(BundleInfo::displayNameKey).toString().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), appName.constData());
    pa_context_set_state_callback(m_context, contextStateCallback, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        const QString error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        teardown();
        throw AppError(QStringLiteral("Could not reach the sound server: ") + error);
    }
    pa_threaded_mainloop_start(m_loop);

    QString failure;
    {
        LoopLock lock(m_loop);
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
                failure = QStringLiteral("Could not reach the sound server: ")
                    + QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
                break;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
        if (failure.isEmpty()) {
            const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, uint32_t(m_rate), uint8_t(m_channels) };
            m_stream = pa_stream_new(m_context, m_name.toUtf8().constData(), &spec, nullptr);
            pa_stream_set_state_callback(m_stream, streamStateCallback, this);
            pa_stream_set_read_callback(m_stream, readCallback, this);
            pa_buffer_attr attr {};
            attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
            attr.fragsize = uint32_t(pa_usec_to_bytes(chunkMs * 1000, &spec));
            const auto flags = PA_STREAM_ADJUST_LATENCY;
            pa_stream_connect_record(m_stream, source->toUtf8().constData(), &attr, flags);
            while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
                if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
                    failure = QStringLiteral("Could not record from the sound server: ")
                        + QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
                    break;
                }
                pa_threaded_mainloop_wait(m_loop);
            }
        }
        m_running = failure.isEmpty();
    }
    if (!failure.isEmpty()) {
        teardown();
        throw AppError(failure);
    }
}

void PulseRecorder::stop()
{
    teardown();
}

bool PulseRecorder::isRunning() const
{
    if (!m_loop)
        return false;
    LoopLock lock(m_loop);
    return m_running;
}

void PulseRecorder::teardown()
{
    if (!m_loop)
        return;
    {
        LoopLock lock(m_loop);
        m_running = false;
        if (m_stream) {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_context_unref(m_context);
    m_context = nullptr;
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void PulseRecorder::contextStateCallback(pa_context* context, void* data)
{
    auto* self = static_cast<PulseRecorder*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    if (self->m_running && !PA_CONTEXT_IS_GOOD(state))
        self->reportFailure(QStringLiteral("The sound server stopped answering"));
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseRecorder::streamStateCallback(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseRecorder*>(data);
    if (self->m_running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->reportFailure(QStringLiteral("The sound device went away"));
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

void PulseRecorder::reportFailure(const QString& description)
{
    if (m_failed)
        return;
    m_failed = true;
    m_running = false;
    if (m_onError)
        m_onError(description);
}

void PulseRecorder::readCallback(pa_stream*, size_t, void* data)
{
    static_cast<PulseRecorder*>(data)->readAvailable();
}

void PulseRecorder::readAvailable()
{
    const size_t frameBytes = sizeof(float) * size_t(m_channels);
    while (m_running && pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        const qint64 frames = qint64(bytes / frameBytes);
        if (data) {
            // The newest frame of this stretch was captured `latency` ago.
            pa_usec_t latency = 0;
            int negative = 0;
            if (pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
                latency = 0;
            const MediaTime now = MonotonicClock::now();
            const MediaTime latest
                = now - MediaTime { qint64(latency) * 1000 + frames * 1000000000 / m_rate, 1000000000 };
            auto audio = std::make_shared<AudioBuffer>();
            audio->sampleRate = m_rate;
            audio->channelCount = m_channels;
            audio->samples.resize(size_t(frames) * size_t(m_channels));
            std::memcpy(audio->samples.data(), data, size_t(frames) * frameBytes);
            SampleBuffer sample;
            sample.kind = SampleBuffer::Kind::audio;
            sample.presentationTime = m_clock.place(frames, latest);
            sample.duration = { frames, m_rate };
            sample.audio = std::move(audio);
            if (m_onSample)
                m_onSample(sample);
        } else {
            // A hole (no data) still moves the clock on.
            m_clock.skip(frames);
        }
        pa_stream_drop(m_stream);
    }
}
