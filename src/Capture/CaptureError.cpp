/*
 * Builds each CaptureError's user-facing description from its kind and keeps the raw message
 * apart. Equality and message() see the payload; users see the sentence.
 */
#include "Capture/CaptureError.h"

namespace {

QString describe(CaptureError::Kind kind, const QString& message)
{
    switch (kind) {
    case CaptureError::Kind::captureFailed:
        // Only this kind carries the caller's text: captureFailed("timed out") describes itself as
        // "Capture failed: timed out".
        return QStringLiteral("Capture failed: ") + message;
    case CaptureError::Kind::noScreenPermission:
        return QStringLiteral("Screen Recording permission has not been granted");
    case CaptureError::Kind::displayNotFound:
        return QStringLiteral("No display matches the selected area (a display may have been disconnected)");
    case CaptureError::Kind::invalidSelection:
        return QStringLiteral("The selected area is too small");
    }
    // Reached only for a value outside the four kinds, where the raw message serves as the
    // description.
    return message;
}

} // namespace

CaptureError::CaptureError(Kind kind, QString message)
    : AppError(describe(kind, message))
    , m_kind(kind)
    , m_message(std::move(message))
{
}

CaptureError CaptureError::captureFailed(const QString& message)
{
    return CaptureError(Kind::captureFailed, message);
}

CaptureError CaptureError::noScreenPermission()
{
    return CaptureError(Kind::noScreenPermission, {});
}

CaptureError CaptureError::displayNotFound()
{
    return CaptureError(Kind::displayNotFound, {});
}

CaptureError CaptureError::invalidSelection()
{
    return CaptureError(Kind::invalidSelection, {});
}
