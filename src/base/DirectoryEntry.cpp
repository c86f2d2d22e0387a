/*
 * Tests a name with lstat, which never follows a final link.
 */
#include "base/DirectoryEntry.h"

#include <QFile>

#include <sys/stat.h>

bool DirectoryEntry::exists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}
