#pragma once

#include "platform/PermissionService.h"

#include <vector>

#include <atomic>

// Permissions a test sets by hand; requests can be told to grant.
class FakePermissionService : public PermissionService {
public:
    bool screenCaptureGranted() override { return screenCapture; }
    bool requestScreenCapture() override;
    bool accessibilityTrusted(bool prompt) override;
    MicrophoneSource::AuthorizationStatus microphoneStatus() override { return microphone; }
    bool requestMicrophone() override;
    void openSettings(Pane pane) override { openedPanes.push_back(pane); }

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
    // A std::vector: Qt 6.4 compares empty QLists of enums with memcmp on a null pointer.
    std::vector<Pane> openedPanes;
};
