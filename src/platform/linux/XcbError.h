#pragma once

#include "base/AppError.h"
#include "platform/linux/XcbConnection.h"

// User-facing texts for what the X server answers when a request fails.
namespace XcbError {

AppError serverGone();
// A failed request: the server's error when there is one, else a lost connection.
AppError fromReply(const XcbConnection& connection, const xcb_generic_error_t* error);
// Pixels in a depth other than 24 or 32 bits.
AppError unsupportedDepth(uint8_t depth);

} // namespace XcbError
