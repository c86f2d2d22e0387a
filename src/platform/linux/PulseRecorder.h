#pragma once

#include "platform/SampleBuffer.h"
#include "platform/linux/AudioClock.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct pa_context;
struct pa_stream;

// Records one PulseAudio source (PipeWire's pulse server serves as well) as 32-bit float
// buffers of about 10 ms, timed on the monotonic clock. Deliveries and the error callback
// run on the connection's own thread.
class PulseRecorder {
public:
    enum class Device { defaultSource, defaultSinkMonitor };
    enum class Access { granted, refused, noServer, noInput };
    using SampleHandler = std::function<void(const SampleBuffer&)>;
    using ErrorHandler = std::function<void(const QString&)>;

    PulseRecorder(Device device, QString streamName, int sampleRate = 48000, int channelCount = 2);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder&) = delete;
    PulseRecorder& operator=(const PulseRecorder&) = delete;

    // Whether the server answers, lets this process in and has an input device to record,
    // asked over one connection; `reason` says, in the user's words, why not.
    static Access probeInput(QString& reason);
    // The source that start() would record: none when the server is unreachable or, for the
    // default source, when it is only another sink's monitor (there is no microphone then).
    static std::optional<QString> resolve(Device device);

    // How long stop() waits at most for audio captured before it was called.
    static constexpr double drainLimitSeconds = 0.5;

    // Throws AppError when the server or the source cannot be reached. A sink's monitor
    // carries only what the sink renders after the recording joined, and a sink that plays
    // renders up to its latency (seconds, with some players) ahead: while one plays, this
    // waits for the first buffer, at most that latency and a little more, so whatever plays
    // from the return on is recorded.
    void start(SampleHandler onSample, ErrorHandler onError);
    // Delivers what the source captured before the call (a loaded machine leaves the
    // sound thread or the server behind, and that audio would otherwise be lost at the end
    // of every recording), waiting at most drainLimitSeconds, then disconnects.
    void stop();
    bool isRunning() const;

    // The loop, context and stream of one recording, each owned so that every handle is
    // released once, in the order the server needs, however far start() got.
    struct Connection;

private:
    static void readCallback(pa_stream* stream, size_t bytes, void* self);
    static void streamStateCallback(pa_stream* stream, void* self);
    static void contextStateCallback(pa_context* context, void* self);
    // Under construction in m_connection: connects it and starts recording `source`, then
    // waits at most `firstBufferLimitSeconds` for the first buffer.
    void connect(const QString& source, double firstBufferLimitSeconds);
    // Under the loop lock, while running: waits until `done` holds after a delivery, the
    // stream fails or `limitSeconds` pass.
    void waitForDeliveries(double limitSeconds, const std::function<bool()>& done);
    void readAvailable();
    void reportFailure(const QString& description);
    void drain();
    void teardown();

    Device m_device;
    QString m_name;
    int m_rate;
    int m_channels;
    std::unique_ptr<Connection> m_connection;
    SampleHandler m_onSample;
    ErrorHandler m_onError;
    bool m_running = false; // under the loop lock
    bool m_failed = false;
    bool m_waiting = false; // under the loop lock: deliveries wake start() or stop()
    AudioClock m_clock;
};
