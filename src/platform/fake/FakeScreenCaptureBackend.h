#pragma once

#include "base/AppError.h"
#include "platform/ScreenCaptureBackend.h"

#include <QColor>
#include <QHash>

#include <functional>
#include <mutex>
#include <optional>

// Scriptable capture service for tests. Each display and window is painted in a colour of
// its own (or by `painter`) at the requested size, so tests can tell where pixels came from.
// Calls may come from worker threads: every member a test reads after a call is locked.
class FakeScreenCaptureBackend : public ScreenCaptureBackend {
public:
    ShareableContent shareableContent() override;
    QImage captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) override;
    bool preflightAccess() override { return accessGranted; }
    bool requestAccess() override;

    ShareableContent content;
    bool accessGranted = true;
    bool grantOnRequest = false;
    std::optional<AppError> contentError; // thrown by shareableContent()
    std::optional<AppError> captureError; // thrown by captureImage()
    QHash<quint32, QColor> colours; // by display or window id; grey otherwise
    // Replaces the solid colour when set.
    std::function<QImage(const ContentFilter&, const StreamConfiguration&)> painter;

    struct Capture {
        ContentFilter filter;
        StreamConfiguration configuration;
    };
    QList<Capture> captures() const;
    int contentQueries() const;
    int accessRequests() const;

private:
    mutable std::mutex m_mutex;
    QList<Capture> m_captures;
    int m_contentQueries = 0;
    int m_accessRequests = 0;
};
