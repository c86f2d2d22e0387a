#include "base/AtomicFile.h"

#include "base/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AtomicFile::FileSystem& realFileSystem()
{
    static AtomicFile::FileSystem fileSystem;
    return fileSystem;
}

std::atomic<AtomicFile::FileSystem*> installed { nullptr };

AtomicFile::FileSystem& fileSystem()
{
    AtomicFile::FileSystem* fs = installed.load();
    return fs ? *fs : realFileSystem();
}

void writeFile(const QString& path, const QString& destination, const QByteArray& data);

// The file a link points to is the one to replace; a dotfiles manager's link stays a link.
QString resolvedDestination(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
        // A dangling link: write where it points, so the link comes to life.
        return QDir(info.absolutePath()).absoluteFilePath(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

} // namespace

ssize_t AtomicFile::FileSystem::write(int fd, const char* data, size_t size)
{
    return ::write(fd, data, size);
}

int AtomicFile::FileSystem::fsync(int fd)
{
    return ::fsync(fd);
}

int AtomicFile::FileSystem::close(int fd)
{
    return ::close(fd);
}

int AtomicFile::FileSystem::rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

AtomicFile::FileSystem* AtomicFile::setFileSystemForTesting(FileSystem* fileSystem)
{
    return installed.exchange(fileSystem);
}

void AtomicFile::write(const QString& path, const QByteArray& data)
{
    writeFile(path, resolvedDestination(path), data);
}

void AtomicFile::writeNew(const QString& path, const QByteArray& data)
{
    writeFile(path, QFileInfo(path).absoluteFilePath(), data);
}

namespace {

void writeFile(const QString& path, const QString& destination, const QByteArray& data)
{
    const QFileInfo shown(path);
    const auto failure = [&](int error) {
        return AppError(
            QStringLiteral("The file \u201C%1\u201D couldn\u2019t be saved in the folder \u201C%2\u201D: %3")
                .arg(shown.fileName(), shown.dir().dirName(), QString::fromLocal8Bit(std::strerror(error))));
    };

    const QFileInfo info(destination);
    const QByteArray target = QFile::encodeName(destination);

    // An existing file keeps its permissions; a new one gets what the umask allows. A link
    // left at the destination (only a new file's can be) lends nothing: it is replaced.
    struct stat existing { };
    const bool replacing = ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t mode = replacing ? (existing.st_mode & 07777) : 0666;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate(), 36));
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw failure(errno);

    AtomicFile::FileSystem& fs = fileSystem();
    const auto abandon = [&](int error) {
        if (fd >= 0)
            fs.close(fd);
        ::unlink(temporary.constData());
        throw failure(error);
    };

    if (replacing && ::fchmod(fd, mode) != 0)
        abandon(errno);
    const char* next = data.constData();
    size_t left = size_t(data.size());
    while (left > 0) {
        const ssize_t written = fs.write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            abandon(errno);
        if (written == 0)
            abandon(ENOSPC);
        next += written;
        left -= size_t(written);
    }
    if (fs.fsync(fd) != 0)
        abandon(errno);
    const int closed = fs.close(fd);
    fd = -1;
    if (closed != 0)
        abandon(errno);
    if (fs.rename(temporary.constData(), target.constData()) != 0)
        abandon(errno);

    // The rename itself reaches the disk with the folder; a failure here loses nothing
    // that a crash before it would not, so it is not reported.
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace
