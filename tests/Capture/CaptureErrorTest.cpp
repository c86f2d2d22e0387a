/*
 * Checks that each CaptureError factory yields its fixed user-facing text, both through
 * localizedDescription and through what(), and that captureFailed keeps the passed message apart
 * and reports its kind.
 */
#include "Capture/CaptureError.h"

#include <gtest/gtest.h>

TEST(CaptureErrorTest, DescriptionsAreTheUserFacingTexts)
{
    const struct {
        CaptureError error;
        const char* text;
    } cases[] = {
        { CaptureError::captureFailed("The window is no longer available"),
            "Capture failed: The window is no longer available" },
        { CaptureError::noScreenPermission(), "Screen Recording permission has not been granted" },
        { CaptureError::displayNotFound(),
            "No display matches the selected area (a display may have been disconnected)" },
        { CaptureError::invalidSelection(), "The selected area is too small" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedDescription(), QString::fromUtf8(c.text));
        EXPECT_STREQ(c.error.what(), c.text);
    }
    // message() is only the passed text, without the "Capture failed: " prefix that the
    // description adds.
    EXPECT_EQ(CaptureError::captureFailed("x").message(), "x");
    EXPECT_EQ(CaptureError::captureFailed("x").kind(), CaptureError::Kind::captureFailed);
}
