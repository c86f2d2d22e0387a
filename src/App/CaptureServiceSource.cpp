#include "App/CaptureServiceSource.h"

#include "Capture/ScreenCaptureService.h"
#include "platform/ScreenCaptureBackend.h"
#include "platform/ScreenProvider.h"

CaptureServiceSource::CaptureServiceSource(
    ScreenCaptureService& service, ScreenCaptureBackend& backend, ScreenProvider& screens)
    : m_service(service)
    , m_backend(backend)
    , m_screens(screens)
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

int CaptureServiceSource::screenCount()
{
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
