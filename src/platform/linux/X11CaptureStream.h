#pragma once

#include "platform/CaptureStream.h"
#include "platform/CaptureStreamDelegate.h"
#include "platform/ContentFilter.h"
#include "platform/StreamConfiguration.h"
#include "platform/linux/FrameGrabber.h"
#include "platform/linux/PulseRecorder.h"

#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A capture stream on X11: a grab thread takes a frame every minimum frame interval into a
// queue of the configured depth (the oldest frame goes when it is full, so a slow receiver
// never holds up the grab), and a delivery thread hands frames to the screen output. A frame
// whose pixels equal the previous one is marked idle, unless a second has passed since the
// last complete one: still content keeps a frame a second, so players can seek in it. A stop
// repeats the last frame at the moment of the stop, so the picture lasts until then. The
// content's audio is the default PulseAudio sink's monitor, on the same monotonic clock;
// while something plays, the first frame waits for its sound, so the sound starts with it.
class X11CaptureStream : public CaptureStream {
public:
    using GrabberMaker = std::function<std::unique_ptr<FrameGrabber>()>;

    X11CaptureStream(ContentFilter filter, StreamConfiguration configuration, CaptureStreamDelegate* delegate,
        GrabberMaker makeGrabber);
    ~X11CaptureStream() override;

    void addStreamOutput(CaptureStreamOutput* output, CaptureStreamOutput::Type type) override;
    void startCapture() override;
    void stopCapture() override;

    // Frames the grab thread dropped because the queue was full or every buffer was taken.
    qint64 droppedFrames() const { return m_dropped; }

    // Unchanged content is still delivered as a complete frame this often.
    static constexpr qint64 stillFrameIntervalNs = 1000000000;

    // Buffers filled before the stream starts, where the pool may hold that many.
    static constexpr size_t warmBuffers = 4;
    // The fewest a running stream needs: one being grabbed, the previous frame (kept for
    // comparison, and usually still on its way to the receiver), and one more in flight.
    static constexpr size_t minimumPool = 3;
    // What the frames on their way may take together, unless that is fewer than the
    // minimum. The pool bounds every frame between the grab and whoever converts it
    // (queue, delivery, a receiver's own queue): a receiver that falls behind costs skipped
    // grabs, never more memory, however high the rate.
    static constexpr qint64 poolBudgetBytes = qint64(30) << 20;
    // A frame held longer than this is kept by its receiver (a frame tap's newest frame, a
    // list of frames to stitch) rather than on its way: it no longer counts against the
    // budget, only against the pool's hard limit of the queue and 16 more.
    static constexpr qint64 keptAfterNs = 1000000000;
    // Buffers the pool may hold for frames of `size` with a queue of `queueDepth`.
    static size_t poolLimit(const QSize& size, int queueDepth);

private:
    void grabLoop(std::unique_ptr<FrameGrabber> grabber);
    void deliveryLoop();
    void fillPool(FrameGrabber& grabber);
    QImage takeBuffer(FrameGrabber& grabber, size_t& slot);
    void endBySystem(const QString& description);
    CaptureStreamOutput* output(CaptureStreamOutput::Type type) const;

    ContentFilter m_filter;
    StreamConfiguration m_configuration;
    CaptureStreamDelegate* m_delegate;
    GrabberMaker m_makeGrabber;
    QList<std::pair<CaptureStreamOutput::Type, CaptureStreamOutput*>> m_outputs;
    std::unique_ptr<PulseRecorder> m_audio;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SampleBuffer> m_queue;
    std::vector<QImage> m_pool; // the grab thread's while it runs
    std::vector<qint64> m_handedOutNs; // when each pool buffer last went out with a frame
    bool m_stopping = false;
    bool m_grabDone = false; // the grab thread queues nothing more
    MediaTime m_stopTime; // when stopCapture() was called
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_endedBySystem { false };
    std::atomic<bool> m_audioDraining { false };
    std::atomic<qint64> m_dropped { 0 };
    std::thread m_grabThread;
    std::thread m_deliveryThread;
};
