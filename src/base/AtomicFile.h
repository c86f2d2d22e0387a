#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Writes go to a temporary file in the destination's folder that then replaces the
// destination, so a failed or interrupted write never leaves a partial file. Every step is
// checked through to the rename: each write's count, the sync of the data to the disk and
// the close. QSaveFile is not used because it can report success after its last flush
// failed (a full disk with the data still in its buffer), leaving an empty file behind.
namespace AtomicFile {

// Throws AppError with a user-facing description when the data cannot be written; the old
// file is then untouched and no temporary file is left. A symbolic link is followed, so
// the file it names is replaced and the link stays.
void write(const QString& path, const QByteArray& data);
// The same for a file the program names itself (a name just chosen as free, its own
// automatic save): nothing is ever written through a link. Should a link or a file of that
// name be there, the new file takes its place in the folder and whatever a link pointed at
// stays untouched.
void writeNew(const QString& path, const QByteArray& data);

// The system calls a write goes through. Tests install one that fails at a chosen step
// (a disk that fills after N bytes, a failed sync or rename).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual ssize_t write(int fd, const char* data, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
};

// Installs a file system for every write of the process; nullptr restores the real one.
// Returns the previous one.
FileSystem* setFileSystemForTesting(FileSystem* fileSystem);

} // namespace AtomicFile
