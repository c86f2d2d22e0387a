#include "platform/linux/PngImageData.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The filter types of PNG, as written before each row.
enum class FilterType : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

void putBigEndian(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

// Filters work on whole pixels: QImage's 32-bit words 0xAARRGGBB, every byte a channel (the
// unused byte of an opaque image is filtered too and then dropped), four pixels at a time where
// SSE2 is there.

inline std::uint8_t byteOf(std::uint32_t word, int i)
{
    return std::uint8_t(word >> (8 * i));
}

// Byte-wise a − b, modulo 256.
inline std::uint32_t minus(std::uint32_t a, std::uint32_t b)
{
    return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

inline std::uint32_t averageOf(std::uint32_t a, std::uint32_t b)
{
    // floor((a + b) / 2) per byte: the common bits plus half the differing ones.
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

inline std::uint32_t paethOf(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    std::uint32_t predicted = 0;
    for (int i = 0; i < 4; ++i) {
        const int ai = byteOf(a, i), bi = byteOf(b, i), ci = byteOf(c, i);
        const int pa = std::abs(bi - ci), pb = std::abs(ai - ci), pc = std::abs(ai + bi - 2 * ci);
        predicted |= std::uint32_t(pa <= pb && pa <= pc ? ai : pb <= pc ? bi : ci) << (8 * i);
    }
    return predicted;
}

// The filtered words of one pixel x: Sub, Up, Average, Paeth.
struct PixelResiduals {
    std::uint32_t sub, up, average, paeth;
};

inline PixelResiduals residualsAt(const std::uint32_t* cur, const std::uint32_t* prev, int x)
{
    const std::uint32_t a = x > 0 ? cur[x - 1] : 0, b = prev[x], c = x > 0 ? prev[x - 1] : 0;
    return { minus(cur[x], a), minus(cur[x], b), minus(cur[x], averageOf(a, b)), minus(cur[x], paethOf(a, b, c)) };
}

// libpng's measure of how well a filtered row will compress: its bytes read as signed
// magnitudes, summed over the channels written.
inline std::size_t magnitude(std::uint32_t word, std::uint32_t channelMask)
{
    std::size_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        if ((channelMask >> (8 * i)) & 0xFF) {
            const int v = std::int8_t(byteOf(word, i));
            sum += std::size_t(v < 0 ? -v : v);
        }
    }
    return sum;
}

inline std::size_t zeros(std::uint32_t word, std::uint32_t channelMask)
{
    std::size_t n = 0;
    for (int i = 0; i < 4; ++i)
        n += ((channelMask >> (8 * i)) & 0xFF) && byteOf(word, i) == 0;
    return n;
}

#if defined(__SSE2__)
inline __m128i absoluteBytes(__m128i v)
{
    // |int8| as an unsigned byte: the smaller of v and −v (−128 stays 128).
    return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

inline __m128i absolute16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The sum of the two 64-bit halves.
inline std::size_t sumOf(__m128i v)
{
    return std::size_t(_mm_cvtsi128_si64(v)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Paeth's predictor for eight channels held as 16-bit lanes.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute16(bc), pb = absolute16(ac), pc = absolute16(_mm_add_epi16(bc, ac));
    const __m128i takeA
        = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), _mm_set1_epi16(-1));
    const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    return select(takeA, a, select(takeB, b, c));
}
#endif

// Filters the rows of one image: the filter type of a row depends only on it and the row above,
// so any band can recompute the rows just before it.
class RowFilter {
public:
    // `work` holds workWords(image) words.
    RowFilter(const QImage& image, int channels, std::uint32_t* work)
        : m_image(image)
        , m_channels(channels)
        , m_rowBytes(std::size_t(image.width()) * std::size_t(channels))
        , m_channelMask(channels == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu)
        , m_zeroRow(work)
        , m_residuals(work + image.width())
    {
        std::fill_n(m_zeroRow, image.width(), 0u);
    }

    static std::size_t workWords(const QImage& image) { return 5 * std::size_t(image.width()); }

    std::size_t rowBytes() const { return m_rowBytes; }

    // Writes the filter type and the filtered bytes of row y to `line`; gives the number of zero
    // bytes of its Sub filtering.
    std::size_t filter(int y, std::uint8_t* line)
    {
        const int width = m_image.width();
        const auto* cur = reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(y));
        const std::uint32_t* prev
            = y > 0 ? reinterpret_cast<const std::uint32_t*>(m_image.constScanLine(y - 1)) : m_zeroRow;
        std::uint32_t* sub = m_residuals;
        std::uint32_t* up = sub + width;
        std::uint32_t* average = up + width;
        std::uint32_t* paeth = average + width;

        std::size_t subZeros = 0, subSum = 0;
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i mask = _mm_set1_epi32(int(m_channelMask));
        // 1 in each channel byte that is written.
        const __m128i zeroOnes = _mm_and_si128(mask, _mm_set1_epi8(1));
        __m128i sums = zero, zeroSums = zero;
        if (width > 4) {
            sub[0] = minus(cur[0], 0);
            subZeros += zeros(sub[0], m_channelMask);
            subSum += magnitude(sub[0], m_channelMask);
            for (x = 1; x + 4 <= width; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x - 1));
                const __m128i r = _mm_sub_epi8(v, a);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(sub + x), r);
                zeroSums
                    = _mm_add_epi64(zeroSums, _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(r, zero), zeroOnes), zero));
                sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(r), mask), zero));
            }
        }
        subZeros += sumOf(zeroSums);
#endif
        for (; x < width; ++x) {
            sub[x] = minus(cur[x], x > 0 ? cur[x - 1] : 0);
            subZeros += zeros(sub[x], m_channelMask);
            subSum += magnitude(sub[x], m_channelMask);
        }
        if (subZeros * 100 >= desktopZeroPercent * m_rowBytes) {
            line[0] = std::uint8_t(FilterType::sub);
            pack(sub, line + 1);
            return subZeros;
        }

        // Photo-like: the best of the four filters by libpng's measure.
        std::size_t upSum = 0, averageSum = 0, paethSum = 0;
        x = 0;
#if defined(__SSE2__)
        subSum += sumOf(sums);
        __m128i upSums = zero, averageSums = zero, paethSums = zero;
        if (width > 4) {
            const PixelResiduals first = residualsAt(cur, prev, 0);
            up[0] = first.up;
            average[0] = first.average;
            paeth[0] = first.paeth;
            upSum += magnitude(first.up, m_channelMask);
            averageSum += magnitude(first.average, m_channelMask);
            paethSum += magnitude(first.paeth, m_channelMask);
            const __m128i ones = _mm_set1_epi8(1);
            for (x = 1; x + 4 <= width; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x));
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x - 1));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + x));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + x - 1));
                const __m128i u = _mm_sub_epi8(v, b);
                // _mm_avg_epu8 rounds up; PNG's average rounds down.
                const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), ones));
                const __m128i m = _mm_sub_epi8(v, mean);
                const __m128i predicted = _mm_packus_epi16(
                    paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
                    paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero)));
                const __m128i p = _mm_sub_epi8(v, predicted);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(up + x), u);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(average + x), m);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(paeth + x), p);
                upSums = _mm_add_epi64(upSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(u), mask), zero));
                averageSums = _mm_add_epi64(averageSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(m), mask), zero));
                paethSums = _mm_add_epi64(paethSums, _mm_sad_epu8(_mm_and_si128(absoluteBytes(p), mask), zero));
            }
        }
        upSum += sumOf(upSums);
        averageSum += sumOf(averageSums);
        paethSum += sumOf(paethSums);
#endif
        for (; x < width; ++x) {
            const PixelResiduals r = residualsAt(cur, prev, x);
            up[x] = r.up;
            average[x] = r.average;
            paeth[x] = r.paeth;
            upSum += magnitude(r.up, m_channelMask);
            averageSum += magnitude(r.average, m_channelMask);
            paethSum += magnitude(r.paeth, m_channelMask);
        }
        FilterType best = FilterType::sub;
        std::size_t bestSum = subSum;
        const std::uint32_t* bestRow = sub;
        for (const auto& [type, sum, row] : { std::tuple { FilterType::up, upSum, up },
                 { FilterType::average, averageSum, average }, { FilterType::paeth, paethSum, paeth } }) {
            if (sum < bestSum) {
                best = type;
                bestSum = sum;
                bestRow = row;
            }
        }
        line[0] = std::uint8_t(best);
        pack(bestRow, line + 1);
        return subZeros;
    }

private:
    // PNG's byte order: R, G, B[, A].
    void pack(const std::uint32_t* words, std::uint8_t* out) const
    {
        const int width = m_image.width();
        int x = 0;
        if (m_channels == 3) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            // Four bytes at a time, the fourth overwritten by the next pixel; the last pixel
            // byte by byte, so nothing is written past the row.
            for (; x + 1 < width; ++x) {
                const std::uint32_t rgb = __builtin_bswap32(words[x]) >> 8;
                std::memcpy(out + 3 * x, &rgb, 4);
            }
#endif
            for (; x < width; ++x) {
                out[3 * x] = byteOf(words[x], 2);
                out[3 * x + 1] = byteOf(words[x], 1);
                out[3 * x + 2] = byteOf(words[x], 0);
            }
        } else {
            for (; x < width; ++x) {
                const std::uint32_t w = words[x];
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                const std::uint32_t rgba = (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
                std::memcpy(out + 4 * x, &rgba, 4);
#else
                out[4 * x] = byteOf(w, 2);
                out[4 * x + 1] = byteOf(w, 1);
                out[4 * x + 2] = byteOf(w, 0);
                out[4 * x + 3] = byteOf(w, 3);
#endif
            }
        }
    }

    const QImage& m_image;
    const int m_channels;
    const std::size_t m_rowBytes;
    const std::uint32_t m_channelMask;
    std::uint32_t* const m_zeroRow;
    std::uint32_t* const m_residuals;
};

// Memory mapped for one encode and given back whole when it ends. The compressing threads take
// all they need from here: what they took from the allocator would stay behind in the arenas
// the allocator keeps for each thread, megabytes of it, long after the encode.
class Workspace {
public:
    explicit Workspace(std::size_t bytes)
    {
        // At a huge-page boundary and advised so: touching fresh 4 KiB pages costs more on the
        // machines we run on than filling them.
        constexpr std::size_t hugePage = std::size_t(2) << 20;
        const std::size_t length = roundUp(std::max<std::size_t>(bytes, 1), hugePage);
        void* raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = roundUp(start, hugePage);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (const std::size_t after = hugePage - (aligned - start); after > 0)
            munmap(reinterpret_cast<void*>(aligned + length), after);
        m_data = reinterpret_cast<std::uint8_t*>(aligned);
        m_length = length;
        madvise(m_data, m_length, MADV_HUGEPAGE);
    }
    ~Workspace()
    {
        if (m_data)
            munmap(m_data, m_length);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::size_t length() const { return m_length; }

    static std::size_t roundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_length = 0;
};

// Keeps the last workspace for a few seconds: captures in quick succession then find its pages
// already there, and a minute later the process holds none of it.
class WorkspaceCache {
public:
    static WorkspaceCache& shared()
    {
        static WorkspaceCache cache;
        return cache;
    }

    std::unique_ptr<Workspace> take(std::size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_kept && m_kept->length() >= bytes)
                return std::move(m_kept);
            m_kept.reset();
        }
        auto workspace = std::make_unique<Workspace>(bytes);
        if (!workspace->data())
            return nullptr;
        return workspace;
    }

    void give(std::unique_ptr<Workspace> workspace)
    {
        // Without the application's event loop nothing would ever let it go.
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_kept = std::move(workspace);
            m_keptAt = std::chrono::steady_clock::now();
        }
        QMetaObject::invokeMethod(
            application, [this] { releaseWhenIdle(keptFor); }, Qt::QueuedConnection);
    }

    std::size_t keptBytes()
    {
        std::lock_guard lock(m_mutex);
        return m_kept ? m_kept->length() : 0;
    }

private:
    static constexpr std::chrono::milliseconds keptFor = std::chrono::seconds(5);

    // On the application's thread. A timer may fire a little early, and a later encode may have
    // given a workspace back meanwhile: whatever is kept and not yet idle long enough is looked
    // at again when it will be, so nothing stays mapped until the next encode.
    void releaseWhenIdle(std::chrono::milliseconds after)
    {
        QTimer::singleShot(
            after + std::chrono::milliseconds(100), Qt::PreciseTimer, QCoreApplication::instance(), [this] {
                std::unique_ptr<Workspace> released;
                std::lock_guard lock(m_mutex);
                if (!m_kept)
                    return;
                const auto idle = std::chrono::steady_clock::now() - m_keptAt;
                if (idle >= keptFor)
                    released = std::move(m_kept);
                else
                    releaseWhenIdle(std::chrono::ceil<std::chrono::milliseconds>(keptFor - idle));
            });
    }

    std::mutex m_mutex;
    std::unique_ptr<Workspace> m_kept;
    std::chrono::steady_clock::time_point m_keptAt;
};

// zlib's memory for one stream at a time, handed out in order from a fixed block and taken back
// all at once when the next stream starts.
struct ZlibHeap {
    std::uint8_t* start = nullptr;
    std::uint8_t* next = nullptr;
    std::uint8_t* end = nullptr;

    // A deflate stream of level 3, a 32 KiB window and memLevel 8 takes about 270 KiB.
    static constexpr std::size_t bytes = std::size_t(1) << 20;
};

voidpf zlibAlloc(voidpf opaque, uInt items, uInt size)
{
    auto* heap = static_cast<ZlibHeap*>(opaque);
    const std::size_t bytes = Workspace::roundUp(std::size_t(items) * size, 64);
    if (bytes > std::size_t(heap->end - heap->next))
        return Z_NULL;
    void* block = heap->next;
    heap->next += bytes;
    return block;
}

void zlibFree(voidpf, voidpf)
{
}

struct Deflater {
    z_stream stream {};
    bool open = false;

    Deflater(int level, int strategy, ZlibHeap& heap)
    {
        heap.next = heap.start;
        stream.zalloc = zlibAlloc;
        stream.zfree = zlibFree;
        stream.opaque = &heap;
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
    return Workspace::roundUp(bandBytes + bandBytes / 8 + bandBytes / 256 + 1024, 64);
}

// The memory of one thread: the filtered rows of a band, with the rows before it that serve as
// its dictionary in front; the row filter's words; zlib's.
struct Scratch {
    std::uint8_t* lines = nullptr;
    std::uint32_t* filterWork = nullptr;
    ZlibHeap zlib;
};

void compressBand(const QImage& image, int channels, Band& band, bool isFirst, bool isLast, Scratch& scratch)
{
    RowFilter filter(image, channels, scratch.filterWork);
    const std::size_t lineBytes = filter.rowBytes() + 1;
    const int dictionaryRows = std::min(band.first, int((window + lineBytes - 1) / lineBytes));
    const std::size_t bandBytes = std::size_t(band.end - band.first) * lineBytes;
    std::uint8_t* lines = scratch.lines + std::size_t(dictionaryRows) * lineBytes;

    std::size_t zeros = 0;
    for (int y = band.first; y < band.end; ++y)
        zeros += filter.filter(y, lines + std::size_t(y - band.first) * lineBytes);
    const bool desktopLike = zeros * 100 >= desktopZeroPercent * (bandBytes - std::size_t(band.end - band.first));
    band.adler = adler32(adler32(0, nullptr, 0), lines, uInt(bandBytes));

    Deflater deflater(searchLevel, desktopLike ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY, scratch.zlib);
    if (!deflater.open) {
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
        deflateSetDictionary(&deflater.stream, lines - size, uInt(size));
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
    z_stream& s = deflater.stream;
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

// Runs work(i, scratch) for i in 0 … count − 1 on `threads` threads, the caller's included, each
// with its own scratch; `work` must not throw.
template <typename Work> void onThreads(int count, std::vector<Scratch>& scratches, const Work& work)
{
    std::atomic<int> next { 0 };
    const auto loop = [&](Scratch& scratch) {
        for (int i = next++; i < count; i = next++)
            work(i, scratch);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(scratches.size());
    for (std::size_t t = 1; t < scratches.size(); ++t) {
        try {
            helpers.emplace_back(loop, std::ref(scratches[t]));
        } catch (const std::system_error&) {
            break; // fewer threads only make it slower
        }
    }
    loop(scratches[0]);
    for (std::thread& helper : helpers)
        helper.join();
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
        const std::size_t linesBytes = Workspace::roundUp((dictionaryRows + std::size_t(rowsPerBand)) * lineBytes, 64);
        const std::size_t filterBytes = Workspace::roundUp(RowFilter::workWords(image) * 4, 64);
        const std::size_t scratchBytes = linesBytes + filterBytes + ZlibHeap::bytes;
        std::unique_ptr<Workspace> workspace
            = WorkspaceCache::shared().take(offset + std::size_t(threads) * scratchBytes);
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
            scratch.zlib.end = scratch.zlib.start + ZlibHeap::bytes;
            memory += scratchBytes;
        }

        onThreads(bandCount, scratches, [&](int b, Scratch& scratch) {
            compressBand(image, channels, bands[std::size_t(b)], b == 0, b == bandCount - 1, scratch);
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
        WorkspaceCache::shared().give(std::move(workspace));
        return file;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::size_t PngImageData::keptWorkingMemory()
{
    return WorkspaceCache::shared().keptBytes();
}
