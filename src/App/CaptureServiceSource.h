/*
 * Declares an adapter with no state beyond four references. Each StillCaptureSource method is
 * implemented by delegation alone, so the adapter owns none of its collaborators.
 */
#pragma once

#include "App/StillCaptureSource.h"

class PermissionService;
class ScreenCaptureBackend;
class ScreenCaptureService;
class ScreenProvider;

// The command hub's still captures, taken by the still-capture service.
class CaptureServiceSource : public StillCaptureSource {
public:
    CaptureServiceSource(ScreenCaptureService& service, ScreenCaptureBackend& backend, ScreenProvider& screens,
        PermissionService& permissions);

    bool preflightAccess() override;
    bool requestAccess() override;
    void openAccessSettings() override;
    int screenCount() override;
    QCoro::Task<QImage> captureFullScreen(bool allDisplays) override;
    QCoro::Task<QImage> captureFullScreen(ScreenInfo screen) override;
    QCoro::Task<QImage> captureInteractive() override;

private:
    // Receives all three capture calls; the other three references serve access and screen
    // counting.
    ScreenCaptureService& m_service;
    ScreenCaptureBackend& m_backend;
    ScreenProvider& m_screens;
    PermissionService& m_permissions;
};
