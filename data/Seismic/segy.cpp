#include "data/Seismic/segy.h"

#include "data/Gather/gather_headers.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/workerpool.h"


#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>

namespace {
const char* kSource = "data/Seismic/segy";

using namespace Tarnwick;

// A piece of a run's bytes that one worker reads for all that decode it.
enum : uint8_t { kPieceUnread, kPieceReading, kPieceRead, kPieceFailed };

// The piece a worker read last into its own buffer, and the run it belongs to.
struct HeldPiece {
    uint64_t run = 0;
    int64_t piece = -1;
    std::vector<uint8_t> bytes;
};
// Numbers the runs that workers read piece by piece, so that a piece held
// from an earlier run is never taken for one of the next.
std::atomic<uint64_t> s_runs{0};

// True once the piece is read: the first thread to ask reads it, any other
// waits for that read.
template <typename Read>
bool readPiece(std::atomic<uint8_t>& state, const Read& read)
{
    uint8_t now = state.load(std::memory_order_acquire);
    if (now == kPieceUnread && state.compare_exchange_strong(now, kPieceReading, std::memory_order_acq_rel)) {
        const bool got = read();
        state.store(got ? kPieceRead : kPieceFailed, std::memory_order_release);
        return got;
    }
    while ((now = state.load(std::memory_order_acquire)) == kPieceReading) std::this_thread::yield();
    return now == kPieceRead;
}

uint32_t loadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t load32(const uint8_t* p, bool bigEndian)
{
    if (bigEndian) return loadBigEndian32(p);
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

int16_t load16(const uint8_t* p, bool bigEndian)
{
    const uint16_t v = bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
    return static_cast<int16_t>(v);
}

float bitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One IBM single as the bits of the float `Buffer::ibmToFloat` gives: the
// 24-bit fraction times 16^(e - 64) / 2^24 is exact in double precision, and
// the one rounding to single precision happens only where the result is not
// normal. Zero is +0 whatever the sign bit. Free of branches, so that the
// compiler can vectorise it.
inline uint32_t ibmWordBits(uint32_t w)
{
    const uint32_t fraction = w & 0xFFFFFFu;
    const uint64_t exponentBits = static_cast<uint64_t>(4 * ((w >> 24) & 0x7Fu) + 743u) << 52;
    double scale;
    std::memcpy(&scale, &exponentBits, 8);
    const float magnitude = static_cast<float>(static_cast<double>(fraction) * scale);
    uint32_t bits;
    std::memcpy(&bits, &magnitude, 4);
    return bits | ((w & 0x7FFFFFFFu) ? (w & 0x80000000u) : 0u);
}

// IBM words in the file's byte order: big-endian as the standard has them,
// or little-endian where the whole file is (as segyio reads such a file).
inline uint32_t ibmBits(const uint8_t* p, bool bigEndian)
{
    return ibmWordBits(load32(p, bigEndian));
}

inline uint32_t ieeeBits(const uint8_t* p, bool bigEndian)
{
    return load32(p, bigEndian);
}

inline uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

inline uint32_t int16Bits(const uint8_t* p, bool bigEndian)
{
    return floatBits(static_cast<float>(load16(p, bigEndian)));
}

inline uint32_t int32Bits(const uint8_t* p, bool bigEndian)
{
    return floatBits(static_cast<float>(static_cast<int32_t>(load32(p, bigEndian))));
}

inline uint32_t int8Bits(const uint8_t* p) { return floatBits(static_cast<float>(static_cast<int8_t>(*p))); }

#if defined(__AVX2__)
// The byte orders of eight 4-byte and of eight 2-byte words reversed.
inline __m256i swapped32(__m256i v)
{
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6,
                                           5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(v, order);
}

inline __m128i swapped16(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}

// ibmWordBits of eight words, the same arithmetic lane by lane.
inline __m256i ibmWordBits8(__m256i w)
{
    const __m256i fraction = _mm256_and_si256(w, _mm256_set1_epi32(0xFFFFFF));
    const __m256i exponent = _mm256_add_epi32(
        _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(w, 24), _mm256_set1_epi32(0x7F)), 2),
        _mm256_set1_epi32(743));
    const auto half = [](__m128i f, __m128i e) {
        const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepu32_epi64(e), 52));
        return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtepi32_pd(f), scale));
    };
    // The fraction (below 2^24) becomes a float exactly, and scaling it by
    // 16^(e - 64) / 2^24 adds 4e - 280 to its exponent, exactly too while the
    // result stays a normal number: eight words of that kind (the usual
    // case) take the short way, any other word sends its eight the long way.
    const __m256i asFloat = _mm256_castps_si256(_mm256_cvtepi32_ps(fraction));
    const __m256i shift = _mm256_sub_epi32(exponent, _mm256_set1_epi32(743 + 280));
    const __m256i biased = _mm256_add_epi32(_mm256_srli_epi32(asFloat, 23), shift);
    const __m256i noFraction = _mm256_cmpeq_epi32(fraction, _mm256_setzero_si256());
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(1), biased),
                                            _mm256_cmpgt_epi32(biased, _mm256_set1_epi32(254)));
    const __m256i longWay = _mm256_andnot_si256(noFraction, outside);
    const __m256i magnitude =
        _mm256_testz_si256(longWay, longWay)
            ? _mm256_andnot_si256(noFraction, _mm256_add_epi32(asFloat, _mm256_slli_epi32(shift, 23)))
            : _mm256_castps_si256(_mm256_set_m128(
                  half(_mm256_extracti128_si256(fraction, 1), _mm256_extracti128_si256(exponent, 1)),
                  half(_mm256_castsi256_si128(fraction), _mm256_castsi256_si128(exponent))));
    const __m256i zero = _mm256_cmpeq_epi32(_mm256_and_si256(w, _mm256_set1_epi32(0x7FFFFFFF)),
                                            _mm256_setzero_si256());
    const __m256i sign = _mm256_andnot_si256(zero, _mm256_and_si256(w, _mm256_set1_epi32(INT32_MIN)));
    return _mm256_or_si256(magnitude, sign);
}
#endif

// The sample codings: one sample as float bits and, with AVX2, eight.
struct IbmSamples {
    static constexpr int kWidth = 4;
    bool big;
    uint32_t operator()(const uint8_t* p) const { return ibmBits(p, big); }
#if defined(__AVX2__)
    __m256i eight(const uint8_t* p) const
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return ibmWordBits8(big ? swapped32(v) : v);
    }
#endif
};

struct IeeeSamples {
    static constexpr int kWidth = 4;
    bool big;
    uint32_t operator()(const uint8_t* p) const { return ieeeBits(p, big); }
#if defined(__AVX2__)
    __m256i eight(const uint8_t* p) const
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        return big ? swapped32(v) : v;
    }
#endif
};

struct Int16Samples {
    static constexpr int kWidth = 2;
    bool big;
    uint32_t operator()(const uint8_t* p) const { return int16Bits(p, big); }
#if defined(__AVX2__)
    __m256i eight(const uint8_t* p) const
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (big) v = swapped16(v);
        return _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)));
    }
#endif
};

struct Int32Samples {
    static constexpr int kWidth = 4;
    bool big;
    uint32_t operator()(const uint8_t* p) const { return int32Bits(p, big); }
#if defined(__AVX2__)
    __m256i eight(const uint8_t* p) const
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (big) v = swapped32(v);
        return _mm256_castps_si256(_mm256_cvtepi32_ps(v));
    }
#endif
};

struct Int8Samples {
    static constexpr int kWidth = 1;
    uint32_t operator()(const uint8_t* p) const { return int8Bits(p); }
#if defined(__AVX2__)
    __m256i eight(const uint8_t* p) const
    {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(v)));
    }
#endif
};

// Decodes n samples into floats, written to `out` and, when given, to `copy`
// as well, and returns the largest magnitude as float bits (above 0x7F800000
// when a sample is not a number). With `Stream` (both targets 16-byte
// aligned) the stores go past the processor's caches, for gathers too large
// for them to keep. Without AVX2, blocks of a fixed length let the compiler
// vectorise the loop body.
template <bool Stream, typename Decode>
uint32_t decodeBlock(const uint8_t* bytes, float* out, float* copy, int64_t n, Decode decode)
{
    constexpr int W = Decode::kWidth;
    int64_t i = 0;
    uint32_t largest = 0;
#if defined(__AVX2__)
    const auto store = [](float* to, __m256i bits) {
        if (Stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(bits));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to) + 1, _mm256_extracti128_si256(bits, 1));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), bits);
        }
    };
    __m256i lanes = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8) {
        const __m256i bits = decode.eight(bytes + W * i);
        store(out + i, bits);
        if (copy) store(copy + i, bits);
        lanes = _mm256_max_epu32(lanes, _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFFFF)));
    }
    uint32_t lane[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lane), lanes);
    for (uint32_t a : lane) largest = std::max(largest, a);
#else
    constexpr int kLanes = 16;
    uint32_t lanes[kLanes] = {};
    for (; i + kLanes <= n; i += kLanes) {
        uint32_t bits[kLanes];
        for (int j = 0; j < kLanes; ++j) bits[j] = decode(bytes + W * (i + j));
#if defined(__SSE2__)
        if (Stream) {
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits) + q);
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + i) + q, v);
                if (copy) _mm_stream_si128(reinterpret_cast<__m128i*>(copy + i) + q, v);
            }
        } else
#endif
        {
            std::memcpy(out + i, bits, sizeof bits);
            if (copy) std::memcpy(copy + i, bits, sizeof bits);
        }
        for (int j = 0; j < kLanes; ++j) {
            const uint32_t a = bits[j] & 0x7FFFFFFFu;
            lanes[j] = lanes[j] > a ? lanes[j] : a;
        }
    }
    for (uint32_t a : lanes) largest = std::max(largest, a);
#endif
    for (; i < n; ++i) {
        const uint32_t b = decode(bytes + W * i);
        std::memcpy(out + i, &b, 4);
        if (copy) std::memcpy(copy + i, &b, 4);
        largest = std::max(largest, b & 0x7FFFFFFFu);
    }
    return largest;
}

template <typename Decode>
uint32_t decodeBlock(const uint8_t* bytes, float* out, float* copy, int64_t n, bool stream, Decode decode)
{
    const auto misaligned = [](const float* p) { return p && reinterpret_cast<uintptr_t>(p) % 16 != 0; };
    if (stream && !misaligned(out) && !misaligned(copy)) return decodeBlock<true>(bytes, out, copy, n, decode);
    return decodeBlock<false>(bytes, out, copy, n, decode);
}

// A read fills the gather anew: its trace objects are handed out again where
// nothing else holds them, and those left unused go when the read ends, so
// the gather ends as after clearTraces and new traces.
struct SpareTraces {
    explicit SpareTraces(Gather& g) : gather(g) { gather.recycleTraces(); }
    ~SpareTraces() { gather.dropSpares(); }
    SpareTraces(const SpareTraces&) = delete;
    SpareTraces& operator=(const SpareTraces&) = delete;
    Gather& gather;
};

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

struct BinaryField {
    const char* name;
    int32_t offset;
    int32_t length;
    bool isUnsigned;
};

// The layout fields (bytes 3217-3218 and 3221-3222, and 115-116 and 117-118
// of a trace header) are unsigned 16-bit counts.
constexpr int32_t kBinaryIntervalOffset = 16;
constexpr int32_t kBinarySamplesOffset = 20;
constexpr int32_t kTraceSamplesOffset = 114;
constexpr int32_t kTraceIntervalOffset = 116;

const BinaryField kBinaryFields[] = {
    {"Job ID", 0, 4, false},
    {"Line number", 4, 4, false},
    {"Reel number", 8, 4, false},
    {"Traces per ensemble", 12, 2, false},
    {"Sample interval (micro)", kBinaryIntervalOffset, 2, true},
    {"Samples per trace", kBinarySamplesOffset, 2, true},
    {"Format code", 24, 2, false},
    {"Sorting code", 28, 2, false},
    {"Units", 54, 2, false},
};

// A byte window of the trace header: "first-last", 1-based.
std::string windowName(int32_t first, int32_t width)
{
    return std::to_string(first + 1) + "-" + std::to_string(first + width);
}

// Extremes of every byte window of the trace headers in five codings. The
// windows are computed for all 240 start bytes (those of the wider codings
// past the header's end read zero padding and are not kept), so that every
// loop has a fixed length the compiler can vectorise.
struct RangeScan {
    static constexpr int kW = 240;
    int32_t min8[kW], max8[kW], min16[kW], max16[kW], min32[kW], max32[kW];
    int64_t minIndex[kW], maxIndex[kW];
    float minIbm[kW], maxIbm[kW], minIeee[kW], maxIeee[kW];
    bool started = false;

    // `bytes`: one 240-byte trace header; `number`: its 1-based trace number.
    template <bool Big>
    void add(const uint8_t* bytes, int64_t number)
    {
        uint8_t h[kW + 3] = {};
        std::memcpy(h, bytes, kW);
        int32_t v8[kW], v16[kW], v32[kW];
        uint32_t big[kW];
        float ibm[kW], ieee[kW];
        for (int r = 0; r < kW; ++r) {
            const uint32_t a = h[r], b = h[r + 1], c = h[r + 2], d = h[r + 3];
            big[r] = (a << 24) | (b << 16) | (c << 8) | d;
            const uint32_t word = Big ? big[r] : (d << 24) | (c << 16) | (b << 8) | a;
            v8[r] = static_cast<int8_t>(a);
            v16[r] = static_cast<int16_t>(Big ? (a << 8) | b : (b << 8) | a);
            v32[r] = static_cast<int32_t>(word);
            ieee[r] = bitsToFloat(word);
        }
        for (int r = 0; r < kW; ++r) ibm[r] = bitsToFloat(ibmWordBits(big[r]));
        if (!started) {
            // The first trace read gives both extremes.
            std::memcpy(min8, v8, sizeof v8);
            std::memcpy(max8, v8, sizeof v8);
            std::memcpy(min16, v16, sizeof v16);
            std::memcpy(max16, v16, sizeof v16);
            std::memcpy(min32, v32, sizeof v32);
            std::memcpy(max32, v32, sizeof v32);
            std::memcpy(minIbm, ibm, sizeof ibm);
            std::memcpy(maxIbm, ibm, sizeof ibm);
            std::memcpy(minIeee, ieee, sizeof ieee);
            std::memcpy(maxIeee, ieee, sizeof ieee);
            for (int r = 0; r < kW; ++r) minIndex[r] = maxIndex[r] = number;
            started = true;
            return;
        }
        // Strict comparisons: the first trace reaching an extreme keeps it.
        for (int r = 0; r < kW; ++r) {
            min8[r] = v8[r] < min8[r] ? v8[r] : min8[r];
            max8[r] = v8[r] > max8[r] ? v8[r] : max8[r];
            min16[r] = v16[r] < min16[r] ? v16[r] : min16[r];
            max16[r] = v16[r] > max16[r] ? v16[r] : max16[r];
        }
        for (int r = 0; r < kW; ++r) {
            const bool lower = v32[r] < min32[r];
            const bool higher = v32[r] > max32[r];
            min32[r] = lower ? v32[r] : min32[r];
            minIndex[r] = lower ? number : minIndex[r];
            max32[r] = higher ? v32[r] : max32[r];
            maxIndex[r] = higher ? number : maxIndex[r];
        }
        for (int r = 0; r < kW; ++r) {
            minIbm[r] = ibm[r] < minIbm[r] ? ibm[r] : minIbm[r];
            maxIbm[r] = ibm[r] > maxIbm[r] ? ibm[r] : maxIbm[r];
            minIeee[r] = ieee[r] < minIeee[r] ? ieee[r] : minIeee[r];
            maxIeee[r] = ieee[r] > maxIeee[r] ? ieee[r] : maxIeee[r];
        }
    }

    template <typename T>
    static void put(Table& t, int32_t rows, const T* minimum, const T* maximum)
    {
        const int32_t cMin = t.column_index("Minimum", -1);
        const int32_t cMax = t.column_index("Maximum", -1);
        for (int32_t r = 0; r < rows; ++r) {
            t.putDouble(static_cast<uint64_t>(r), cMin, static_cast<double>(minimum[r]));
            t.putDouble(static_cast<uint64_t>(r), cMax, static_cast<double>(maximum[r]));
        }
    }

    void store(Segy& segy) const
    {
        put(*segy.rangeTableInt8(), kW, min8, max8);
        put(*segy.rangeTableInt16(), kW - 1, min16, max16);
        put(*segy.rangeTableInt32(), kW - 3, min32, max32);
        put(*segy.rangeTableFloatIBM(), kW - 3, minIbm, maxIbm);
        put(*segy.rangeTableFloatIEEE(), kW - 3, minIeee, maxIeee);
        Table& t = *segy.rangeTableInt32();
        const int32_t cMinIndex = t.column_index("Min Index", -1);
        const int32_t cMaxIndex = t.column_index("Max Index", -1);
        for (int32_t r = 0; r < kW - 3; ++r) {
            t.putInt64(static_cast<uint64_t>(r), cMinIndex, minIndex[r]);
            t.putInt64(static_cast<uint64_t>(r), cMaxIndex, maxIndex[r]);
        }
    }
};

}  // namespace

namespace Tarnwick {

Segy::Segy()
    : m_headerTable(std::make_shared<Table>("Header", 0)),
      m_textAsRead(std::make_shared<Buffer>(kTextHeaderBytes)),
      m_textAscii(std::make_shared<Buffer>(kTextHeaderBytes)),
      m_binaryHeader(std::make_shared<Buffer>(kBinaryHeaderBytes)),
      m_traceHeader(std::make_shared<Buffer>(kTraceHeaderBytes))
{
    m_textAsRead->m_swap = m_textAscii->m_swap = m_binaryHeader->m_swap = m_traceHeader->m_swap = m_swap;
}

// ============================================================================
// Opening
// ============================================================================

void Segy::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_valid = false;
    m_traceCount = 0;
    m_binaryHeaderValues.clear();
    m_headerTable = std::make_shared<Table>("Header", 0);
    m_status.clear();
    m_file = RootPath();
    m_reader.close();
    m_windowLength = 0;
    m_fileSize = 0;
    m_firstTraceOffset = kFirstTraceOffset;
    m_extendedHeaders = 0;
    m_samplesPerTrace = 0;
    m_samplesSource = "binary header";
    m_firstOddTrace.store(-1);
    m_decodedSamples.clear();
    m_decodedSamples.shrink_to_fit();
    // A chunk read from the previous file must never be written into the next.
    m_chunkLoaded = false;
    m_chunkShort = false;
}

void Segy::setStatus(const std::string& text, bool report)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    clear();
    m_status = text;
    if (report) VELMORA_REPORT(text);
}

void Segy::setFileName(const RootPath& path, bool report)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    clear();
    m_file = path;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(m_file)) return;
    m_fileSize = fs.file_size(m_file);
    if (m_fileSize <= kFirstTraceOffset) {
        std::cout << "Segy::setFileName ERROR " << path.text() << std::endl;
        // The status says it too: a window shows it in place of a bare "not
        // valid". A file of the headers alone holds them whole: it has no
        // trace.
        m_status = m_fileSize == kFirstTraceOffset
                       ? "no trace: the file holds its textual and binary headers (3,600 bytes) and nothing after them"
                       : "too short for the SEG-Y file headers (" + int_to_text_grouped(m_fileSize) +
                             " bytes of the 3,600 they take)";
        if (report) VELMORA_REPORT(m_status);
        return;
    }
    if (!fs.buffer_read_fill_buffer(m_file, 0, kTextHeaderBytes, m_textAscii) ||
        !fs.buffer_read_fill_buffer(m_file, kTextHeaderBytes, kBinaryHeaderBytes, m_binaryHeader)) {
        setStatus("Failed to read file headers", report);
        return;
    }
    m_textAscii->copyToBuffer(0, kTextHeaderBytes, m_textAsRead, 0);
    m_textAscii->ebcdicToAscii();

    m_swap = true;
    if (!parseBinaryHeader()) {
        m_swap = false;
        if (!parseBinaryHeader()) {
            const auto big = static_cast<int16_t>(m_binaryHeader->data()[24] << 8 | m_binaryHeader->data()[25]);
            const auto little = static_cast<int16_t>(m_binaryHeader->data()[25] << 8 | m_binaryHeader->data()[24]);
            setStatus("no SEG-Y sample format code in bytes 3225-3226 (" + std::to_string(big) +
                          " read big-endian, " + std::to_string(little) +
                          " little-endian; the codes are 1 to 16): not a SEG-Y file, or its binary header is "
                          "damaged",
                      report);
            return;
        }
    }
    // Samples of another format would read as zeros: flat traces.
    if (!formatDecoded(m_formatCode)) {
        setStatus("sample format code " + std::to_string(m_formatCode) +
                      " is not read (only 1, IBM reals, 2, 32-bit integers, 3, 16-bit integers, 5, IEEE reals, and "
                      "8, 8-bit integers)",
                  report);
        return;
    }
    if (const std::string why = skipExtendedHeaders(); !why.empty()) {
        setStatus(why, report);
        return;
    }
    layOutTraces();
    m_valid = true;
}

std::string Segy::skipExtendedHeaders()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_extendedHeaders = 0;
    m_firstTraceOffset = kFirstTraceOffset;
    const int32_t count = m_binaryHeader->getInt16At(kBinaryExtendedHeadersOffset);
    const int64_t after = m_fileSize - kFirstTraceOffset;
    const std::string counted = "the binary header (bytes 3505-3506) counts " + std::to_string(count) +
                                " extended textual headers of 3,200 bytes";
    if (count >= 0) {
        if (int64_t{count} * kTextHeaderBytes > after)
            return counted + ", the file holds " + int_to_text_grouped(after) + " bytes after its binary header";
        m_extendedHeaders = count;
        m_firstTraceOffset = kFirstTraceOffset + int64_t{count} * kTextHeaderBytes;
        return std::string();
    }
    if (count != -1) return counted + ": no count (-1 marks headers ended by " + kEndTextStanza + ")";
    // -1: as many as there are, the last one opening with the end stanza, in
    // EBCDIC or ASCII. A 16-bit count bounds them.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    auto block = std::make_shared<Buffer>(static_cast<uint64_t>(kTextHeaderBytes));
    const std::string stanza = kEndTextStanza;
    const auto holdsStanza = [&stanza](const Buffer& text) {
        const std::string s(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(kTextHeaderBytes));
        return s.find(stanza) != std::string::npos;
    };
    for (int32_t n = 1; n <= std::numeric_limits<int16_t>::max() && int64_t{n} * kTextHeaderBytes <= after; ++n) {
        if (!fs.buffer_read_fill_buffer(m_file, static_cast<uint64_t>(kFirstTraceOffset + (n - 1) * kTextHeaderBytes),
                                        static_cast<uint64_t>(kTextHeaderBytes), block))
            return "Failed to read the extended textual header " + std::to_string(n);
        bool found = holdsStanza(*block);
        if (!found) {
            block->ebcdicToAscii();
            found = holdsStanza(*block);
        }
        if (!found) continue;
        m_extendedHeaders = n;
        m_firstTraceOffset = kFirstTraceOffset + int64_t{n} * kTextHeaderBytes;
        return std::string();
    }
    return "the binary header (bytes 3505-3506) gives -1 extended textual headers, ended by " + stanza +
           ", and no 3,200-byte block after the binary header holds that stanza";
}

int64_t Segy::bytesAfterLastTrace() const
{
    if (!m_valid || m_bytesPerTrace <= 0) return 0;
    return m_fileSize - m_firstTraceOffset - m_traceCount * m_bytesPerTrace;
}

int64_t Segy::traceLengthsScan()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) return -1;
    auto gather = std::make_shared<Gather>();
    m_headersOnly = true;
    for (int64_t first = 0; first < m_traceCount && firstOddTrace() < 0; first += kLookupChunkTraces) {
        gather = std::make_shared<Gather>();
        if (readGather(gather, nullptr, false, false, first, kLookupChunkTraces) <= 0) break;
    }
    m_headersOnly = false;
    m_chunk.reset();
    m_chunkLoaded = false;
    return firstOddTrace();
}

std::string Segy::traceLengthRefusal() const
{
    const int64_t odd = firstOddTrace();
    if (odd < 0) return std::string();
    return "trace " + int_to_text_grouped(odd + 1) + " holds " + int_to_text_grouped(oddTraceSamples()) +
           " samples by its header (bytes 115-116), the file's traces " + int_to_text_grouped(m_samplesPerTrace) +
           " by its " + m_samplesSource + ": the trace lengths vary, which is not read";
}

std::string Segy::wholeRefusal() const
{
    if (std::string odd = traceLengthRefusal(); !odd.empty()) return odd;
    const int64_t left = bytesAfterLastTrace();
    if (left <= 0) return std::string();
    return "ends inside a trace: " + int_to_text_grouped(m_traceCount) + " whole traces, " +
           int_to_text_grouped(left) + " bytes left over";
}

void Segy::addBinaryHeaderValue(const std::string& name, int32_t offset, int32_t length, bool isUnsigned)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_binaryHeaderValues.push_back(std::make_shared<SegyHeaderValue>(name, offset, length, m_binaryHeader, isUnsigned));
}

bool Segy::parseBinaryHeader()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_binaryHeaderValues.clear();
    m_textAscii->m_swap = m_binaryHeader->m_swap = m_traceHeader->m_swap = m_swap;
    for (const BinaryField& f : kBinaryFields) addBinaryHeaderValue(f.name, f.offset, f.length, f.isUnsigned);

    Buffer& b = *m_binaryHeader;
    const int32_t format = b.getInt16At(24);
    m_unitsCode = b.getInt16At(54);
    // The codes SEG-Y defines are 1 to 16: the byte order is the one that
    // reads one of them. `formatDecoded` tells which are read.
    if (format < 1 || format > 16) return false;
    m_formatCode = format;
    m_bytesPerSample = format == 3 ? 2 : format == 8 ? 1 : 4;

    m_headerTable = std::make_shared<Table>("Header", 0);
    Table& t = *m_headerTable;
    const int32_t description = t.column_add("Description", ColumnType::Text);
    const int32_t byte = t.column_add("Byte", ColumnType::Text);
    const int32_t value = t.column_add("Value", ColumnType::Text);
    for (const auto& v : m_binaryHeaderValues) {
        const auto row = static_cast<uint64_t>(t.addRow());
        t.putString(row, description, v->m_name);
        t.putString(row, byte, std::to_string(v->m_byteOffset + 1));
        t.putString(row, value, std::to_string(v->m_value));
    }
    return true;
}

void Segy::layOutTraces()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int32_t samples = m_binaryHeader->getUInt16At(kBinarySamplesOffset);
    int32_t interval = m_binaryHeader->getUInt16At(kBinaryIntervalOffset);
    // Many field files leave the binary header's counts 0: the first trace
    // header tells them then. Where the two counts differ, the one whose
    // traces fill the file exactly is the file's (a binary header of 65,535
    // over traces of 501 samples); where both or neither do, the binary
    // header's stands, and the first trace is the first odd one.
    if (m_fileSize >= m_firstTraceOffset + kTraceHeaderBytes &&
        VelmoraFileSystem::instance().buffer_read_fill_buffer(m_file, m_firstTraceOffset, kTraceHeaderBytes,
                                                              m_traceHeader)) {
        const int32_t first = m_traceHeader->getUInt16At(kTraceSamplesOffset);
        const auto fills = [this](int32_t n) {
            const int64_t perTrace = kTraceHeaderBytes + int64_t{m_bytesPerSample} * n;
            return (m_fileSize - m_firstTraceOffset) % perTrace == 0;
        };
        if (samples == 0 || (first != 0 && first != samples && fills(first) && !fills(samples))) {
            if (first != 0) m_samplesSource = "first trace header";
            samples = first;
        }
        if (interval == 0) interval = m_traceHeader->getUInt16At(kTraceIntervalOffset);
    }
    m_sampleInterval = static_cast<float>(interval) / 1000.0f;
    // 16-bit fields: at most 65535 samples, so what is made here is small
    // whatever the file says.
    m_samplesPerTrace = samples;
    if (samples > 0) m_decodedSamples.assign(static_cast<size_t>(samples), 0.0f);
    m_traceDataBytes = m_bytesPerSample * samples;
    if (m_traceDataBytes > 0) {
        m_sampleBytes = std::make_shared<Buffer>(static_cast<uint64_t>(m_traceDataBytes));
        m_sampleBytes->m_swap = m_swap;
    }
    m_bytesPerTrace = kTraceHeaderBytes + m_traceDataBytes;
    // Whole traces only: a short last trace is not counted.
    m_traceCount = (m_fileSize - m_firstTraceOffset) / m_bytesPerTrace;
}

std::vector<std::string> Segy::textHeaderLines(bool asRead)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> lines;
    if (!m_valid) return lines;
    const Buffer& b = asRead ? *m_textAsRead : *m_textAscii;
    for (int i = 0; i < 40; ++i) {
        const char* line = reinterpret_cast<const char*>(b.data()) + 80 * i;
        lines.emplace_back(line, strnlen(line, 80));
    }
    return lines;
}

// ============================================================================
// Reading traces
// ============================================================================

int32_t Segy::readGather(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                         bool readSamples, bool applyDictionary, int64_t first, int64_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather) return 0;
    m_verbose = false;
    SpareTraces spares(*gather);
    gather->m_startTime = 0.0f;
    gather->m_sampleInterval = m_sampleInterval;
    gather->m_samplesPerTrace = m_headersOnly ? 0 : m_samplesPerTrace;
    if (!m_valid || !m_file.valid()) return 0;
    const bool apply = applyDictionary && dictionary;
    if (apply) dictionary->bindToGather(gather);
    first = std::max<int64_t>(first, 0);
    if (first >= m_traceCount || count <= 0) return 0;
    const int64_t n = std::min(count, m_traceCount - first);
    readRun(gather, dictionary, readSamples, apply, first, n);
    if (m_chunkShort) VELMORA_REPORT("Traces missing from file " + m_file.text());
    return gather->traceCount();
}

int32_t Segy::readTraces(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                         bool readSamples, bool applyDictionary, const std::vector<int64_t>& indices)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather) return 0;
    m_verbose = false;
    SpareTraces spares(*gather);
    gather->m_startTime = 0.0f;
    gather->m_sampleInterval = m_sampleInterval;
    gather->m_samplesPerTrace = m_samplesPerTrace;
    if (!m_valid || !m_file.valid() || indices.empty()) return 0;
    const bool apply = applyDictionary && dictionary;
    if (apply) dictionary->bindToGather(gather);

    std::vector<int64_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    bool missing = false;
    size_t start = 0;
    while (start < sorted.size()) {
        size_t end = start + 1;
        while (end < sorted.size() && sorted[end - 1] < m_traceCount && sorted[end] == sorted[end - 1] + 1) ++end;
        // The run's range, limited to the file as a range read limits it.
        int64_t first = sorted[start];
        int64_t count = static_cast<int64_t>(end - start);
        if (first < 0) {
            count = saturatingAdd(count, first);
            first = 0;
        }
        if (first < m_traceCount && count > 0) {
            readRun(gather, dictionary, readSamples, apply, first, std::min(count, m_traceCount - first));
            missing = missing || m_chunkShort;
        }
        start = end;
    }
    if (missing) VELMORA_REPORT("Traces missing from file " + m_file.text());
    return gather->traceCount();
}

int32_t Segy::readRun(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                      bool readSamples, bool applyDictionary, int64_t first, int64_t count)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const int64_t bpt = m_bytesPerTrace;
    const int64_t offset = m_firstTraceOffset + first * bpt;
    m_chunkLoaded = false;
    m_chunkShort = false;

    const bool samples = readSamples && m_sampleBytes && m_samplesPerTrace > 0;
    // The run's traces go into the gather behind those already there, as
    // their bytes arrive; a read that fails takes them out again. The two
    // trace slots join the dictionary with the first trace.
    const int32_t before = gather->traceCount();
    int64_t appended = 0;
    int32_t traceNumber = -1;
    int32_t indexInFile = -1;
    int64_t n = count;
    bool stream = false;
    // Traces are shared out when each decodes straight into its own sample
    // arrays (the gather's trace length is the file's).
    const bool parallel = !samples || (gather->m_samplesPerTrace == m_samplesPerTrace &&
                                       static_cast<uint64_t>(m_samplesPerTrace) >= Array_Float_1D::kMinLength);
    // With `ready`, a trace's bytes are read only when ready(its index in the
    // run) hands them over, to the thread that decodes it; none leaves it
    // blank.
    using Ready = std::function<const uint8_t*(int64_t)>;
    // The sample bytes of the run's last trace stay, as a single-trace
    // decode leaves them.
    auto keepLast = [&](int64_t t, const uint8_t* bytes) {
        if (samples && t == n - 1)
            std::memcpy(m_sampleBytes->data(), bytes + kTraceHeaderBytes, static_cast<size_t>(m_traceDataBytes));
    };
    // A trace header that gives another count than the layout's: the
    // earliest such trace is kept.
    const bool bigEndian = m_traceHeader->m_swap;
    auto checkLength = [&](const uint8_t* header, int64_t index) {
        const uint8_t* b = header + kTraceSamplesOffset;
        const int32_t n = bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
        if (n == 0 || n == m_samplesPerTrace) return;
        const int64_t odd = index << 16 | n;
        int64_t known = m_firstOddTrace.load();
        while ((known < 0 || odd < known) && !m_firstOddTrace.compare_exchange_weak(known, odd)) {
        }
    };
    auto append = [&](const uint8_t* at, int64_t stride, int64_t k, const Ready& ready) {
        stream = samples && (before + n) * int64_t{m_samplesPerTrace} * 2 * int64_t{sizeof(float)} > kCachedSampleBytes;
        if (k > 0 && traceNumber < 0) {
            traceNumber = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::TraceNumber, 1);
            indexInFile = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::IndexInFile, 1);
        }
        // The first trace of a piece on this thread: it settles what the
        // dictionary's entries hold before any other thread reads them.
        int64_t j = 0;
        for (; j < k && (j == 0 || !parallel); ++j, ++appended, at += stride) {
            if (ready && !(at = ready(appended))) return;
            gather->prefetchSpares();
            std::shared_ptr<Trace> trace = gather->newBlankTrace(samples);
            std::memcpy(m_traceHeader->data(), at, kTraceHeaderBytes);
            checkLength(at, first + appended);
            if (applyDictionary) dictionary->populateHeaderData(trace, m_traceHeader, false);
            setHeaderValue(*trace, traceNumber, static_cast<double>(appended + 1));
            setHeaderValue(*trace, indexInFile, static_cast<double>(first + appended));
            if (samples) decodeSamples(at + kTraceHeaderBytes, trace, stream, gather.get());
            keepLast(appended, at);
        }
        if (j >= k) return;
        // The rest on the worker pool, each trace from its own bytes; a run
        // read in one piece on this thread alone (see kWorkerReadBytes).
        const int64_t base = appended;
        const uint8_t* from = at;
        const bool swap = m_traceHeader->m_swap;
        gather->newBlankTraces(static_cast<int32_t>(k - j), samples, [&](int32_t i, const std::shared_ptr<Trace>& trace) {
            const uint8_t* bytes = ready ? ready(base + i) : from + i * stride;
            if (!bytes) return;
            thread_local std::shared_ptr<Buffer> header;
            if (!header) header = std::make_shared<Buffer>(static_cast<uint64_t>(kTraceHeaderBytes));
            header->m_swap = swap;
            std::memcpy(header->data(), bytes, kTraceHeaderBytes);
            checkLength(bytes, first + base + i);
            if (applyDictionary) dictionary->populateHeaderData(trace, header, false);
            setHeaderValue(*trace, traceNumber, static_cast<double>(base + i + 1));
            setHeaderValue(*trace, indexInFile, static_cast<double>(first + base + i));
            if (!samples) return;
            // New cells from the gather's blocks only on the calling thread.
            decodeSamples(bytes + kTraceHeaderBytes, trace, stream,
                          WorkerPool::onWorkerThread() ? nullptr : gather.get());
            keepLast(base + i, bytes);
#if defined(__SSE2__)
            if (stream) _mm_sfence();
#endif
        }, (k - j) * stride <= kWorkerReadBytes ? 1u : 0u);
        appended += k - j;
    };
    auto takeBack = [&]() {
        gather->m_traceCount = before;
        appended = 0;
    };

    // Only the whole traces the file holds now are read: it may have been
    // shortened since it was opened. A read that comes short finds out; the
    // size is looked up then, not before every read.
    auto tracesPresent = [&]() -> int64_t {
        const int64_t size = fs.file_size(m_file);
        return size > offset ? std::min(count, (size - offset) / bpt) : 0;
    };
    bool ok = false;
    Stopwatch clock;
    // A header scan keeps only the trace headers, taken from blocks of
    // whole traces of one read, rather than the traces in a chunk.
    std::vector<uint8_t> headers;
    for (int attempt = 0; attempt < 2 && n > 0 && !ok; ++attempt) {
        if (attempt > 0) {
            takeBack();
            n = tracesPresent();
        }
        if (n <= 0) break;
        const auto length = static_cast<uint64_t>(n * bpt);
        if (m_headersOnly) {
            const int64_t perBlock = std::max<int64_t>(1, kScanBlockBytes / bpt);
            const auto blockBytes = static_cast<uint64_t>(perBlock * bpt);
            auto block = std::make_shared<Buffer>(std::min(blockBytes, length));
            headers.assign(static_cast<size_t>(n) * kTraceHeaderBytes, 0);
            uint8_t* to = headers.data();
            ok = fs.buffer_read_blocks(m_file, static_cast<uint64_t>(offset), length,
                                       std::min(blockBytes, length), block, [&](const uint8_t* p, uint64_t k) {
                                           for (uint64_t j = 0; j < k; j += static_cast<uint64_t>(bpt)) {
                                               std::memcpy(to, p + j, kTraceHeaderBytes);
                                               to += kTraceHeaderBytes;
                                           }
                                           return true;
                                       });
            continue;
        }
        const bool workersRead = parallel && length > static_cast<uint64_t>(kWorkerReadBytes);
        // The run's bytes go through the chunk when it is kept, read in one
        // piece or taken from the read-ahead window.
        if (m_keepChunk || !workersRead || m_readAheadBytes > 0) {
            if (!m_chunk) m_chunk = std::make_shared<Buffer>(length + 1000);
            else if (m_chunk->length() < length) m_chunk = std::make_shared<Buffer>(length + length / 2);
            m_chunk->m_swap = m_swap;
        }
        if (m_reader.path() != m_file.text()) m_reader.set_path(m_file);
        if (attempt == 0 && chunkFromWindow(offset, static_cast<int64_t>(length))) {
            ok = true;
            break;
        }
        if (workersRead) {
            // Each piece of the traces one worker takes at a time is read by
            // that worker, just before it decodes them: the reads go on side
            // by side, and every piece is decoded while its bytes are in the
            // worker's caches. The first trace is read alone: it is decoded
            // on this thread before the others are shared out. Unless the
            // chunk is kept, a worker reads into a buffer of its own, a
            // piece at a time (again when another worker's piece comes its
            // way), so the run's bytes are never stored whole.
            const int64_t pieces = n > 1 ? 1 + (n - 2) / Gather::kFillBlock + 1 : 1;
            std::unique_ptr<std::atomic<uint8_t>[]> state(new std::atomic<uint8_t>[static_cast<size_t>(pieces)]);
            for (int64_t p = 0; p < pieces; ++p) state[p].store(kPieceUnread, std::memory_order_relaxed);
            const uint64_t run = s_runs.fetch_add(1, std::memory_order_relaxed) + 1;
            ok = fs.buffer_read_ranges(m_reader, static_cast<uint64_t>(offset), length,
                                       [&](const VelmoraFileSystem::RangeRead& read) {
                                           const Ready ready = [&](int64_t t) -> const uint8_t* {
                                               const int64_t p = t == 0 ? 0 : 1 + (t - 1) / Gather::kFillBlock;
                                               const int64_t from = p == 0 ? 0 : 1 + (p - 1) * Gather::kFillBlock;
                                               const int64_t to = p == 0 ? 1 : std::min(n, from + Gather::kFillBlock);
                                               const auto at = static_cast<uint64_t>(from * bpt);
                                               const auto bytes = static_cast<uint64_t>((to - from) * bpt);
                                               if (m_keepChunk)
                                                   return readPiece(state[p], [&] {
                                                       return read(at, bytes, m_chunk->data() + at);
                                                   }) ? m_chunk->data() + t * bpt : nullptr;
                                               thread_local HeldPiece held;
                                               if (held.run != run || held.piece != p) {
                                                   held.run = 0;
                                                   if (held.bytes.size() < bytes) held.bytes.resize(bytes);
                                                   if (!read(at, bytes, held.bytes.data())) {
                                                       state[p].store(kPieceFailed, std::memory_order_release);
                                                       return nullptr;
                                                   }
                                                   uint8_t unread = kPieceUnread;
                                                   state[p].compare_exchange_strong(unread, kPieceRead,
                                                                                    std::memory_order_acq_rel);
                                                   held.run = run;
                                                   held.piece = p;
                                               }
                                               return held.bytes.data() + (t - from) * bpt;
                                           };
                                           append(nullptr, bpt, n, ready);
                                           for (int64_t p = 0; p < pieces; ++p)
                                               if (state[p].load(std::memory_order_acquire) != kPieceRead) return false;
                                           return true;
                                       });
            continue;
        }
        // The chunk is read in pieces of whole traces, each decoded while the
        // processor's caches still hold its bytes, however large the chunk.
        const int64_t perPiece = std::max<int64_t>(1, (parallel ? kWorkerReadBytes : kReadPieceBytes) / bpt);
        ok = fs.buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(offset), length, m_chunk,
                                        static_cast<uint64_t>(perPiece * bpt), [&](const uint8_t* p, uint64_t k) {
                                            append(p, bpt, static_cast<int64_t>(k) / bpt, nullptr);
                                            return true;
                                        });
    }
    m_lastReadMs = clock.elapsed_millisec();
    m_totalReadMs += m_lastReadMs;
    if (!ok || n < count) {
        // Reported by the caller, once for all its runs.
        std::cout << "Segy::readGather file " << m_file.text() << " first " << first << " count " << count << " read "
                  << (ok ? n : 0) << std::endl;
        m_chunkShort = true;
        if (!ok) {
#if defined(__SSE2__)
            if (stream) _mm_sfence();
#endif
            takeBack();
            return 0;
        }
    }
    if (!m_headersOnly) {
        m_chunkOffset = offset;
        m_chunkLength = n * bpt;
    }

    // What no piece handed over yet: a header scan's headers, a run taken
    // from the read-ahead window.
    if (appended < n) {
        const uint8_t* chunk = m_headersOnly ? headers.data() : m_chunk->data();
        const int64_t stride = m_headersOnly ? kTraceHeaderBytes : bpt;
        append(chunk + appended * stride, stride, n - appended, nullptr);
    }
#if defined(__SSE2__)
    if (stream) _mm_sfence();
#endif
    m_chunkLoaded = m_keepChunk && !m_headersOnly;
    return static_cast<int32_t>(n);
}

void Segy::setReadAhead(int64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_readAheadBytes = std::max<int64_t>(bytes, 0);
    m_windowLength = 0;
}

bool Segy::chunkFromWindow(int64_t offset, int64_t length)
{
    if (m_readAheadBytes <= 0 || m_bytesPerTrace <= 0) return false;
    if (!m_window || offset < m_windowOffset || offset + length > m_windowOffset + m_windowLength) {
        m_windowLength = 0;
        // Whole traces, from the run's first to the file's last at most.
        const int64_t inFile = m_firstTraceOffset + m_traceCount * m_bytesPerTrace - offset;
        const int64_t wanted = std::max(length, m_readAheadBytes / m_bytesPerTrace * m_bytesPerTrace);
        const int64_t window = std::min(wanted, inFile);
        if (window < length) return false;
        if (!m_window || m_window->length() < static_cast<uint64_t>(window))
            m_window = std::make_shared<Buffer>(static_cast<uint64_t>(window));
        if (!VelmoraFileSystem::instance().buffer_read_fill_buffer(m_reader, static_cast<uint64_t>(offset),
                                                                   static_cast<uint64_t>(window), m_window))
            return false;
        m_windowOffset = offset;
        m_windowLength = window;
    }
    copy_bytes(m_chunk->data(), m_window->data() + (offset - m_windowOffset), static_cast<size_t>(length));
    return true;
}

void Segy::reloadGather(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!gather || !dictionary) return;
    gather->m_startTime = 0.0f;
    gather->m_sampleInterval = m_sampleInterval;
    gather->m_samplesPerTrace = m_samplesPerTrace;
    dictionary->bindToGather(gather);
    if (m_samplesPerTrace <= 0) return;
    if (!gather->headerExists(Hdr::Trace, Hdr::IndexInFile)) {
        VELMORA_REPORT("exists(Hdr::Trace, Hdr::IndexinFile()) == false");
        return;
    }
    const int32_t slot = gather->headerIndex(Hdr::Trace, Hdr::IndexInFile);
    // All traces under one lock of the kept reader, each header and its
    // samples read where they lie.
    const auto traces = static_cast<uint64_t>(m_traceCount * m_bytesPerTrace);
    bool opened = false;
    if (m_reader.path() != m_file.text()) m_reader.set_path(m_file);
    VelmoraFileSystem::instance().buffer_read_ranges(
        m_reader, m_firstTraceOffset, traces, [&](const VelmoraFileSystem::RangeRead& read) {
            opened = true;
            const int32_t n = gather->traceCount();
            for (int32_t i = 0; i < n; ++i) {
                std::shared_ptr<Trace> trace = gather->getTrace(i, false);
                const int64_t d = trace->getHeaderInt64(slot);
                if (d < 0 || d >= m_traceCount) continue;
                const auto at = static_cast<uint64_t>(d * m_bytesPerTrace);
                if (!read(at, kTraceHeaderBytes, m_traceHeader->data()) ||
                    !read(at + kTraceHeaderBytes, static_cast<uint64_t>(m_traceDataBytes), m_sampleBytes->data()))
                    continue;
                populateTraceData(trace);
                dictionary->populateHeaderData(trace, m_traceHeader, false);
            }
            return true;
        });
    if (!opened) VELMORA_REPORT("fptr == 0");
}

void Segy::populateTraceData(const std::shared_ptr<Trace>& trace)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!trace || !m_sampleBytes || m_samplesPerTrace <= 0) return;
    decodeSamples(m_sampleBytes->data(), trace);
}

void Segy::decodeSamples(const uint8_t* bytes, const std::shared_ptr<Trace>& trace, bool stream, Gather* gather)
{
    const int64_t n = m_samplesPerTrace;
    // Straight into the trace's stored samples when they have the length,
    // and in the same pass into the working samples that preparing them
    // would copy (a trace of reversed polarity is prepared as usual).
    float* out = nullptr;
    float* copy = nullptr;
    if (trace->m_samples && trace->m_samples->length == static_cast<uint64_t>(n)) {
        out = trace->m_samples->m_data;
        if (trace->m_polarity != -1) {
            std::shared_ptr<Array_Float_1D>& working = trace->m_workingSamples;
            if (!working || working->length != static_cast<uint64_t>(n)) {
                working = gather && gather->m_samplesPerTrace == n
                              ? gather->newSampleArray(false)
                              : std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n), Array_Float_1D::Unset{});
            }
            copy = working->m_data;
        }
    } else {
        m_decodedSamples.resize(static_cast<size_t>(n));
        out = m_decodedSamples.data();
    }
    const bool big = m_swap;
    uint32_t largest = 0;
    switch (m_formatCode) {
    case 1:
        largest = decodeBlock(bytes, out, copy, n, stream, IbmSamples{big});
        break;
    case 5:
        largest = decodeBlock(bytes, out, copy, n, stream, IeeeSamples{big});
        break;
    case 3:
        largest = decodeBlock(bytes, out, copy, n, stream, Int16Samples{big});
        break;
    case 2:
        largest = decodeBlock(bytes, out, copy, n, stream, Int32Samples{big});
        break;
    case 8:
        largest = decodeBlock(bytes, out, copy, n, stream, Int8Samples{});
        break;
    default:
        std::fill(out, out + n, 0.0f);
        if (copy) std::fill(copy, copy + n, 0.0f);
        break;
    }
    // The extremes count 0 in: max = max(0, samples), min = min(0, samples).
    // Without a sample that is not a number, max = min exactly when every
    // sample is 0, and max(max, -min) is the largest magnitude.
    float maxValue = 0.0f;
    float minValue = 0.0f;
    float m = bitsToFloat(largest);
    if (largest > 0x7F800000u) {
        for (int64_t i = 0; i < n; ++i) {
            maxValue = std::max(maxValue, out[i]);
            minValue = std::min(minValue, out[i]);
        }
        m = maxValue == minValue ? 0.0f : std::max(maxValue, -minValue);
    }
    bool scaled = false;
    if (m == 0.0f) {
        if (m_verbose)
            std::cout << " populateTraceData " << " dmin " << minValue << " dmax " << maxValue << std::endl;
    } else if (m > 0.0f && m < 1e-10f) {
        // Traces of tiny amplitudes are brought to a largest magnitude of 1.
        const float scale = 1.0f / m;
        for (int64_t i = 0; i < n; ++i) out[i] *= scale;
        scaled = true;
    }
    if (out == m_decodedSamples.data()) {
        trace->setSamples(n, out, true);
    } else {
        trace->m_samples->minmax_stale = true;
        if (copy && !scaled) {
            trace->m_polarity = 1;
            trace->m_workingSamples->minmax_stale = true;
        } else {
            trace->prepareSamples();
        }
    }
    trace->m_startTime = 0.0f;
    trace->m_sampleInterval = m_sampleInterval;
}

bool Segy::saveChunk()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_chunkShort) {
        VELMORA_REPORT("Chunk not read completely, not saved: " + m_file.text());
        return false;
    }
    if (!m_chunkLoaded || !m_chunk || m_chunkLength <= 0) return false;
    m_windowLength = 0;
    return VelmoraFileSystem::instance().buffer_save(m_file, static_cast<uint64_t>(m_chunkOffset),
                                                     static_cast<uint64_t>(m_chunkLength), m_chunk, false);
}

// ============================================================================
// Header scans
// ============================================================================

void Segy::makeRangeTables()
{
    m_rangeTableInt8 = std::make_shared<Table>("RangeTable_Int8", 240);
    m_rangeTableInt16 = std::make_shared<Table>("RangeTable_Int16", 239);
    m_rangeTableInt32 = std::make_shared<Table>("RangeTable_Int32", 237);
    m_rangeTableFloatIBM = std::make_shared<Table>("RangeTable_FloatIBM", 237);
    m_rangeTableFloatIEEE = std::make_shared<Table>("RangeTable_FloatIEEE", 237);
    struct Kind {
        Table* table;
        int32_t width;
        int32_t valueType;
    };
    const Kind kinds[] = {{m_rangeTableInt8.get(), 1, ColumnType::Int32},
                          {m_rangeTableInt16.get(), 2, ColumnType::Int32},
                          {m_rangeTableInt32.get(), 4, ColumnType::Int32},
                          {m_rangeTableFloatIBM.get(), 4, ColumnType::Double},
                          {m_rangeTableFloatIEEE.get(), 4, ColumnType::Double}};
    for (const Kind& k : kinds) {
        const int32_t c = k.table->column_add("Bytes", ColumnType::Text);
        for (int32_t r = 0; r + k.width <= kTraceHeaderBytes; ++r)
            k.table->putString(static_cast<uint64_t>(r), c, windowName(r, k.width));
    }
    for (const Kind& k : kinds) k.table->column_add("Minimum", k.valueType);
    for (const Kind& k : kinds) k.table->column_add("Maximum", k.valueType);
    m_rangeTableInt32->column_add("Min Index", ColumnType::Int64);
    m_rangeTableInt32->column_add("Max Index", ColumnType::Int64);
}

void Segy::rangetable_create(int64_t maximumTraces)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    makeRangeTables();
    if (!m_valid || !m_file.valid()) return;
    const int64_t n = std::max<int64_t>(0, std::min(m_traceCount, maximumTraces));
    const int64_t bpt = m_bytesPerTrace;
    // Small traces are read whole, many to a read, rather than paying a
    // system call for every 240 header bytes; large ones header by header.
    // All reads go through the kept reader under one lock.
    const int64_t perRead = bpt <= kScanWholeTraceBytes ? std::max<int64_t>(1, kScanBlockBytes / bpt) : 1;
    std::vector<uint8_t> block(static_cast<size_t>((perRead - 1) * bpt + kTraceHeaderBytes));
    auto scan = std::make_unique<RangeScan>();
    bool opened = false;
    if (m_reader.path() != m_file.text()) m_reader.set_path(m_file);
    const auto span = static_cast<uint64_t>(std::max<int64_t>(n - 1, 0) * bpt + kTraceHeaderBytes);
    VelmoraFileSystem::instance().buffer_read_ranges(
        m_reader, m_firstTraceOffset, span, [&](const VelmoraFileSystem::RangeRead& read) {
            opened = true;
            const auto take = [&](const uint8_t* header, int64_t trace) {
                if (m_swap) scan->add<true>(header, trace + 1);
                else scan->add<false>(header, trace + 1);
            };
            bool ended = false;
            for (int64_t a = 0; a < n; a += perRead) {
                const int64_t k = std::min(perRead, n - a);
                for (int64_t m = (a + 9999) / 10000 * 10000; m < a + k; m += 10000)
                    std::cout << "Segy::rangetable_create " << m << " of " << n << std::endl;
                if (ended) continue;
                const auto at = static_cast<uint64_t>(a * bpt);
                if (read(at, static_cast<uint64_t>((k - 1) * bpt + kTraceHeaderBytes), block.data())) {
                    for (int64_t j = 0; j < k; ++j) take(block.data() + j * bpt, a + j);
                    continue;
                }
                // A block the file no longer holds whole (shortened since it
                // was opened): header by header, up to the first that is
                // not there whole; the traces behind it are skipped.
                for (int64_t j = 0; j < k && !ended; ++j) {
                    ended = !read(at + static_cast<uint64_t>(j * bpt), kTraceHeaderBytes, block.data());
                    if (!ended) take(block.data(), a + j);
                }
            }
            return true;
        });
    if (!opened) {
        VELMORA_REPORT("fptr == 0");
        return;
    }
    if (scan->started) scan->store(*this);
}

std::shared_ptr<Table> Segy::rawHeaderTable(int64_t firstTrace, int64_t traceCount, int32_t typeCode)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int32_t width = 0;
    switch (typeCode) {
    case SegyType::Int32:
    case SegyType::FloatIEEE:
    case SegyType::FloatIBM:
        width = 4;
        break;
    case SegyType::Int16:
        width = 2;
        break;
    case SegyType::Int8:
        width = 1;
        break;
    default:
        break;
    }
    if (!m_valid || !m_file.valid() || width == 0) return std::make_shared<Table>("Trace", 0);

    constexpr int32_t H = kTraceHeaderBytes;
    const int32_t rows = H + 1 - width;
    auto table = std::make_shared<Table>("Trace", rows);
    const int32_t bytes = table->column_add("Bytes", ColumnType::Text);
    for (int32_t r = 0; r < rows; ++r)
        table->putString(static_cast<uint64_t>(r), bytes, width == 1 ? std::to_string(r + 1) : windowName(r, width));

    const bool real = typeCode == SegyType::FloatIEEE || typeCode == SegyType::FloatIBM;
    const bool big = m_swap;
    uint8_t header[H];
    bool failed = false;
    // Only traces inside the file are visited, however many are asked for.
    const int64_t begin = std::max<int64_t>(firstTrace, 0);
    const int64_t end = traceCount > 0 ? std::min(m_traceCount, saturatingAdd(firstTrace, traceCount)) : 0;
    // The headers through the kept reader, under one lock.
    bool opened = false;
    if (m_reader.path() != m_file.text()) m_reader.set_path(m_file);
    VelmoraFileSystem::instance().buffer_read_ranges(
        m_reader, m_firstTraceOffset, static_cast<uint64_t>(m_traceCount * m_bytesPerTrace),
        [&](const VelmoraFileSystem::RangeRead& read) {
            opened = true;
            for (int64_t f = begin; f < end; ++f) {
                if (!read(static_cast<uint64_t>(f * m_bytesPerTrace), H, header)) {
                    // Once per table: a file shortened after opening fails
                    // for every trace behind its new end.
                    if (!failed) VELMORA_REPORT("Failed to read bytes");
                    failed = true;
                    continue;
                }
                const int32_t c =
                    table->column_add(std::to_string(f + 1), real ? ColumnType::Float : ColumnType::Int32);
                for (int32_t r = 0; r < rows; ++r) {
                    const uint8_t* p = header + r;
                    const auto row = static_cast<uint64_t>(r);
                    switch (typeCode) {
                    case SegyType::Int32:
                        table->putInt32(row, c, static_cast<int32_t>(load32(p, big)));
                        break;
                    case SegyType::Int16:
                        table->putInt32(row, c, load16(p, big));
                        break;
                    case SegyType::Int8:
                        table->putInt32(row, c, static_cast<int8_t>(*p));
                        break;
                    case SegyType::FloatIEEE:
                        table->putFloat(row, c, bitsToFloat(load32(p, big)));
                        break;
                    default:
                        table->putFloat(row, c, Buffer::ibmToFloat(p));
                        break;
                    }
                }
            }
            return true;
        });
    if (!opened) VELMORA_REPORT("fptr == 0");
    return table;
}

}  // namespace Tarnwick
