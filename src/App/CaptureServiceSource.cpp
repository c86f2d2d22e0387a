/*
 * Adapts the still-capture service to the StillCaptureSource interface by forwarding every call to
 * one of four injected collaborators. Access checks and requests go to the backend, the settings
 * pane to the permission service, the screen count to the screen provider, and all three captures
 * to the capture service. The object keeps only references, so each collaborator must outlive it.
 */
#include "App/CaptureServiceSource.h"

#include "Capture/ScreenCaptureService.h"
#include "platform/PermissionService.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/ScreenProvider.h"

CaptureServiceSource::CaptureServiceSource(ScreenCaptureService& service, ScreenCaptureBackend& backend,
    ScreenProvider& screens, PermissionService& permissions)
    : m_service(service)
    , m_backend(backend)
    , m_screens(screens)
    , m_permissions(permissions)
{
}

bool CaptureServiceSource::preflightAccess()
{
    return m_backend.preflightAccess();
}

bool CaptureServiceSource::requestAccess()
{
    return m_backend.requestAccess();
}

void CaptureServiceSource::openAccessSettings()
{
    // Opens the screen-capture pane specifically, not a general settings page.
    m_permissions.openSettings(PermissionService::Pane::screenCapture);
}

int CaptureServiceSource::screenCount()
{
    // The provider's list size is narrowed to int to match the interface.
    return int(m_screens.screens().size());
}

QCoro::Task<QImage> CaptureServiceSource::captureFullScreen(bool allDisplays)
{
    return m_service.captureFullScreen(allDisplays);
}

QCoro::Task<QImage> CaptureServiceSource::captureFullScreen(ScreenInfo screen)
{
    return m_service.captureFullScreen(std::move(screen));
}

QCoro::Task<QImage> CaptureServiceSource::captureInteractive()
{
    return m_service.captureInteractive();
}
