#pragma once

#include <QImage>

#include <memory>
#include <mutex>

// Images of many megabytes whose memory the kernel backs with huge pages where it can:
// touching a fresh 4 KiB page costs more than copying it on the machines we run on, so
// a tall canvas filled once is far cheaper this way. Each has a mapping of its own, given
// back to the system when the image goes (or kept in a Pool, if one is named).
namespace LargeImage {

// Keeps the memory of the last image made from it that went away, for the next one that
// takes as much, until clear(): a path that makes an image of the same size again and
// again then touches fresh memory only the first time, and gives it all back when idle.
class Pool {
public:
    Pool() = default;
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void clear();

    // Internal: used by the images.
    void* take(std::size_t length);
    // Takes over the mapping, giving back the one it kept before.
    void keep(void* address, std::size_t length);

private:
    std::mutex m_mutex;
    void* m_address = nullptr;
    std::size_t m_length = 0;
};

// An image whose pixels are NOT initialised: the caller writes every row it shows.
// Null when the size is empty or the image could not exist at all.
QImage uninitialized(int width, int height, QImage::Format format, const std::shared_ptr<Pool>& pool = {});
inline QImage uninitialized(const QSize& size, QImage::Format format, const std::shared_ptr<Pool>& pool = {})
{
    return uninitialized(size.width(), size.height(), format, pool);
}

} // namespace LargeImage
