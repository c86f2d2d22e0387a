/*
 * Runs a private pulseaudio daemon in a temporary folder for the life of the object and points
 * PULSE_SERVER at its socket, so audio clients in the test process and its children use it. The
 * constructor writes a startup script that loads the native protocol plus the caller's device
 * commands. It then starts the daemon and polls pactl until the daemon answers. The destructor
 * stops any tones and the daemon and restores PULSE_SERVER. playTone plays a sine through ffmpeg
 * into a sink and waits until that sink's monitor carries sound.
 */
#include "PulseAudioServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <cmath>
#include <csignal>

#include <sys/prctl.h>

namespace {

// The child dies with the test even when the test is killed.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Empty output stands for failure: on a timeout or a non-zero exit, the process is killed and
// nothing is returned.
QString run(const QString& program, const QStringList& arguments, int timeoutMs = 5000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Gives the process 3 s after terminate, then kills it and waits again to reap it.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

// Default devices: two 48 kHz stereo null sinks with speaker as the output, and a source named mic
// remapped from micfeed's monitor, so sound played into micfeed reaches whatever records from mic.
PulseAudioServer::PulseAudioServer()
    : PulseAudioServer(QStringLiteral("load-module module-null-sink sink_name=speaker rate=48000 channels=2\n"
                                      "load-module module-null-sink sink_name=micfeed rate=48000 channels=2\n"
                                      "load-module module-remap-source source_name=mic master=micfeed.monitor\n"
                                      "set-default-sink speaker\n"
                                      "set-default-source mic\n"))
{
}

PulseAudioServer::PulseAudioServer(const QString& devices)
{
    // The socket, the script and the daemon's home and runtime paths all live under m_dir.
    const QString dir = m_dir.path();
    m_address = QStringLiteral("unix:") + dir + QStringLiteral("/native");
    QFile script(dir + QStringLiteral("/server.pa"));
    // Without the script no server starts, so m_server stays null and isRunning reports false.
    if (!script.open(QIODevice::WriteOnly))
        return;
    // Anonymous authentication lets clients connect without a cookie file.
    script.write((QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n").arg(dir)
        + devices)
                     .toUtf8());
    script.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the daemon's home, runtime and state paths into the folder, so it uses its own socket
    // and state rather than the user's.
    for (const char* name : { "HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH" })
        environment.insert(QString::fromLatin1(name), dir);
    // Keeps the daemon off the session bus and the X display.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(environment);
    // The child gets SIGKILL when the test process dies, so an aborted test leaves no daemon
    // behind.
    m_server->setChildProcessModifier(dieWithParent);
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n skips the default script, so only the devices written above exist, and exit-idle-time=-1
    // keeps the daemon alive with no clients.
    m_server->start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
            QStringLiteral("--log-target=stderr") });
    if (!m_server->waitForStarted(5000))
        return;

    // Saved before the overwrite, so the destructor can restore the old value, or unset it when it
    // was not set.
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_address.toUtf8());
    QElapsedTimer timer;
    timer.start();
    // pactl info succeeds only once the daemon accepts connections on the new socket; polls for up
    // to 10 s while the daemon runs.
    while (timer.elapsed() < 10000 && m_server->state() == QProcess::Running) {
        if (!run(QStringLiteral("pactl"), { QStringLiteral("info") }).isEmpty())
            return;
        QThread::msleep(30);
    }
    // A daemon that has not answered in time is stopped, and isRunning then reports false.
    stop(*m_server);
}

PulseAudioServer::~PulseAudioServer()
{
    // Tones are stopped first, while the server still runs.
    stopTones();
    if (m_server)
        stop(*m_server);
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

bool PulseAudioServer::isRunning() const
{
    return m_server && m_server->state() == QProcess::Running;
}

bool PulseAudioServer::playTone(const QString& sink, int frequency, int bufferMs)
{
    auto tone = std::make_shared<QProcess>();
    tone->setChildProcessModifier(dieWithParent);
    tone->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tone->start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(frequency), QStringLiteral("-ac"),
            QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("pulse"),
            // 200 ms: on a loaded machine the player is not scheduled for tens of milliseconds
            // at a time, and a 20 ms buffer then ran dry, leaving gaps and phase jumps in the
            // tone itself. Recording streams still make the null sink render in small blocks.
            // ffmpeg's default (seconds) makes the monitor deliver in bursts; with 500 ms the
            // sink at times stayed silent beyond the wait below.
            QStringLiteral("-buffer_duration"), QString::number(bufferMs), QStringLiteral("-device"), sink,
            QStringLiteral("tone") });
    // Only tones that started are kept for stopTones.
    if (!tone->waitForStarted(5000))
        return false;
    m_tones.append(tone);
    // A sink plays nothing for a second or so after a new input appears: wait until its
    // monitor carries sound.
    QElapsedTimer timer;
    timer.start();
    // Each round records from the sink's monitor with a fresh parecord for up to a second.
    while (timer.elapsed() < 15000 && tone->state() == QProcess::Running) {
        QProcess listen;
        listen.start(QStringLiteral("parecord"),
            { QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10"), QStringLiteral("-d"),
                sink + QStringLiteral(".monitor") });
        QByteArray heard;
        QElapsedTimer listening;
        listening.start();
        // 4800 × 8 bytes is 4800 stereo float frames, 0.1 s at 48 kHz; reading also stops after a
        // second, or when no data arrives for 200 ms.
        while (heard.size() < 4800 * 8 && listening.elapsed() < 1000 && listen.waitForReadyRead(200))
            heard += listen.readAllStandardOutput();
        listen.kill();
        listen.waitForFinished();
        const auto* samples = reinterpret_cast<const float*>(heard.constData());
        // Any sample louder than 0.01 counts as sound reaching the monitor.
        for (qsizetype i = 0; i < heard.size() / qsizetype(sizeof(float)); ++i) {
            if (std::abs(samples[i]) > 0.01f)
                return true;
        }
    }
    // On a timeout, or when the tone process has exited, the result is false; the process stays in
    // m_tones for stopTones.
    return false;
}

void PulseAudioServer::stopTones()
{
    for (const auto& tone : m_tones)
        stop(*tone);
    m_tones.clear();
}
