/*
 * Records a PulseAudio source into timed audio buffers. A Connection owns a threaded main loop, a
 * context and at most one record stream. Probe uses a short-lived Connection to ask the server for
 * its defaults, and start resolves the device through a Probe and then opens a long-lived
 * Connection. connect then waits under the loop lock for the context and the stream to be ready.
 * Read, state and timer callbacks run on the loop's thread; they feed readAvailable and
 * reportFailure and wake waiters with pa_threaded_mainloop_signal. stop first drains what was
 * captured before the call, then teardown detaches the callbacks and frees the connection.
 */
#include "platform/linux/PulseRecorder.h"

#include "base/AppError.h"
#include "platform/BundleInfo.h"
#include "platform/linux/MonotonicClock.h"
#include "platform/linux/XcbConnection.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Requested size of each delivery; at 48000 Hz with two float channels that is 480 frames, 3840
// bytes.
constexpr int chunkMs = 10;

// Holds the loop's lock for a scope, so callbacks on the loop thread cannot run while state they
// touch is read or changed.
struct LoopLock {
    pa_threaded_mainloop* loop;
    explicit LoopLock(pa_threaded_mainloop* l)
        : loop(l)
    {
        pa_threaded_mainloop_lock(loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;
};

struct LoopFree {
    // Stops the loop's thread first when it runs.
    void operator()(pa_threaded_mainloop* loop) const { pa_threaded_mainloop_free(loop); }
};
struct ContextUnref {
    void operator()(pa_context* context) const { pa_context_unref(context); }
};
struct StreamUnref {
    void operator()(pa_stream* stream) const { pa_stream_unref(stream); }
};
struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using LoopHandle = std::unique_ptr<pa_threaded_mainloop, LoopFree>;
using ContextHandle = std::unique_ptr<pa_context, ContextUnref>;
using StreamHandle = std::unique_ptr<pa_stream, StreamUnref>;
using OperationHandle = std::unique_ptr<pa_operation, OperationUnref>;

QString serverError(pa_context* context)
{
    // With no context to ask, an internal error code stands in for the reason.
    return QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_INTERNAL));
}

} // namespace

struct PulseRecorder::Connection {
    LoopHandle loop;
    ContextHandle context;
    StreamHandle stream;

    // Makes the loop and an unconnected context; throws AppError when either cannot be made.
    explicit Connection(const char* clientName)
        : loop(pa_threaded_mainloop_new())
    {
        if (!loop)
            throw AppError(QStringLiteral("Could not reach the sound server: out of memory"));
        {
            // The new context may read its settings from the X server's root window.
            std::lock_guard lock(XcbConnection::connectMutex());
            context.reset(pa_context_new(pa_threaded_mainloop_get_api(loop.get()), clientName));
        }
        if (!context)
            throw AppError(QStringLiteral("Could not reach the sound server: out of memory"));
    }

    // Callbacks are detached and the stream and context disconnected under the lock, so nothing
    // reaches the recorder any more. The loop's thread is stopped only after the lock is released,
    // because stopping waits for that thread, which may itself be waiting for the lock. Only then
    // are context and loop freed.
    ~Connection()
    {
        {
            LoopLock lock(loop.get());
            detach();
            if (stream) {
                // Only a stream that got past the unconnected state has a connection to end.
                if (pa_stream_get_state(stream.get()) != PA_STREAM_UNCONNECTED)
                    pa_stream_disconnect(stream.get());
                stream.reset();
            }
            pa_context_disconnect(context.get());
        }
        pa_threaded_mainloop_stop(loop.get());
        context.reset();
        loop.reset();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Under the loop lock: no callback reaches the recorder after this.
    void detach()
    {
        if (stream) {
            pa_stream_set_read_callback(stream.get(), nullptr, nullptr);
            pa_stream_set_state_callback(stream.get(), nullptr, nullptr);
        }
        pa_context_set_state_callback(context.get(), nullptr, nullptr);
    }

    // Connects and starts the loop; false, with the server's reason, when it cannot.
    bool connect(QString& error)
    {
        // With PA_CONTEXT_NOAUTOSPAWN no server is started on demand, so a missing server shows up
        // here as a failure; the loop starts only after this succeeds.
        if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = serverError(context.get());
            return false;
        }
        if (pa_threaded_mainloop_start(loop.get()) < 0) {
            error = QStringLiteral("the sound connection's thread could not start");
            return false;
        }
        return true;
    }

    // Waits, under the loop lock, until the context is ready; false with the reason when it fails.
    bool waitUntilReady(QString& error)
    {
        // Each state change wakes this wait through the state callback the caller installs before
        // connecting; without one it would sleep forever.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context.get());
            if (state == PA_CONTEXT_READY)
                return true;
            // Anything other than connecting, authorizing, setting the name or ready counts as
            // failure, including unconnected.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                error = serverError(context.get());
                return false;
            }
            pa_threaded_mainloop_wait(loop.get());
        }
    }
};

namespace {

// One short-lived connection for questions about the server.
class Probe {
public:
    Probe()
    {
        try {
            m_connection = std::make_unique<PulseRecorder::Connection>("BrimlowDesktop probe");
        } catch (const AppError&) {
            // A connection that cannot even be built reads as an internal error, so ready() is
            // false.
            m_error = PA_ERR_INTERNAL;
            return;
        }
        pa_threaded_mainloop* loop = m_connection->loop.get();
        // The probe's callback only wakes the loop; it never touches a recorder.
        pa_context_set_state_callback(
            m_connection->context.get(),
            [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            loop);
        QString ignored;
        if (!m_connection->connect(ignored)) {
            m_error = pa_context_errno(m_connection->context.get());
            // The context may carry no error code when the loop thread failed to start, so a
            // nonzero code is forced to keep ready() false.
            if (m_error == 0)
                m_error = PA_ERR_INTERNAL;
            return;
        }
        LoopLock lock(loop);
        if (!m_connection->waitUntilReady(ignored))
            m_error = std::max(1, pa_context_errno(m_connection->context.get()));
    }

    bool ready() const { return m_error == 0; }
    int error() const { return m_error; }
    // After resolve(): how long a new recording of the source may get nothing of what is
    // playing; 0 when nothing plays.
    double unheardLimitSeconds() const { return m_unheardLimitSeconds; }

    // The server info gives the default sink and source names. For a sink monitor, the sink's info
    // gives its monitor's name and latency; for the default source, its info tells whether it is
    // only a monitor.
    std::optional<QString> resolve(PulseRecorder::Device device)
    {
        if (!ready())
            return std::nullopt;
        pa_context* context = m_connection->context.get();
        struct Answer {
            pa_threaded_mainloop* loop;
            QString sink, source, monitorName;
            bool isMonitor = false;
            bool found = false;
            bool playing = false;
            pa_usec_t latency = 0;
        } answer { m_connection->loop.get(), {}, {}, {}, false, false, false, 0 };
        // The callbacks run on the loop thread and write into answer on this stack frame, each
        // signalling once done, while this thread sleeps in wait under the lock.
        LoopLock lock(m_connection->loop.get());
        wait(pa_context_get_server_info(
            context,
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
                context, answer.sink.toUtf8().constData(),
                [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                    auto* a = static_cast<Answer*>(data);
                    // A list ends with eol set and no info; found stays false unless a real entry
                    // arrived.
                    if (info && !eol) {
                        a->monitorName = QString::fromUtf8(info->monitor_source_name);
                        a->playing = info->state == PA_SINK_RUNNING;
                        // What it has rendered ahead may date from an earlier, longer
                        // latency than the one it is configured for now.
                        a->latency = std::max(info->latency, info->configured_latency);
                        a->found = true;
                    }
                    pa_threaded_mainloop_signal(a->loop, 0);
                },
                &answer));
            if (answer.playing) {
                // A sink renders up to its latency ahead of what it plays, and its monitor
                // carries only what is rendered after a recording joins: the sound playing
                // until then never reaches it. How long that is, at most.
                m_unheardLimitSeconds
                    = double(std::min<pa_usec_t>(answer.latency, 2 * PA_USEC_PER_SEC)) / 1e6 + unheardMarginSeconds;
            }
            return answer.found ? std::optional(answer.monitorName) : std::nullopt;
        }
        if (answer.source.isEmpty())
            return std::nullopt;
        wait(pa_context_get_source_info_by_name(
            context, answer.source.toUtf8().constData(),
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
    // Under the loop lock. A request the server refused leaves the answer empty.
    void wait(pa_operation* request)
    {
        // The handle drops the operation on every return path; a null request leaves answer at its
        // defaults.
        const OperationHandle operation(request);
        if (!operation)
            return;
        while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
            // A lost connection never completes the operation, so the wait ends instead of
            // sleeping for good.
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_connection->context.get())))
                return;
            pa_threaded_mainloop_wait(m_connection->loop.get());
        }
    }

    // The server's own scheduling delay on top of the sink's latency.
    static constexpr double unheardMarginSeconds = 0.5;

    std::unique_ptr<PulseRecorder::Connection> m_connection;
    int m_error = 0;
    double m_unheardLimitSeconds = 0;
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
    // Detaching the callbacks first ensures the loop thread never calls into a recorder being
    // destroyed.
    teardown();
}

PulseRecorder::Access PulseRecorder::probeInput(QString& reason)
{
    // Each probe opens and closes a connection of its own.
    Probe probe;
    if (!probe.ready()) {
        const QString error = QString::fromUtf8(pa_strerror(probe.error()));
        // Only access and authentication-key errors count as a refusal; every other failure counts
        // as no server.
        if (probe.error() == PA_ERR_ACCESS || probe.error() == PA_ERR_AUTHKEY) {
            reason = QStringLiteral("The sound server refused the connection: ") + error;
            return Access::refused;
        }
        reason = QStringLiteral("Could not reach the sound server: ") + error;
        return Access::noServer;
    }
    if (!probe.resolve(Device::defaultSource)) {
        reason = QStringLiteral("The sound server has no input device");
        return Access::noInput;
    }
    reason.clear();
    return Access::granted;
}

std::optional<QString> PulseRecorder::resolve(Device device)
{
    Probe probe;
    return probe.resolve(device);
}

void PulseRecorder::start(SampleHandler onSample, ErrorHandler onError)
{
    // A second start replaces any recording in progress.
    teardown();
    std::optional<QString> source;
    double unheardLimit = 0;
    {
        // Scoped so the probe's connection is closed before the recording's own opens.
        Probe probe;
        // "No output to record" would mislead when there is no server to ask at all.
        if (!probe.ready())
            throw AppError(
                QStringLiteral("Could not reach the sound server: ") + QString::fromUtf8(pa_strerror(probe.error())));
        source = probe.resolve(m_device);
        unheardLimit = probe.unheardLimitSeconds();
    }
    if (!source)
        throw AppError(m_device == Device::defaultSource ? QStringLiteral("The sound server has no input device")
                                                         : QStringLiteral("The sound server has no output to record"));
    m_onSample = std::move(onSample);
    m_onError = std::move(onError);
    // Clock and failure flag are reset before any callback of the new connection can run.
    m_clock.reset();
    m_failed = false;

    const QByteArray appName = BundleInfo::main().value(BundleInfo::displayNameKey).toString().toUtf8();
    // The state callbacks wake the waits below through the member, so it is set first.
    m_connection = std::make_unique<Connection>(appName.constData());
    try {
        connect(*source, unheardLimit);
    } catch (...) {
        // Outside the loop lock: releasing the connection takes it.
        m_connection.reset();
        throw;
    }
}

void PulseRecorder::connect(const QString& source, double firstBufferLimitSeconds)
{
    pa_threaded_mainloop* loop = m_connection->loop.get();
    pa_context* context = m_connection->context.get();
    // Set before connecting, so the first state change already wakes waitUntilReady.
    pa_context_set_state_callback(context, contextStateCallback, this);
    QString error;
    if (!m_connection->connect(error))
        throw AppError(QStringLiteral("Could not reach the sound server: ") + error);

    // Held until connect returns; each wait releases it while sleeping, so the loop thread's
    // callbacks still run.
    LoopLock lock(loop);
    if (!m_connection->waitUntilReady(error))
        throw AppError(QStringLiteral("Could not reach the sound server: ") + error);
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, uint32_t(m_rate), uint8_t(m_channels) };
    m_connection->stream.reset(pa_stream_new(context, m_name.toUtf8().constData(), &spec, nullptr));
    pa_stream* stream = m_connection->stream.get();
    const QString recordFailure = QStringLiteral("Could not record from the sound server: ");
    if (!stream)
        throw AppError(recordFailure + serverError(context));
    pa_stream_set_state_callback(stream, streamStateCallback, this);
    pa_stream_set_read_callback(stream, readCallback, this);
    pa_buffer_attr attr {};
    // For a record stream only fragsize matters: uint32_t(-1) lets the server choose the rest, and
    // PA_STREAM_ADJUST_LATENCY asks it to fit the source's latency to the fragment.
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(pa_usec_to_bytes(chunkMs * 1000, &spec));
    if (pa_stream_connect_record(stream, source.toUtf8().constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        throw AppError(recordFailure + serverError(context));
    // streamStateCallback signals on each state change, which wakes this loop to check again.
    while (pa_stream_get_state(stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            throw AppError(recordFailure + serverError(context));
        pa_threaded_mainloop_wait(loop);
    }
    // Set under the lock: from here on, a lost context or stream is reported through
    // reportFailure, and readAvailable starts handing buffers on.
    m_running = true;
    // Until the first buffer comes, what plays is lost to the recording: whoever starts
    // with the sound waits for it.
    if (firstBufferLimitSeconds > 0)
        waitForDeliveries(firstBufferLimitSeconds, [this] { return m_clock.end().has_value(); });
}

// Called under the loop lock. The timer sets passed, readAvailable signals while m_waiting is set,
// and reportFailure clears m_running and signals; each wake checks all three conditions again.
void PulseRecorder::waitForDeliveries(double limitSeconds, const std::function<bool()>& done)
{
    pa_threaded_mainloop* loop = m_connection->loop.get();
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline { loop };
    pa_time_event* timer = pa_context_rttime_new(
        m_connection->context.get(), pa_rtclock_now() + pa_usec_t(limitSeconds * 1e6),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* d = static_cast<Deadline*>(data);
            d->passed = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);
    // Without a timer nothing would bound the wait, so there is no wait at all.
    if (!timer)
        return;
    m_waiting = true;
    // A failed stream has nothing more to give.
    while (m_running && !deadline.passed && !done())
        pa_threaded_mainloop_wait(loop);
    m_waiting = false;
    // Freed under the lock and before deadline leaves scope, so the callback cannot fire on a dead
    // frame.
    pa_threaded_mainloop_get_api(loop)->time_free(timer);
}

void PulseRecorder::stop()
{
    // Draining first lets buffers captured up to the stop reach the handler before the callbacks
    // are cut.
    drain();
    teardown();
}

void PulseRecorder::drain()
{
    if (!m_connection || !m_connection->stream)
        return;
    // The moment of the call, before the lock: a delivery that holds it is part of the backlog.
    const MediaTime until = MonotonicClock::now();
    LoopLock lock(m_connection->loop.get());
    // A stream that already failed has nothing more to deliver.
    if (!m_running)
        return;
    // Buffers are timed by their capture, so the stream has caught up once its clock passes
    // the moment of the stop.
    waitForDeliveries(drainLimitSeconds, [this, until] {
        const std::optional<MediaTime> end = m_clock.end();
        // Example: for a stop at time T, a delivery whose clock ends 5 ms before T keeps the wait
        // going; the next one ending past T ends it, as does drainLimitSeconds.
        return end && *end >= until;
    });
}

bool PulseRecorder::isRunning() const
{
    if (!m_connection)
        return false;
    LoopLock lock(m_connection->loop.get());
    return m_running;
}

// m_running is cleared and the callbacks detached under the lock; the lock is released before
// reset, since the Connection's destructor takes it itself and then stops the loop thread.
void PulseRecorder::teardown()
{
    if (!m_connection)
        return;
    {
        LoopLock lock(m_connection->loop.get());
        m_running = false;
        m_connection->detach();
    }
    m_connection.reset();
}

void PulseRecorder::contextStateCallback(pa_context* context, void* data)
{
    auto* self = static_cast<PulseRecorder*>(data);
    const pa_context_state_t state = pa_context_get_state(context);
    // Only while running: during connect a failure surfaces through connect's own AppError, not
    // through the error handler.
    if (self->m_running && !PA_CONTEXT_IS_GOOD(state))
        self->reportFailure(QStringLiteral("The sound server stopped answering"));
    if (self->m_connection)
        pa_threaded_mainloop_signal(self->m_connection->loop.get(), 0);
}

void PulseRecorder::streamStateCallback(pa_stream* stream, void* data)
{
    auto* self = static_cast<PulseRecorder*>(data);
    if (self->m_running && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->reportFailure(QStringLiteral("The sound device went away"));
    if (self->m_connection)
        pa_threaded_mainloop_signal(self->m_connection->loop.get(), 0);
}

void PulseRecorder::reportFailure(const QString& description)
{
    // The handler runs at most once per start, even when both the context and the stream report
    // the same loss.
    if (m_failed)
        return;
    m_failed = true;
    m_running = false;
    if (m_onError)
        m_onError(description);
    if (m_connection)
        pa_threaded_mainloop_signal(m_connection->loop.get(), 0);
}

void PulseRecorder::readCallback(pa_stream*, size_t, void* data)
{
    static_cast<PulseRecorder*>(data)->readAvailable();
}

void PulseRecorder::readAvailable()
{
    // Runs on the loop thread with the lock held.
    if (!m_connection || !m_connection->stream)
        return;
    pa_stream* stream = m_connection->stream.get();
    const size_t frameBytes = sizeof(float) * size_t(m_channels);
    // Reading stops as soon as a failure or teardown clears m_running.
    while (m_running && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // Example: 3840 bytes of two float channels are 3840 / 8 = 480 frames.
        const qint64 frames = qint64(bytes / frameBytes);
        if (data) {
            // The newest frame of this stretch was captured `latency` ago.
            pa_usec_t latency = 0;
            int negative = 0;
            // A failed query or a negative latency counts as zero.
            if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative)
                latency = 0;
            const MediaTime now = MonotonicClock::now();
            // Latency in microseconds times 1000 and frames over the rate both give nanoseconds;
            // 480 frames at 48000 Hz with 20 ms latency give now minus 20 ms minus 10 ms.
            const MediaTime latest
                = now - MediaTime { qint64(latency) * 1000 + frames * 1000000000 / m_rate, 1000000000 };
            auto audio = std::make_shared<AudioBuffer>();
            audio->sampleRate = m_rate;
            audio->channelCount = m_channels;
            audio->samples.resize(size_t(frames) * size_t(m_channels));
            // The peeked memory belongs to the stream and is given back by pa_stream_drop, so the
            // buffer needs its own copy.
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
        // Each peeked fragment, data or hole, must be dropped before the next one can be peeked.
        if (pa_stream_drop(stream) < 0) {
            reportFailure(QStringLiteral("The sound device went away"));
            return;
        }
    }
    // Wakes a connect or drain that is waiting for the clock to move on.
    if (m_waiting)
        pa_threaded_mainloop_signal(m_connection->loop.get(), 0);
}
