#pragma once

#include "base/AtomicFile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

// Runs `edit` on the GUI thread, and waits for it, when the first byte of a file is about to be
// written on the worker: an edit that arrives while the file is being written.
struct EditWhileWriting : AtomicFile::FileSystem {
    explicit EditWhileWriting(std::function<void()> edit)
        : edit(std::move(edit))
        , previous(AtomicFile::setFileSystemForTesting(this))
    {
    }
    ~EditWhileWriting() override { AtomicFile::setFileSystemForTesting(previous); }
    EditWhileWriting(const EditWhileWriting&) = delete;
    EditWhileWriting& operator=(const EditWhileWriting&) = delete;

    ssize_t write(int fd, const char* data, size_t size) override
    {
        if (edit)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), std::exchange(edit, {}), Qt::BlockingQueuedConnection);
        return FileSystem::write(fd, data, size);
    }

    std::function<void()> edit;
    AtomicFile::FileSystem* previous;
};
