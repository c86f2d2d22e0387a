#pragma once

#include "platform/PermissionService.h"

#include <QList>

#include <atomic>

// Permissions a test sets by hand; requests can be told to grant.
class FakePermissionService : public PermissionService {
public:
    bool screenCaptureGranted() override { return screenCapture; }
    bool requestScreenCapture() override;
    bool accessibilityTrusted(bool prompt) override;
    MicrophoneSource::AuthorizationStatus microphoneStatus() override { return microphone; }
    bool requestMicrophone() override;
    void openSettings(Pane pane) override { openedPanes.append(pane); }

    std::atomic<bool> screenCapture { true };
    std::atomic<bool> accessibility { true };
    std::atomic<MicrophoneSource::AuthorizationStatus> microphone { MicrophoneSource::AuthorizationStatus::authorized };
    // What a request turns the state into; unset keeps the state as it is.
    std::atomic<bool> screenCaptureRequestGrants { false };
    std::atomic<bool> microphoneRequestGrants { false };

    std::atomic<int> screenCaptureRequests { 0 };
    std::atomic<int> accessibilityPrompts { 0 };
    std::atomic<int> accessibilityChecks { 0 };
    std::atomic<int> microphoneRequests { 0 };
    QList<Pane> openedPanes;
};
