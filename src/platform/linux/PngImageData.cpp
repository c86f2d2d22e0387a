#include "platform/linux/PngImageData.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The match search of zlib's fast levels; 3 was measured best for screen content.
constexpr int searchLevel = 3;
constexpr std::size_t window = 32768;
// A row or band is desktop-like when at least this share of its Sub-filtered bytes is zero:
// measured on screens of text and panels about 0.6 and more, on photos under 0.1.
constexpr std::size_t desktopZeroPercent = 30;
// Bands small enough that every core gets about three of them, large enough that starting a
// stream for each costs nothing worth counting.
constexpr std::size_t minBandBytes = std::size_t(64) << 10;
constexpr std::size_t maxBandBytes = std::size_t(1) << 20;

enum Filter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

void putBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

std::size_t zeroCount(const std::uint8_t* data, std::size_t n)
{
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < n; ++i)
        zeros += data[i] == 0;
    return zeros;
}

// libpng's measure of how well a filtered row will compress: the sum of its bytes read as
// signed magnitudes.
std::size_t magnitude(const std::uint8_t* data, std::size_t n)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int v = std::int8_t(data[i]);
        sum += std::size_t(v < 0 ? -v : v);
    }
    return sum;
}

// Filters the rows of one image in order: PNG rows as bytes (R, G, B[, A]) and the filter
// type of each, which depends only on the row and the one above, so any band can recompute
// the rows just before it.
class RowFilter {
public:
    RowFilter(const QImage& image, int channels)
        : m_image(image)
        , m_channels(channels)
        , m_rowBytes(std::size_t(image.width()) * std::size_t(channels))
        , m_previous(m_rowBytes)
        , m_current(m_rowBytes)
        , m_candidates(3 * m_rowBytes)
    {
    }

    std::size_t rowBytes() const { return m_rowBytes; }

    // Writes the filter type and the filtered bytes of row y (rows above first) to `line`; gives
    // the number of zero bytes of its Sub filtering.
    std::size_t filter(int y, std::uint8_t* line)
    {
        if (y != m_next) {
            if (y == 0)
                std::fill(m_previous.begin(), m_previous.end(), 0);
            else
                pack(y - 1, m_previous.data());
        } else {
            std::swap(m_previous, m_current);
        }
        pack(y, m_current.data());
        m_next = y + 1;

        const std::size_t n = m_rowBytes, bpp = std::size_t(m_channels);
        const std::uint8_t* cur = m_current.data();
        const std::uint8_t* prev = m_previous.data();
        std::uint8_t* out = line + 1;
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = cur[i];
        for (std::size_t i = bpp; i < n; ++i)
            out[i] = std::uint8_t(cur[i] - cur[i - bpp]);
        line[0] = sub;
        const std::size_t zeros = zeroCount(out, n);
        if (zeros * 100 >= desktopZeroPercent * n)
            return zeros;

        // Photo-like: the best of the other filters by libpng's measure.
        std::uint8_t* upRow = m_candidates.data();
        std::uint8_t* averageRow = upRow + n;
        std::uint8_t* paethRow = averageRow + n;
        for (std::size_t i = 0; i < n; ++i)
            upRow[i] = std::uint8_t(cur[i] - prev[i]);
        for (std::size_t i = 0; i < bpp; ++i) {
            averageRow[i] = std::uint8_t(cur[i] - (prev[i] >> 1));
            paethRow[i] = std::uint8_t(cur[i] - prev[i]);
        }
        for (std::size_t i = bpp; i < n; ++i)
            averageRow[i] = std::uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
        for (std::size_t i = bpp; i < n; ++i) {
            const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            paethRow[i] = std::uint8_t(cur[i] - predicted);
        }
        std::size_t best = magnitude(out, n);
        const std::uint8_t* bestRow = nullptr;
        for (const auto& [type, row] : { std::pair { up, upRow }, { average, averageRow }, { paeth, paethRow } }) {
            const std::size_t m = magnitude(row, n);
            if (m < best) {
                best = m;
                bestRow = row;
                line[0] = type;
            }
        }
        if (bestRow)
            std::memcpy(out, bestRow, n);
        return zeros;
    }

private:
    // QImage's 32-bit pixels are 0xAARRGGBB words in the machine's byte order.
    void pack(int y, std::uint8_t* out) const
    {
        const auto* in = reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(y));
        const int width = m_image.width();
        if (m_channels == 3) {
            for (int x = 0; x < width; ++x, out += 3) {
                const std::uint32_t p = in[x];
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
            }
        } else {
            for (int x = 0; x < width; ++x, out += 4) {
                const std::uint32_t p = in[x];
                out[0] = std::uint8_t(p >> 16);
                out[1] = std::uint8_t(p >> 8);
                out[2] = std::uint8_t(p);
                out[3] = std::uint8_t(p >> 24);
            }
        }
    }

    const QImage& m_image;
    const int m_channels;
    const std::size_t m_rowBytes;
    std::vector<std::uint8_t> m_previous;
    std::vector<std::uint8_t> m_current;
    std::vector<std::uint8_t> m_candidates;
    int m_next = -1;
};

struct Deflater {
    z_stream stream {};
    bool open = false;

    Deflater(int level, int strategy)
    {
        // Raw deflate: the one zlib header and checksum of the whole stream are written apart.
        open = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) == Z_OK;
    }
    ~Deflater()
    {
        if (open)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

struct Band {
    int first = 0;
    int end = 0;
    QByteArray chunk; // one complete IDAT chunk
    uLong adler = 1; // of the band's filtered bytes alone
    bool failed = false;
};

// The work of one thread: the filtered rows of a band, with the rows before it that serve as
// its dictionary in front.
struct Scratch {
    std::vector<std::uint8_t> lines;
};

void compressBand(const QImage& image, int channels, Band& band, bool isFirst, bool isLast, Scratch& scratch)
{
    RowFilter filter(image, channels);
    const std::size_t lineBytes = filter.rowBytes() + 1;
    const int dictionaryRows = std::min(band.first, int((window + lineBytes - 1) / lineBytes));
    const std::size_t bandBytes = std::size_t(band.end - band.first) * lineBytes;
    scratch.lines.resize(std::size_t(dictionaryRows) * lineBytes + bandBytes);
    std::uint8_t* lines = scratch.lines.data() + std::size_t(dictionaryRows) * lineBytes;

    std::size_t zeros = 0;
    for (int y = band.first; y < band.end; ++y)
        zeros += filter.filter(y, lines + std::size_t(y - band.first) * lineBytes);
    const bool desktopLike = zeros * 100 >= desktopZeroPercent * (bandBytes - std::size_t(band.end - band.first));
    band.adler = adler32(adler32(0, nullptr, 0), lines, uInt(bandBytes));

    Deflater deflater(searchLevel, desktopLike ? Z_DEFAULT_STRATEGY : Z_RLE);
    if (!deflater.open) {
        band.failed = true;
        return;
    }
    if (desktopLike && dictionaryRows > 0) {
        // Matches may reach back into the previous band, which the decoder has just inflated.
        std::uint8_t* before = scratch.lines.data();
        for (int y = band.first - dictionaryRows; y < band.first; ++y)
            filter.filter(y, before + std::size_t(y - (band.first - dictionaryRows)) * lineBytes);
        const std::size_t available = std::size_t(dictionaryRows) * lineBytes;
        const std::size_t size = std::min(window, available);
        deflateSetDictionary(&deflater.stream, lines - size, uInt(size));
    }

    // Length, type, [zlib header], deflate data, CRC.
    const qsizetype header = 8 + (isFirst ? 2 : 0);
    qsizetype capacity = qsizetype(deflateBound(&deflater.stream, uLong(bandBytes))) + 64;
    band.chunk.resize(header + capacity + 4);
    std::memcpy(band.chunk.data() + 4, "IDAT", 4);
    if (isFirst) {
        // Deflate with a 32 KiB window, fastest-compression hint; the check bits make it divisible by 31.
        band.chunk[8] = char(0x78);
        band.chunk[9] = char(0x01);
    }
    z_stream& s = deflater.stream;
    s.next_in = lines;
    s.avail_in = uInt(bandBytes);
    qsizetype written = 0;
    const int flush = isLast ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        s.next_out = reinterpret_cast<Bytef*>(band.chunk.data() + header + written);
        s.avail_out = uInt(capacity - written);
        const int result = deflate(&s, flush);
        written = capacity - qsizetype(s.avail_out);
        if (result == Z_STREAM_ERROR) {
            band.failed = true;
            return;
        }
        // A sync flush is complete once it left output space unused; a finish when the stream ends.
        if (isLast ? result == Z_STREAM_END : s.avail_in == 0 && s.avail_out > 0)
            break;
        capacity += capacity / 2 + 64;
        band.chunk.resize(header + capacity + 4);
    }
    const qsizetype data = header - 8 + written;
    band.chunk.resize(8 + data + 4);
    auto* bytes = reinterpret_cast<std::uint8_t*>(band.chunk.data());
    putBigEndian(bytes, std::uint32_t(data));
    putBigEndian(bytes + 8 + data, std::uint32_t(crc32(0, bytes + 4, uInt(4 + data))));
}

// Runs work(i) for i in 0 … count − 1 on up to one thread per core, the caller's included;
// `work` must not throw.
template <typename Work>
void onEveryCore(int count, const Work& work)
{
    const int threads = std::min(count, int(std::max(1u, std::thread::hardware_concurrency())));
    std::atomic<int> next { 0 };
    const auto loop = [&] {
        Scratch scratch;
        for (int i = next++; i < count; i = next++)
            work(i, scratch);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads));
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error&) {
            break; // fewer threads only make it slower
        }
    }
    loop();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

std::optional<QByteArray> PngImageData::encode(const QImage& image)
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

    try {
        std::vector<Band> bands(static_cast<std::size_t>(bandCount));
        for (int b = 0; b < bandCount; ++b) {
            bands[std::size_t(b)].first = b * rowsPerBand;
            bands[std::size_t(b)].end = std::min(image.height(), (b + 1) * rowsPerBand);
        }
        onEveryCore(bandCount, [&](int b, Scratch& scratch) {
            Band& band = bands[std::size_t(b)];
            try {
                compressBand(image, channels, band, b == 0, b == bandCount - 1, scratch);
            } catch (const std::bad_alloc&) {
                band.failed = true;
            }
        });

        qsizetype total = 16; // the checksum's chunk
        uLong adler = adler32(0, nullptr, 0);
        for (const Band& band : bands) {
            if (band.failed)
                return std::nullopt;
            total += band.chunk.size();
            adler = adler32_combine(adler, band.adler, z_off_t(std::size_t(band.end - band.first) * lineBytes));
        }
        QByteArray out;
        out.reserve(total);
        for (const Band& band : bands)
            out.append(band.chunk);
        std::uint8_t trailer[16];
        putBigEndian(trailer, 4);
        std::memcpy(trailer + 4, "IDAT", 4);
        putBigEndian(trailer + 8, std::uint32_t(adler));
        putBigEndian(trailer + 12, std::uint32_t(crc32(0, trailer + 4, 8)));
        out.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
