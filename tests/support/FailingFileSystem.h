/*
 * Installs itself as AtomicFile's file system for its lifetime and restores the one it replaced on
 * destruction, so nested instances have to be destroyed in reverse order of creation. Only the
 * chosen step fails, and every other call passes through to the base FileSystem.
 */
#pragma once

#include "base/AtomicFile.h"

#include <algorithm>
#include <cerrno>

// Stands in for the disk under every atomic write: one step fails, as on a full disk
// (the data stops after `bytesBeforeFull` bytes), a failing sync, close or rename.
struct FailingFileSystem : AtomicFile::FileSystem {
    enum class Step { write, fsync, close, rename };

    explicit FailingFileSystem(Step failing = Step::write, size_t bytesBeforeFull = 0)
        : step(failing)
        , room(bytesBeforeFull)
        , previous(AtomicFile::setFileSystemForTesting(this))
    {
    }
    ~FailingFileSystem() override { AtomicFile::setFileSystemForTesting(previous); }
    FailingFileSystem(const FailingFileSystem&) = delete;
    FailingFileSystem& operator=(const FailingFileSystem&) = delete;

    ssize_t write(int fd, const char* data, size_t size) override
    {
        if (step != Step::write)
            return FileSystem::write(fd, data, size);
        // Once room is used up, every further write fails with ENOSPC, the error a full disk
        // gives.
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        // Writes come up short as room runs out: with 10 bytes of room, a 25-byte write writes 10
        // and the next write fails.
        const ssize_t written = FileSystem::write(fd, data, std::min(size, room));
        if (written > 0)
            room -= size_t(written);
        return written;
    }
    int fsync(int fd) override
    {
        if (step != Step::fsync)
            return FileSystem::fsync(fd);
        errno = ENOSPC;
        return -1;
    }
    int close(int fd) override
    {
        // The real close runs first, so the descriptor is released even when this step reports
        // failure.
        const int result = FileSystem::close(fd);
        if (step != Step::close)
            return result;
        errno = EIO;
        return -1;
    }
    int rename(const char* from, const char* to) override
    {
        if (step != Step::rename)
            return FileSystem::rename(from, to);
        // EXDEV is the error rename gives across file systems.
        errno = EXDEV;
        return -1;
    }

    Step step;
    size_t room;
    AtomicFile::FileSystem* previous;
};
