/*
 * Each request is counted, turns the permission on when its grants flag is set, then reports the
 * state; accessibility calls never change it and count as prompts or plain checks.
 */
#include "platform/fake/FakePermissionService.h"

bool FakePermissionService::requestScreenCapture()
{
    ++screenCaptureRequests;
    if (screenCaptureRequestGrants)
        screenCapture = true;
    return screenCapture;
}

bool FakePermissionService::accessibilityTrusted(bool prompt)
{
    ++(prompt ? accessibilityPrompts : accessibilityChecks);
    return accessibility;
}

bool FakePermissionService::requestMicrophone()
{
    ++microphoneRequests;
    if (microphoneRequestGrants)
        microphone = MicrophoneSource::AuthorizationStatus::authorized;
    return microphone == MicrophoneSource::AuthorizationStatus::authorized;
}
