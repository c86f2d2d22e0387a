#pragma once

#include <QString>

// Whether a name in a folder is taken. Unlike QFileInfo::exists, a symbolic link counts
// as taken whatever it points at, even when its target is missing: a fresh name that
// happens to be a link would otherwise send the new file wherever the link points.
namespace DirectoryEntry {

bool exists(const QString& path);

} // namespace DirectoryEntry
