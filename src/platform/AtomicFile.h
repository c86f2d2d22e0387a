#pragma once

#include <QByteArray>
#include <QString>

// Writes go to a temporary file in the destination's folder that then replaces the
// destination, so a failed or interrupted write never leaves a partial file.
namespace AtomicFile {

// Throws AppError with a user-facing description when the data cannot be written.
void write(const QString& path, const QByteArray& data);

} // namespace AtomicFile
