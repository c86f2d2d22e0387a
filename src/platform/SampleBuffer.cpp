/*
 * Decides completeness from the first attachment's status alone.
 */
#include "platform/SampleBuffer.h"

bool SampleBuffer::isCompleteFrame() const
{
    if (!attachments || attachments->isEmpty())
        return false;
    const QVariant status = attachments->first().value(frameStatusKey);
    // Only integer types count, so a status stored as a string, double or bool is never complete,
    // even one reading 0.
    switch (status.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return status.toLongLong() == qint64(FrameStatus::complete);
    default:
        return false;
    }
}
