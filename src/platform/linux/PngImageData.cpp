#include "platform/linux/PngImageData.h"

#include "base/BandSplitter.h"
#include "platform/linux/PngDeflater.h"
#include "platform/linux/PngRowFilter.h"
#include "platform/linux/PngWorkspaceCache.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The match search of zlib's fast levels; 3 was measured best for screen content.
constexpr int searchLevel = 3;
constexpr std::size_t window = 32768;
// Bands small enough that every core gets about three of them, large enough that starting a
// stream for each costs nothing worth counting.
constexpr std::size_t minBandBytes = std::size_t(64) << 10;
constexpr std::size_t maxBandBytes = std::size_t(1) << 20;

void putBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

struct Band {
    int first = 0;
    int end = 0;
    std::uint8_t* chunk = nullptr; // room for one complete IDAT chunk
    std::size_t capacity = 0;
    std::size_t size = 0; // of the chunk written
    uLong adler = 1; // of the band's filtered bytes alone
    bool failed = false;
};

// The room one band's chunk can need: deflate's worst case for its bytes (stored blocks or a
// fixed code on incompressible data, whichever zlib picks, plus a flush) and the chunk's frame.
std::size_t chunkCapacity(std::size_t bandBytes)
{
    return PngWorkspace::roundUp(bandBytes + bandBytes / 8 + bandBytes / 256 + 1024, 64);
}

// The memory of one thread: the filtered rows of a band, with the rows before it that serve as
// its dictionary in front; the row filter's words; zlib's.
struct Scratch {
    std::uint8_t* lines = nullptr;
    std::uint32_t* filterWork = nullptr;
    PngDeflater::Heap zlib;
};

void compressBand(const QImage& image, int channels, Band& band, bool isFirst, bool isLast, Scratch& scratch)
{
    PngRowFilter filter(image, channels, scratch.filterWork);
    const std::size_t lineBytes = filter.rowBytes() + 1;
    const int dictionaryRows = std::min(band.first, int((window + lineBytes - 1) / lineBytes));
    const std::size_t bandBytes = std::size_t(band.end - band.first) * lineBytes;
    std::uint8_t* lines = scratch.lines + std::size_t(dictionaryRows) * lineBytes;

    std::size_t zeros = 0;
    for (int y = band.first; y < band.end; ++y)
        zeros += filter.filter(y, lines + std::size_t(y - band.first) * lineBytes);
    const bool desktopLike
        = zeros * 100 >= PngRowFilter::desktopZeroPercent * (bandBytes - std::size_t(band.end - band.first));
    band.adler = adler32(adler32(0, nullptr, 0), lines, uInt(bandBytes));

    PngDeflater deflater(searchLevel, desktopLike ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY, scratch.zlib);
    if (!deflater.isOpen()) {
        band.failed = true;
        return;
    }
    if (desktopLike && dictionaryRows > 0) {
        // Matches may reach back into the previous band, which the decoder has just inflated.
        std::uint8_t* before = scratch.lines;
        for (int y = band.first - dictionaryRows; y < band.first; ++y)
            filter.filter(y, before + std::size_t(y - (band.first - dictionaryRows)) * lineBytes);
        const std::size_t available = std::size_t(dictionaryRows) * lineBytes;
        const std::size_t size = std::min(window, available);
        deflateSetDictionary(&deflater.stream(), lines - size, uInt(size));
    }

    // Length, type, [zlib header], deflate data, CRC.
    std::uint8_t* chunk = band.chunk;
    const std::size_t header = 8 + (isFirst ? 2 : 0);
    std::memcpy(chunk + 4, "IDAT", 4);
    if (isFirst) {
        // Deflate with a 32 KiB window, fastest-compression hint; the check bits make it divisible by 31.
        chunk[8] = 0x78;
        chunk[9] = 0x01;
    }
    z_stream& s = deflater.stream();
    s.next_in = lines;
    s.avail_in = uInt(bandBytes);
    s.next_out = chunk + header;
    s.avail_out = uInt(band.capacity - header - 4);
    const int result = deflate(&s, isLast ? Z_FINISH : Z_SYNC_FLUSH);
    // A sync flush is complete once it left output space unused; a finish when the stream ends.
    if (isLast ? result != Z_STREAM_END : result != Z_OK || s.avail_in != 0 || s.avail_out == 0) {
        band.failed = true;
        return;
    }
    const std::size_t data = header - 8 + (band.capacity - header - 4 - s.avail_out);
    putBigEndian(chunk, std::uint32_t(data));
    putBigEndian(chunk + 8 + data, std::uint32_t(crc32(0, chunk + 4, uInt(4 + data))));
    band.size = 8 + data + 4;
}

} // namespace

std::optional<QByteArray> PngImageData::encode(const QImage& image, const QByteArray& before, const QByteArray& after)
{
    if (image.isNull() || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32))
        return std::nullopt;
    const int channels = image.format() == QImage::Format_ARGB32 ? 4 : 3;
    const std::size_t lineBytes = std::size_t(image.width()) * std::size_t(channels) + 1;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t bandBytes
        = std::clamp(lineBytes * std::size_t(image.height()) / (3 * cores), minBandBytes, maxBandBytes);
    const int rowsPerBand = int(std::max<std::size_t>(1, bandBytes / lineBytes));
    const int bandCount = (image.height() + rowsPerBand - 1) / rowsPerBand;
    const int threads = std::min(bandCount, int(cores));

    try {
        // The workspace: every band's chunk, then one scratch per thread.
        std::vector<Band> bands(static_cast<std::size_t>(bandCount));
        std::size_t offset = 0;
        for (int b = 0; b < bandCount; ++b) {
            Band& band = bands[std::size_t(b)];
            band.first = b * rowsPerBand;
            band.end = std::min(image.height(), (b + 1) * rowsPerBand);
            band.capacity = chunkCapacity(std::size_t(band.end - band.first) * lineBytes);
            offset += band.capacity;
        }
        const std::size_t dictionaryRows = (window + lineBytes - 1) / lineBytes;
        const std::size_t linesBytes
            = PngWorkspace::roundUp((dictionaryRows + std::size_t(rowsPerBand)) * lineBytes, 64);
        const std::size_t filterBytes = PngWorkspace::roundUp(PngRowFilter::workWords(image) * 4, 64);
        const std::size_t scratchBytes = linesBytes + filterBytes + PngDeflater::Heap::bytes;
        std::unique_ptr<PngWorkspace> workspace
            = PngWorkspaceCache::shared().take(offset + std::size_t(threads) * scratchBytes);
        if (!workspace)
            return std::nullopt;
        std::uint8_t* memory = workspace->data();
        for (Band& band : bands) {
            band.chunk = memory;
            memory += band.capacity;
        }
        std::vector<Scratch> scratches(static_cast<std::size_t>(threads));
        for (Scratch& scratch : scratches) {
            scratch.lines = memory;
            scratch.filterWork = reinterpret_cast<std::uint32_t*>(memory + linesBytes);
            scratch.zlib.start = memory + linesBytes + filterBytes;
            scratch.zlib.end = scratch.zlib.start + PngDeflater::Heap::bytes;
            memory += scratchBytes;
        }

        BandSplitter::run(bandCount, threads, [&](int b, int worker) {
            compressBand(
                image, channels, bands[std::size_t(b)], b == 0, b == bandCount - 1, scratches[std::size_t(worker)]);
        });

        // One array for the whole file, made once every band is done.
        uLong adler = adler32(0, nullptr, 0);
        qsizetype size = before.size() + 16 + after.size();
        for (const Band& band : bands) {
            if (band.failed)
                return std::nullopt;
            adler = adler32_combine(adler, band.adler, z_off_t(std::size_t(band.end - band.first) * lineBytes));
            size += qsizetype(band.size);
        }
        QByteArray file(size, Qt::Uninitialized);
        auto* out = reinterpret_cast<std::uint8_t*>(file.data());
        std::memcpy(out, before.constData(), std::size_t(before.size()));
        out += before.size();
        for (const Band& band : bands) {
            std::memcpy(out, band.chunk, band.size);
            out += band.size;
        }
        // The last chunk: the checksum of the whole stream.
        putBigEndian(out, 4);
        std::memcpy(out + 4, "IDAT", 4);
        putBigEndian(out + 8, std::uint32_t(adler));
        putBigEndian(out + 12, std::uint32_t(crc32(0, out + 4, 8)));
        out += 16;
        std::memcpy(out, after.constData(), std::size_t(after.size()));
        PngWorkspaceCache::shared().give(std::move(workspace));
        return file;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::size_t PngImageData::keptWorkingMemory()
{
    return PngWorkspaceCache::shared().keptBytes();
}
