/*
 * Turns failed X requests into user-facing AppError messages, choosing the text from the X error
 * code.
 */
#include "platform/linux/XcbError.h"

AppError XcbError::serverGone()
{
    return AppError(QStringLiteral("The connection to the X server was lost"));
}

AppError XcbError::fromReply(const XcbConnection& connection, const xcb_generic_error_t* error)
{
    // No error object, or a dropped connection, is reported as a lost server.
    if (!error || !connection.isConnected())
        return serverGone();
    // Window and drawable errors both mean the target has vanished; unlisted codes get a generic
    // text carrying the number.
    switch (error->error_code) {
    case XCB_WINDOW:
    case XCB_DRAWABLE:
        return AppError(QStringLiteral("The window is no longer available"));
    case XCB_MATCH:
        return AppError(QStringLiteral("The area is not on the screen"));
    case XCB_ALLOC:
        return AppError(QStringLiteral("The X server is out of memory"));
    default:
        return AppError(QStringLiteral("The X server refused the request (error %1)").arg(error->error_code));
    }
}

AppError XcbError::unsupportedDepth(uint8_t depth)
{
    return AppError(QStringLiteral("Unsupported display depth %1").arg(depth));
}
