/*
 * Decides whether a stream sample carries a complete frame by reading the status in its first
 * attachment.
 */
#include "Recording/CompleteFrame.h"

bool isCompleteFrame(const SampleBuffer& sample)
{
    if (!sample.attachments || sample.attachments->isEmpty())
        return false;
    const QVariant status = sample.attachments->first().value(SampleBuffer::frameStatusKey);
    // Only integer-typed statuses are compared; text, floating, boolean or missing statuses fall
    // to default and count as incomplete.
    switch (status.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return status.toLongLong() == qint64(SampleBuffer::FrameStatus::complete);
    default:
        return false;
    }
}
