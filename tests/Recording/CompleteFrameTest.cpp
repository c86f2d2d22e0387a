/*
 * Checks, row by row, that isCompleteFrame accepts a sample only when its first attachment map
 * holds the frame-status key as an integer 0. A 32-bit or 64-bit integer both count. No
 * attachments, an empty list, a missing key, other status values, a string, a double, or a 0 found
 * only in a later map all count as incomplete.
 */
#include "Recording/CompleteFrame.h"

#include <gtest/gtest.h>

TEST(CompleteFrameTest, OnlyAnIntegerCompleteStatusInTheFirstAttachmentCounts)
{
    struct Case {
        const char* name;
        std::optional<QList<QVariantMap>> attachments;
        bool complete;
    };
    // The key comes from SampleBuffer itself, so these rows follow that constant if it changes.
    const QString key = SampleBuffer::frameStatusKey;
    const QList<Case> cases {
        { "no attachments", std::nullopt, false },
        { "empty array", QList<QVariantMap> {}, false },
        { "key missing", QList<QVariantMap> { { { "other", 0 } } }, false },
        { "complete int", QList<QVariantMap> { { { key, 0 } } }, true },
        { "complete 64-bit", QList<QVariantMap> { { { key, qint64(0) } } }, true },
        { "idle", QList<QVariantMap> { { { key, 1 } } }, false },
        { "started", QList<QVariantMap> { { { key, 4 } } }, false },
        { "not an integer", QList<QVariantMap> { { { key, QStringLiteral("0") } } }, false },
        { "a double", QList<QVariantMap> { { { key, 0.0 } } }, false },
        { "only the second is complete", QList<QVariantMap> { { { key, 2 } }, { { key, 0 } } }, false },
    };
    for (const Case& c : cases) {
        SampleBuffer sample;
        sample.attachments = c.attachments;
        // The row's name is streamed into any failure message, so a failing row inside the loop
        // can be identified.
        EXPECT_EQ(isCompleteFrame(sample), c.complete) << c.name;
    }
}
