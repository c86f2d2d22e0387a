#pragma once

#include "platform/MicrophoneSource.h"

#include <QString>
#include <QStringList>

// What this desktop means by the three permissions the program uses, answered in one place
// so the capture commands, scrolling capture, the recording panel, the settings window and
// the walkthrough always agree. X11 asks the user nothing: capture needs a server that
// answers, synthetic scrolling the XTest extension, the microphone a sound server that lets
// us record from its default source.
class PermissionService {
public:
    enum class Pane { screenCapture, accessibility, microphone };

    virtual ~PermissionService() = default;

    // Capture works: the X server answers.
    virtual bool screenCaptureGranted() = 0;
    // There is no question to ask: the current state.
    virtual bool requestScreenCapture() = 0;
    // Synthetic scrolling works: the XTest extension is present and usable. `prompt` asks
    // where a desktop can ask; X11 cannot, so it only reads.
    virtual bool accessibilityTrusted(bool prompt) = 0;
    // Recording from the default source is accepted by the sound server.
    virtual MicrophoneSource::AuthorizationStatus microphoneStatus() = 0;
    // Tries once; talks to the sound server, so call it off the main thread.
    virtual bool requestMicrophone() = 0;
    // Opens the desktop's settings closest to that permission where a settings program is
    // known; otherwise tells the user in an alert what is missing and how to get it. Either
    // way the attempt is logged. Main thread only.
    virtual void openSettings(Pane pane) = 0;

    static PermissionService& system();
};
