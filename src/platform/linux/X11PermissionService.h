#pragma once

#include "platform/AlertPresenter.h"
#include "platform/PermissionService.h"

#include <QStringList>

#include <functional>
#include <optional>

// The X11 and PulseAudio answers to the permission questions.
class X11PermissionService : public PermissionService {
public:
    struct Command {
        QString program;
        QStringList arguments;
        bool operator==(const Command&) const = default;
    };
    using ExecutableFinder = std::function<QString(const QString& name)>;

    // `alerts` tells the user what is missing where no settings program can help;
    // `microphone` answers for the sound server.
    explicit X11PermissionService(
        AlertPresenter& alerts = AlertPresenter::system(), MicrophoneSource& microphone = MicrophoneSource::system());

    bool screenCaptureGranted() override;
    bool requestScreenCapture() override;
    bool accessibilityTrusted(bool prompt) override;
    MicrophoneSource::AuthorizationStatus microphoneStatus() override;
    bool requestMicrophone() override;
    void openSettings(Pane pane) override;

    // The settings program for `pane` on the desktops named by XDG_CURRENT_DESKTOP
    // (colon-separated), among the programs `find` locates; nothing when none is known.
    // Arguments are fixed strings: nothing from outside reaches the command line.
    static std::optional<Command> settingsCommand(
        Pane pane, const QString& currentDesktop, const ExecutableFinder& find);
    // What the permission needs on X11 and how a user gets it, for when no settings program
    // could be opened; for the microphone, `reason` says what the last check found missing.
    static AlertRequest missingAlert(Pane pane, const QString& reason = {});

private:
    AlertPresenter& m_alerts;
    MicrophoneSource& m_microphone;
};
