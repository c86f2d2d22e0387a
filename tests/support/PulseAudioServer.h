#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private PulseAudio server for one test: a null sink "speaker" (the default sink, whose
// monitor carries what is played) and a source "mic" fed from the sink "micfeed" (the default
// source). PULSE_SERVER points at it while the object lives. The server and every tone it
// plays are children of this process, killed with it, so no daemon outlives the test.
class PulseAudioServer {
public:
    PulseAudioServer();
    // A server with other devices: `devices` holds the configuration lines (modules, defaults)
    // in place of the speaker and microphone.
    explicit PulseAudioServer(const QString& devices);
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool isRunning() const;
    QString serverAddress() const { return m_address; }
    // The daemon's process, for tests that stop and continue it to play a server left behind.
    qint64 processId() const { return m_server ? m_server->processId() : 0; }

    // Plays a sine tone into a sink ("speaker" or "micfeed") until stop or destruction;
    // waits until the sink actually plays it. The player keeps `bufferMs` of sound queued
    // on the server: desktop players ask for anything from tens of milliseconds to seconds.
    bool playTone(const QString& sink, int frequency, int bufferMs = 200);
    void stopTones();

private:
    QTemporaryDir m_dir;
    QString m_address;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    std::unique_ptr<QProcess> m_server;
    QList<std::shared_ptr<QProcess>> m_tones;
};
