#include "data/Shared/array_velmora.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/wide_kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#ifdef __AVX__
#include <immintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ASAN 1
#endif
#endif
#ifdef VELMORA_ASAN
#include <sanitizer/asan_interface.h>
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "array records copy cells as little-endian bytes");

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/array_velmora";

// Fixed line numbers under which log readers know these reports.
constexpr uint32_t kLineNormalizeNan = 901;
constexpr uint32_t kLineNormalizeInf = 902;
constexpr uint32_t kLineSetData = 986;

// Smallest common header: version, two empty strings, attribute, text count.
constexpr uint64_t kMinHeaderBytes = 4 + 8 + 8 + 4 + 4;

// After its report, a broken array ends the operation: the error passes up
// to the job launcher (a failed run) or the program's main.
[[noreturn]] void endProcess()
{
    std::cout.flush();
    throw InternalError("array operation ended by its report");
}

// Array records are little-endian whatever the buffer's swap flag says.
class SwapOff {
public:
    explicit SwapOff(Buffer& b) : m_buffer(b), m_old(b.m_swap) { b.m_swap = false; }
    ~SwapOff() { m_buffer.m_swap = m_old; }
    SwapOff(const SwapOff&) = delete;
    SwapOff& operator=(const SwapOff&) = delete;

private:
    Buffer& m_buffer;
    bool m_old;
};

// True when `count` cells of `width` bytes lie between the cursor and the end.
bool fits(const Buffer& b, uint64_t count, uint64_t width)
{
    return count <= b.remaining() / width;
}

// Cell count of a grid read from a record, or false when the cells do not fit
// in the bytes that remain (checked without forming an overflowing product).
bool fitsProduct(const Buffer& b, std::initializer_list<uint64_t> lengths, uint64_t width, uint64_t& total)
{
    const uint64_t capacity = b.remaining() / width;
    total = 1;
    for (uint64_t n : lengths) {
        if (n == 0) {
            total = 0;
            return true;
        }
        if (total > capacity / n) return false;
        total *= n;
    }
    return total <= capacity;
}

int32_t low32(uint64_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

void resetBase(Array_Base& base)
{
    base.m_recordOk = false;
    base.name.clear();
    base.attribute = 1;
    base.label.clear();
    base.texts.clear();
}

// ---- cell storage -------------------------------------------------------------

template <typename T>
void replaceCells(T*& data, uint64_t& length, uint64_t n)
{
    delete[] data;
    data = n ? new T[n]() : nullptr;
    length = n;
}

// Freed blocks of arrays with inline cells, kept per thread by exact byte
// size for the thread's next arrays of that size: a stream that frees one
// gather's copy and makes the next reuses the blocks without the heap. The
// cache is bounded (kBins sizes, kBlocksPerSize blocks of each, kBytes in
// all, blocks up to kLargestBlock bytes); past it blocks go back to the heap.
// A block freed on another thread goes to that thread's cache. The cache is
// emptied when its thread ends; a block freed after that (later thread-exit
// or static destructors) goes straight back to the heap.
class BlockCache {
public:
    static constexpr std::size_t kBins = 8;
    static constexpr uint32_t kBlocksPerSize = 1024;
    static constexpr std::size_t kBytes = std::size_t(4) << 20;
    static constexpr std::size_t kLargestBlock = std::size_t(256) << 10;

    // A cached block of exactly `bytes`, or a new one.
    static void* take(std::size_t bytes)
    {
        if (bytes <= kLargestBlock) {
            if (BlockCache* c = mine()) {
                for (Bin& b : c->m_bins) {
                    if (b.bytes == bytes && b.first) {
                        Link* l = b.first;
                        unpoison(l, sizeof(Link));
                        b.first = l->next;
                        --b.count;
                        c->m_held -= bytes;
                        unpoison(l, bytes);
                        return l;
                    }
                }
            }
        }
        return ::operator new(bytes);
    }

    // Keeps a block of `bytes` from take() for this thread, or frees it.
    static void give(void* p, std::size_t bytes) noexcept
    {
        if (bytes <= kLargestBlock && t_state == kLive) {
            BlockCache& c = instance();
            if (c.m_held + bytes <= kBytes) {
                Bin* bin = nullptr;
                for (Bin& b : c.m_bins) {
                    if (b.bytes == bytes) {
                        bin = &b;
                        break;
                    }
                    if (!bin && !b.first) bin = &b;
                }
                if (bin && bin->count < kBlocksPerSize) {
                    if (!bin->first) bin->bytes = bytes;
                    if (bin->bytes == bytes) {
                        Link* l = static_cast<Link*>(p);
                        l->next = bin->first;
                        bin->first = l;
                        ++bin->count;
                        c.m_held += bytes;
                        poison(p, bytes);
                        return;
                    }
                }
            }
        }
        ::operator delete(p);
    }

    ~BlockCache()
    {
        t_state = kGone;
        for (Bin& b : m_bins) {
            while (Link* l = b.first) {
                unpoison(l, sizeof(Link));
                b.first = l->next;
                unpoison(l, b.bytes);
                ::operator delete(static_cast<void*>(l));
            }
            b.count = 0;
        }
        m_held = 0;
    }

private:
    struct Link {
        Link* next;
    };
    struct Bin {
        std::size_t bytes = 0;
        Link* first = nullptr;
        uint32_t count = 0;
    };
    enum State : unsigned char { kNone, kLive, kGone };

    BlockCache() { t_state = kLive; }

    static BlockCache& instance()
    {
        static thread_local BlockCache cache;
        return cache;
    }
    // This thread's cache, made on first use; null once it is gone.
    static BlockCache* mine()
    {
        if (t_state == kGone) return nullptr;
        return &instance();
    }

#ifdef VELMORA_ASAN
    static void poison(void* p, std::size_t n) { __asan_poison_memory_region(p, n); }
    static void unpoison(void* p, std::size_t n) { __asan_unpoison_memory_region(p, n); }
#else
    static void poison(void*, std::size_t) {}
    static void unpoison(void*, std::size_t) {}
#endif

    // Trivially destructible, so it can be read in any destructor until the
    // thread ends.
    static thread_local State t_state;

    Bin m_bins[kBins];
    std::size_t m_held = 0;
};

thread_local BlockCache::State BlockCache::t_state = BlockCache::kNone;

// An allocator for allocate_shared that puts `cellBytes` more bytes behind
// the block that holds the array and writes where they start to `*cells`
// (read right after the allocation only): the array and its cells then take
// one allocation, drawn from and given back to the thread's block cache.
template <typename T>
struct TrailingCells {
    using value_type = T;
    uint64_t cellBytes;
    void** cells;
    TrailingCells(uint64_t bytes, void** at) : cellBytes(bytes), cells(at) {}
    template <typename U>
    TrailingCells(const TrailingCells<U>& other) : cellBytes(other.cellBytes), cells(other.cells)
    {
    }
    static std::size_t headBytes(std::size_t k)
    {
        constexpr std::size_t kAlign = alignof(std::max_align_t);
        return (sizeof(T) * k + kAlign - 1) / kAlign * kAlign;
    }
    T* allocate(std::size_t k)
    {
        const std::size_t head = headBytes(k);
        char* block = static_cast<char*>(BlockCache::take(head + cellBytes));
        *cells = block + head;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t k) noexcept
    {
        BlockCache::give(static_cast<void*>(p), headBytes(k) + cellBytes);
    }
    template <typename U>
    bool operator==(const TrailingCells<U>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const TrailingCells<U>&) const
    {
        return false;
    }
};

// A shared array A of n unset cells (the least length's padding 0) in one
// allocation with its cells.
template <typename A, typename Key>
std::shared_ptr<A> inlineCellsArray(uint64_t n, Key key)
{
    using T = std::remove_pointer_t<decltype(A::m_data)>;
    const uint64_t cells = std::max(n, A::kMinLength);
    void* at = nullptr;
    auto a = std::allocate_shared<A>(TrailingCells<A>(cells * sizeof(T), &at), key);
    a->m_data = static_cast<T*>(at);
    a->length = cells;
    std::fill(a->m_data + n, a->m_data + cells, T(0));
    return a;
}

// Zeroed cells unless the caller is about to overwrite every one of them.
template <typename T>
T** allocRows(int32_t l1, int32_t l2, bool zero = true)
{
    const uint64_t n1 = static_cast<uint64_t>(l1);
    const uint64_t n2 = static_cast<uint64_t>(l2);
    T* block = zero ? new T[n1 * n2]() : new T[n1 * n2];
    T** rows = new T*[n1];
    for (uint64_t i = 0; i < n1; ++i) rows[i] = block + i * n2;
    return rows;
}

template <typename T>
void freeRows(T**& rows)
{
    if (!rows) return;
    delete[] rows[0];
    delete[] rows;
    rows = nullptr;
}

template <typename T>
T*** allocBlocks(int32_t l1, int32_t l2, int32_t l3, bool zero = true)
{
    const uint64_t n1 = static_cast<uint64_t>(l1);
    const uint64_t n2 = static_cast<uint64_t>(l2);
    const uint64_t n3 = static_cast<uint64_t>(l3);
    T* block = zero ? new T[n1 * n2 * n3]() : new T[n1 * n2 * n3];
    T** rows = new T*[n1 * n2];
    T*** tables = new T**[n1];
    for (uint64_t r = 0; r < n1 * n2; ++r) rows[r] = block + r * n3;
    for (uint64_t i = 0; i < n1; ++i) tables[i] = rows + i * n2;
    return tables;
}

template <typename T>
void freeBlocks(T***& tables)
{
    if (!tables) return;
    delete[] tables[0][0];
    delete[] tables[0];
    delete[] tables;
    tables = nullptr;
}

// Cells of a grid or volume as one run (the rows are contiguous).
template <typename T>
uint64_t cellCount(int32_t l1, int32_t l2, int32_t l3 = 1)
{
    if (l1 < 1 || l2 < 1 || l3 < 1) return 0;
    return static_cast<uint64_t>(l1) * static_cast<uint64_t>(l2) * static_cast<uint64_t>(l3);
}

// ---- cells in records -----------------------------------------------------------

template <typename T>
void putCells(Buffer& b, const T* cells, uint64_t n)
{
    if (n) b.putBytes(cells, n * sizeof(T));
}

template <typename T>
void getCells(Buffer& b, T* cells, uint64_t n)
{
    if (n) b.getBytes(cells, n * sizeof(T));
}

// Booleans are stored as int16 1 or 0.
void putBoolCells(Buffer& b, const bool* cells, uint64_t n)
{
    if (!n) return;
    const uint64_t at = b.m_position;
    b.grow(at + 2 * n);
    uint8_t* p = b.data() + at;
    for (uint64_t i = 0; i < n; ++i) {
        p[2 * i] = cells[i] ? 1 : 0;
        p[2 * i + 1] = 0;
    }
    b.m_position = at + 2 * n;
}

// The caller has checked that the n int16 values lie within the buffer.
void getBoolCells(Buffer& b, bool* cells, uint64_t n)
{
    if (!n) return;
    const uint8_t* p = b.data() + b.m_position;
    for (uint64_t i = 0; i < n; ++i) cells[i] = (p[2 * i] | p[2 * i + 1]) != 0;
    b.m_position += 2 * n;
}

// A string record that lies wholly within the buffer.
bool readString(Buffer& b, std::string& out)
{
    if (b.remaining() < 8) return false;
    const int32_t magic = b.getInt32At(b.m_position);
    const int32_t n = b.getInt32At(b.m_position + 4);
    if (magic != Buffer::kStringMagic || n < 0 || static_cast<uint64_t>(n) > b.remaining() - 8) return false;
    out = b.getStdString();
    return true;
}

// Reads a 1-D record into data/length. False after one report when the
// record is unusable; the caller then takes the failure shape.
template <typename T>
bool read1D(Array_Base& base, const std::shared_ptr<Buffer>& buffer, int32_t magic, T*& data, uint64_t& length,
            uint64_t minLength, bool length64, bool withHeader)
{
    if (!buffer) {
        VELMORA_REPORT("0");
        return false;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    if (b.getInt32() != magic) {
        VELMORA_REPORT("0");
        return false;
    }
    const int32_t stored = length64 ? low32(static_cast<uint64_t>(b.getInt64())) : b.getInt32();
    const uint64_t count = stored > 0 ? static_cast<uint64_t>(stored) : 0;
    constexpr uint64_t width = std::is_same<T, bool>::value ? 2 : sizeof(T);
    if (!fits(b, count, width)) {
        VELMORA_REPORT("Bad record length");
        return false;
    }
    // The stored cells are overwritten at once: only the padding up to the
    // minimum length needs its zeros.
    const uint64_t n = std::max(count, minLength);
    delete[] data;
    data = n ? new T[n] : nullptr;
    length = n;
    if (n > count) std::fill(data + count, data + n, T());
    if constexpr (std::is_same<T, bool>::value) getBoolCells(b, data, count);
    else getCells(b, data, count);
    if (withHeader && !base.deserialize_base(buffer)) return false;
    return true;
}

template <typename T>
void write1D(const Array_Base& base, const std::shared_ptr<Buffer>& buffer, int32_t magic, const T* data,
             uint64_t length, bool length64, bool withHeader)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    b.putInt32(magic);
    if (length64) b.putInt64(static_cast<int64_t>(length));
    else b.putInt32(low32(length));
    if constexpr (std::is_same<T, bool>::value) putBoolCells(b, data, length);
    else putCells(b, data, length);
    if (withHeader) base.serialize_base(buffer);
}

// Lengths and cells of a grid record. `silentLengths` marks the float and
// double grids, which replace a length below 1 without a report and whose
// current records hold the stored length2 cells per row.
template <typename T>
bool read2D(Array_Base& base, const std::shared_ptr<Buffer>& buffer, int32_t magic, int32_t oldMagic,
            bool silentLengths, T**& data, int32_t& length1, int32_t& length2)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return false;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    const int32_t m = b.getInt32();
    const bool old = oldMagic != 0 && m == oldMagic;
    if (m != magic && !old) {
        VELMORA_REPORT("bad magic");
        return false;
    }
    const int32_t s1 = b.getInt32();
    const int32_t s2 = b.getInt32();
    int32_t n1 = s1;
    int32_t n2 = s2;
    if (n1 < 1) {
        if (!silentLengths) VELMORA_REPORT("length1 < 1");
        n1 = 1;
    }
    if (n2 < 1) {
        if (!silentLengths) VELMORA_REPORT("length2 < 1");
        n2 = 1;
    }
    const bool noRowCells = silentLengths && !old && s2 < 1;
    constexpr uint64_t width = std::is_same<T, bool>::value ? 2 : sizeof(T);
    // The grid made must fit in the bytes left even when its rows are stored
    // without cells, so that a few bytes never ask for a huge grid.
    uint64_t total = 0;
    if (!fitsProduct(b, {static_cast<uint64_t>(n1), static_cast<uint64_t>(n2)}, width, total)) {
        VELMORA_REPORT("Bad record length");
        return false;
    }
    if (noRowCells) total = 0;
    freeRows(data);
    data = allocRows<T>(n1, n2, total != cellCount<T>(n1, n2));
    length1 = n1;
    length2 = n2;
    if constexpr (std::is_same<T, bool>::value) getBoolCells(b, data[0], total);
    else getCells(b, data[0], total);
    return base.deserialize_base(buffer);
}

template <typename T>
void write2D(const Array_Base& base, const std::shared_ptr<Buffer>& buffer, int32_t magic, T* const* data,
             int32_t length1, int32_t length2)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    b.putInt32(magic);
    b.putInt32(length1);
    b.putInt32(length2);
    if (data) {
        const uint64_t n = cellCount<T>(length1, length2);
        if constexpr (std::is_same<T, bool>::value) putBoolCells(b, data[0], n);
        else putCells(b, data[0], n);
    }
    base.serialize_base(buffer);
}

void reportShortLengths(int32_t& l1, int32_t& l2)
{
    if (l1 < 1) {
        VELMORA_REPORT("length1 < 1");
        l1 = 1;
    }
    if (l2 < 1) {
        VELMORA_REPORT("length2 < 1");
        l2 = 1;
    }
}

void reportShortLengths(int32_t& l1, int32_t& l2, int32_t& l3)
{
    reportShortLengths(l1, l2);
    if (l3 < 1) {
        VELMORA_REPORT("length3 < 1");
        l3 = 1;
    }
}

template <typename T>
void clipCells(T* cells, uint64_t n, T lo, T hi)
{
    for (uint64_t i = 0; i < n; ++i) {
        T c = cells[i];
        if (c < lo) c = lo;
        if (c > hi) c = hi;
        cells[i] = c;
    }
}

template <typename T, typename S>
void convertCells(T* to, const S* from, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i) to[i] = static_cast<T>(from[i]);
}

}  // namespace

void array_report(const char* message, uint32_t line)
{
    ErrorReporter::instance().report(message, line, kSource);
}

// ============================================================================
// Common header
// ============================================================================

void Array_Base::serialize_base(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("buffer = 0");
        return;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    b.putInt32(kVersion);
    b.putStdString(name);
    b.putStdString(label);
    b.putInt32(attribute);
    b.putInt32(static_cast<int32_t>(texts.size()));
    for (const auto& t : texts) b.putStdString(t);
}

bool Array_Base::header_fits(Buffer& b)
{
    SwapOff swapOff(b);
    const uint64_t start = b.m_position;
    bool ok = b.remaining() >= kMinHeaderBytes && b.getInt32() == kVersion;
    std::string text;
    ok = ok && readString(b, text) && readString(b, text) && b.remaining() >= 8;
    if (ok) {
        b.getInt32();
        const int32_t count = b.getInt32();
        ok = count <= 0 || fits(b, static_cast<uint64_t>(count), 8);
        for (int32_t i = 0; ok && i < count; ++i) ok = readString(b, text);
    }
    b.m_position = start;
    return ok;
}

bool Array_Base::deserialize_base(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("buffer = 0");
        return false;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    texts.clear();
    const uint64_t position = b.m_position;
    if (b.remaining() < kMinHeaderBytes) {
        VELMORA_REPORT("Bad header");
        return false;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion) {
        // A damaged record, not a fault of the program: the array reader
        // refuses it and the process goes on.
        std::cout << "       Array_Base::deserialize_base "
                  << " version " << version << " pos " << position << " buffer->length() " << b.length()
                  << std::endl;
        VELMORA_REPORT("Unrecognized version");
        return false;
    }
    std::string n;
    std::string l;
    if (!readString(b, n) || !readString(b, l) || b.remaining() < 8) {
        VELMORA_REPORT("Bad header");
        return false;
    }
    const int32_t a = b.getInt32();
    const int32_t count = b.getInt32();
    if (count > 0 && !fits(b, static_cast<uint64_t>(count), 8)) {
        VELMORA_REPORT("Bad header");
        return false;
    }
    std::vector<std::string> list;
    list.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i) {
        std::string t;
        if (!readString(b, t)) {
            VELMORA_REPORT("Bad header");
            return false;
        }
        list.push_back(std::move(t));
    }
    name = std::move(n);
    label = std::move(l);
    attribute = a;
    texts = std::move(list);
    return true;
}

// ============================================================================
// AxisWeights and exponential weights
// ============================================================================

void AxisWeights::set(double x, int32_t n)
{
    // NaN counts as below the axis; positions at or past the last cell are
    // handled before the index is formed, so no conversion can overflow.
    if (!(x > 0.0)) {
        i0 = i1 = 0;
        w0 = 0.0f;
        w1 = 1.0f;
        count_low.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (x < static_cast<double>(n) - 1.0) {
        i0 = static_cast<int32_t>(x);
        i1 = i0 + 1;
        w1 = static_cast<float>(x - i0);
        w0 = 1.0f - w1;
        return;
    }
    i0 = i1 = n - 1;
    w0 = 0.0f;
    w1 = 1.0f;
    count_high.fetch_add(1, std::memory_order_relaxed);
}

void copy_bytes(void* target, const void* source, uint64_t bytes)
{
    constexpr uint64_t kPage = 4096;
    constexpr uint64_t kNear = 128;
    const uint64_t distance =
        (reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(source)) & (kPage - 1);
    if (bytes < 2048 || (distance >= kNear && distance <= kPage - kNear)) {
        if (bytes) std::memcpy(target, source, bytes);
        return;
    }
    typedef float V8 __attribute__((vector_size(32)));
    char* t = static_cast<char*>(target);
    const char* s = static_cast<const char*>(source);
    // Bytes up to a 32-byte boundary of the target first: a vector store
    // across two cache lines costs about twice one within a line. The four
    // vectors are named one by one; as an array GCC moves them through the
    // stack in 16-byte halves.
    uint64_t k = 0;
    for (const uint64_t head = (32 - (reinterpret_cast<uintptr_t>(t) & 31)) & 31; k < head; ++k) t[k] = s[k];
    for (; k + 128 <= bytes; k += 128) {
        V8 v0, v1, v2, v3;
        std::memcpy(&v0, s + k, 32);
        std::memcpy(&v1, s + k + 32, 32);
        std::memcpy(&v2, s + k + 64, 32);
        std::memcpy(&v3, s + k + 96, 32);
        std::memcpy(t + k, &v0, 32);
        std::memcpy(t + k + 32, &v1, 32);
        std::memcpy(t + k + 64, &v2, 32);
        std::memcpy(t + k + 96, &v3, 32);
    }
    for (; k + 32 <= bytes; k += 32) {
        V8 v;
        std::memcpy(&v, s + k, 32);
        std::memcpy(t + k, &v, 32);
    }
    for (; k < bytes; ++k) t[k] = s[k];
}

std::shared_ptr<Array_Float_1D> exponential_weights(uint64_t n, uint64_t m)
{
    const uint64_t c = n ? n : 1;
    const uint64_t extra = m ? m : 1;
    auto w = std::make_shared<Array_Float_1D>(c + extra);
    for (uint64_t i = 0; i < c + extra; ++i)
        w->m_data[i] = static_cast<float>(std::exp(-0.69 * static_cast<double>(i) / static_cast<double>(c)));
    return w;
}

// ============================================================================
// Array_Bool_1D
// ============================================================================

Array_Bool_1D::Array_Bool_1D(uint64_t n)
{
    allocate(std::max(n, kMinLength));
}

Array_Bool_1D::Array_Bool_1D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    if (!read1D(*this, keep, kMagic, m_data, length, kMinLength, false, false)) {
        resetBase(*this);
        allocate(kMinLength);
    }
}

Array_Bool_1D::~Array_Bool_1D()
{
    delete[] m_data;
    m_data = nullptr;
    length = 0;
}

void Array_Bool_1D::allocate(uint64_t n)
{
    replaceCells(m_data, length, n);
}

void Array_Bool_1D::fill(bool v)
{
    std::fill(m_data, m_data + length, v);
}

std::shared_ptr<Array_Bool_1D> Array_Bool_1D::clone() const
{
    auto c = std::make_shared<Array_Bool_1D>(length);
    if (length) std::memcpy(c->m_data, m_data, length);
    return c;
}

void Array_Bool_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, false, false);
}

// ============================================================================
// Array_I16_1D
// ============================================================================

Array_I16_1D::Array_I16_1D(uint64_t n)
{
    replaceCells(m_data, length, std::max(n, kMinLength));
}

Array_I16_1D::~Array_I16_1D()
{
    delete[] m_data;
    m_data = nullptr;
    length = 0;
}

void Array_I16_1D::fill(int16_t v)
{
    std::fill(m_data, m_data + length, v);
}

void Array_I16_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, false, true);
}

// ============================================================================
// Array_I32_1D
// ============================================================================

Array_I32_1D::Array_I32_1D(uint64_t n)
{
    allocate(std::max(n, kMinLength));
}

Array_I32_1D::Array_I32_1D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    if (!read1D(*this, keep, kMagic, m_data, length, kMinLength, false, true)) {
        resetBase(*this);
        allocate(kMinLength);
    }
}

Array_I32_1D::~Array_I32_1D()
{
    delete[] m_data;
    m_data = nullptr;
    length = 0;
}

void Array_I32_1D::allocate(uint64_t n)
{
    replaceCells(m_data, length, n);
}

void Array_I32_1D::fill(int32_t v)
{
    std::fill(m_data, m_data + length, v);
}

void Array_I32_1D::update_min_max()
{
    minmax_stale = false;
    int32_t lo = 2000000000;
    int32_t hi = -2000000000;
    for (uint64_t i = 0; i < length; ++i) {
        const int32_t c = m_data[i];
        if (lo > c) lo = c;
        if (c > hi) hi = c;
    }
    min_value = lo;
    max_value = hi;
}

void Array_I32_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, false, true);
}

// ============================================================================
// Array_I64_1D
// ============================================================================

Array_I64_1D::Array_I64_1D(uint64_t n)
{
    allocate(std::max(n, kMinLength));
}

Array_I64_1D::Array_I64_1D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    if (!read1D(*this, keep, kMagic, m_data, length, kMinLength, true, true)) {
        resetBase(*this);
        allocate(kMinLength);
    }
}

Array_I64_1D::~Array_I64_1D()
{
    delete[] m_data;
    m_data = nullptr;
    length = 0;
}

void Array_I64_1D::allocate(uint64_t n)
{
    replaceCells(m_data, length, n);
}

void Array_I64_1D::fill(int64_t v)
{
    std::fill(m_data, m_data + length, v);
}

void Array_I64_1D::update_min_max()
{
    minmax_stale = false;
    int64_t lo = 2000000000;
    int64_t hi = -2000000000;
    for (uint64_t i = 0; i < length; ++i) {
        const int64_t c = m_data[i];
        if (lo > c) lo = c;
        if (c > hi) hi = c;
    }
    min_value = lo;
    max_value = hi;
}

std::shared_ptr<Array_I64_1D> Array_I64_1D::clone() const
{
    auto c = std::make_shared<Array_I64_1D>(length);
    if (length) std::memcpy(c->m_data, m_data, length * sizeof(int64_t));
    return c;
}

void Array_I64_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, true, true);
}

// ============================================================================
// Array_Float_1D
// ============================================================================

Array_Float_1D::Array_Float_1D(uint64_t n)
{
    allocate(std::max(n, kMinLength));
}

Array_Float_1D::Array_Float_1D(uint64_t n, Unset)
{
    length = std::max(n, kMinLength);
    m_data = new float[length];
    std::fill(m_data + n, m_data + length, float(0));
}

Array_Float_1D::Array_Float_1D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    if (!read1D(*this, keep, kMagic, m_data, length, kMinLength, false, true)) {
        resetBase(*this);
        allocate(10);
    }
}

std::shared_ptr<Array_Float_1D> Array_Float_1D::withInlineCells(uint64_t n)
{
    auto a = inlineCellsArray<Array_Float_1D>(n, InlineCells{});
    a->m_inlineCells = true;
    return a;
}

std::shared_ptr<Array_Float_1D> Array_Float_1D::withCellsOf(std::shared_ptr<void> owner, float* cells, uint64_t n)
{
    // The owner goes after the array (members end in reverse order).
    struct Held {
        std::shared_ptr<void> owner;
        Array_Float_1D array{InlineCells{}};
    };
    auto held = std::make_shared<Held>();
    held->owner = std::move(owner);
    Array_Float_1D& a = held->array;
    a.m_data = cells;
    a.length = std::max(n, kMinLength);
    a.m_inlineCells = true;
    std::fill(cells + n, cells + a.length, 0.0f);
    return std::shared_ptr<Array_Float_1D>(std::move(held), &a);
}

Array_Float_1D::~Array_Float_1D()
{
    releaseCells();
    length = 0;
}

void Array_Float_1D::releaseCells()
{
    if (!m_inlineCells) delete[] m_data;
    m_inlineCells = false;
    m_data = nullptr;
}

void Array_Float_1D::allocate(uint64_t n)
{
    releaseCells();
    replaceCells(m_data, length, n);
}

void Array_Float_1D::fill(float v)
{
    std::fill(m_data, m_data + length, v);
    minmax_stale = true;
}

void Array_Float_1D::resize(uint64_t n)
{
    if (n == 0) return;
    if (n != length) allocate(n);
    else std::fill(m_data, m_data + length, 0.0f);
}

std::shared_ptr<Array_Float_1D> Array_Float_1D::clone() const
{
    auto c = std::make_shared<Array_Float_1D>(length, Unset{});
    copy_bytes(c->m_data, m_data, length * sizeof(float));
    return c;
}

void Array_Float_1D::copy_from(const std::shared_ptr<Array_Float_1D>& source)
{
    if (!source || source.get() == this) return;
    resize(source->length);
    if (length == source->length) copy_bytes(m_data, source->m_data, length * sizeof(float));
    minmax_stale = true;
}

void Array_Float_1D::copy_from(const std::shared_ptr<Array_Double_1D>& source)
{
    if (!source) return;
    resize(source->length);
    if (length == source->length) convertCells(m_data, source->m_data, length);
    minmax_stale = true;
}

void Array_Float_1D::update_min_max()
{
    minmax_stale = false;
    if (!length) return;
    // Eight running extremes side by side, each started at the first cell as
    // the single pass is: a value that is not a number never replaces one,
    // and a first cell that is not a number stays the answer. Only the sign
    // of a zero extreme can depend on the order of the cells, so a zero
    // answer is found again by the single pass.
    constexpr uint64_t kLanes = 8;
    float lo[kLanes];
    float hi[kLanes];
    for (uint64_t k = 0; k < kLanes; ++k) lo[k] = hi[k] = m_data[0];
    uint64_t i = 0;
    for (; i + kLanes <= length; i += kLanes) {
#pragma GCC unroll 8
        for (uint64_t k = 0; k < kLanes; ++k) {
            const float c = m_data[i + k];
            lo[k] = c < lo[k] ? c : lo[k];
            hi[k] = c > hi[k] ? c : hi[k];
        }
    }
    float l = lo[0];
    float h = hi[0];
    for (uint64_t k = 1; k < kLanes; ++k) {
        l = lo[k] < l ? lo[k] : l;
        h = hi[k] > h ? hi[k] : h;
    }
    for (; i < length; ++i) {
        const float c = m_data[i];
        l = c < l ? c : l;
        h = c > h ? c : h;
    }
    if (l == 0.0f || h == 0.0f) {
        l = h = m_data[0];
        for (uint64_t j = 0; j < length; ++j) {
            const float c = m_data[j];
            if (l > c) l = c;
            if (c > h) h = c;
        }
    }
    min_value = l;
    max_value = h;
}

float Array_Float_1D::mean() const
{
    if (!length) return 0.0f;
    double s = 0.0;
    for (uint64_t i = 0; i < length; ++i) s += m_data[i];
    return static_cast<float>((1e-20 + s) / static_cast<double>(length));
}

float Array_Float_1D::mean_abs() const
{
    if (!length) return 0.0f;
    double s = 0.0;
    for (uint64_t i = 0; i < length; ++i) s += std::fabs(m_data[i]);
    return static_cast<float>((1e-20 + s) / static_cast<double>(length));
}

float Array_Float_1D::average_abs() const
{
    if (!length) return 0.0f;
    double s = 0.0;
    for (uint64_t i = 0; i < length; ++i) s += std::fabs(m_data[i]);
    return static_cast<float>(s) / static_cast<float>(length);
}

void Array_Float_1D::checkForCrap(const std::string& label)
{
    if (!m_data || !length) return;
    uint64_t bad = 0;
    uint64_t good = 0;
    double sum = 1e-20;
    for (uint64_t i = 0; i < length; ++i) {
        if (std::isfinite(m_data[i])) {
            ++good;
            sum += m_data[i];
        } else {
            ++bad;
        }
    }
    if (!bad) return;
    if (label.size() > 2)
        std::cout << "Array_Float_1D::checkForCrap  " << label << " ok " << good << " bad " << bad << std::endl;
    const float replacement = good ? static_cast<float>(sum / static_cast<double>(good)) : 0.0f;
    for (uint64_t i = 0; i < length; ++i)
        if (!std::isfinite(m_data[i])) m_data[i] = replacement;
}

void Array_Float_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, false, true);
}

// ---- amplitude normalisations -------------------------------------------------

namespace {

// Four doubles and eight floats as the compiler's vector types: the sums and
// the scaling below run four or eight lanes at once in a fixed lane order.
typedef double RmsDouble4 __attribute__((vector_size(32)));
typedef float RmsFloat4 __attribute__((vector_size(16)));
typedef float RmsFloat8 __attribute__((vector_size(32)));

}  // namespace

void Array_Float_1D::rms(bool verbose)
{
    if (!length) return;
    // Four partial sums in a fixed order: the same result on every run, and
    // no chain of dependent additions.
    RmsDouble4 part = {0.0, 0.0, 0.0, 0.0};
    uint64_t i = 0;
    for (; i + 4 <= length; i += 4) {
        RmsFloat4 f;
        std::memcpy(&f, m_data + i, sizeof(f));
        const RmsDouble4 d = __builtin_convertvector(f, RmsDouble4);
        part += d * d;
    }
    for (; i < length; ++i) part[0] += static_cast<double>(m_data[i]) * m_data[i];
    const double s = 1e-40 + ((part[0] + part[1]) + (part[2] + part[3]));
    const double r = std::sqrt(s / static_cast<double>(length));
    const double k = 100.0 / r;
    if (verbose)
        std::cout << " Array_Float_1D::rms "
                  << " sum " << s << " scalar " << k << " m_length " << length << std::endl;
    // Scaling and the new minimum and maximum in one pass.
    const float kf = static_cast<float>(k);
    float lo = m_data[0] * kf;
    float hi = lo;
    uint64_t n = 0;
    if (length >= 8) {
        RmsFloat8 vlo, vhi;
        for (int j = 0; j < 8; ++j) vlo[j] = vhi[j] = lo;
        for (; n + 8 <= length; n += 8) {
            RmsFloat8 c;
            std::memcpy(&c, m_data + n, sizeof(c));
            c *= kf;
            std::memcpy(m_data + n, &c, sizeof(c));
            vlo = c < vlo ? c : vlo;
            vhi = c > vhi ? c : vhi;
        }
        for (int j = 0; j < 8; ++j) {
            if (lo > vlo[j]) lo = vlo[j];
            if (vhi[j] > hi) hi = vhi[j];
        }
    }
    for (; n < length; ++n) {
        const float c = m_data[n] * kf;
        m_data[n] = c;
        if (lo > c) lo = c;
        if (c > hi) hi = c;
    }
    min_value = lo;
    max_value = hi;
    minmax_stale = false;
}

float Array_Float_1D::rms_value() const
{
    if (!length) return 0.0f;
    return static_cast<float>(std::sqrt(sum_squares() / static_cast<double>(length)));
}

namespace {
// Eight running sums added pairwise, the last step of laneSum.
double pairwiseSum(const double* lanes)
{
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

// The sum of term(x[i]) in double, in eight running sums added pairwise at
// the end, so that the adds do not wait on each other and vectorise.
template <typename Term>
double laneSum(const float* x, uint64_t n, Term term)
{
    constexpr uint64_t kLanes = 8;
    double lanes[kLanes] = {};
    uint64_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (uint64_t j = 0; j < kLanes; ++j) lanes[j] += term(static_cast<double>(x[i + j]));
    for (uint64_t j = 0; i < n; ++i, ++j) lanes[j] += term(static_cast<double>(x[i]));
    return pairwiseSum(lanes);
}

// The sum of the squares of the cells, as sum_squares gives it.
double squareSum(const float* x, uint64_t n)
{
    return laneSum(x, n, [](double v) { return v * v; });
}

// op(i) for every cell index below count, in blocks of eight whose fixed
// inner loop the compiler vectorises, then for the rest one by one.
template <typename Op>
void inBlocks(uint64_t count, Op op)
{
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (uint64_t j = 0; j < 8; ++j) op(i + j);
    for (; i < count; ++i) op(i);
}

// The factor that brings a sum of squares s (> 0) to energy.
float energyFactor(float energy, double s)
{
    return static_cast<float>(std::sqrt(static_cast<double>(energy) / s));
}

// x[i] *= k for every cell, eight at a time in one vector (a loop of its
// own, which need not be inlined to vectorise).
void scaleCells(float* __restrict x, uint64_t count, float k)
{
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        RmsFloat8 v;
        std::memcpy(&v, x + i, sizeof v);
        v *= k;
        std::memcpy(x + i, &v, sizeof v);
    }
    for (; i < count; ++i) x[i] *= k;
}

}  // namespace

void Array_Float_1D::normalize_energy(float energy)
{
    const double s = sum_squares();
    if (!(s > 0.0)) return;
    scaleCells(m_data, length, energyFactor(energy, s));
}

namespace {

typedef int64_t NormLong4 __attribute__((vector_size(32)));
typedef uint32_t NormBits8 __attribute__((vector_size(32)));

// Four floats from p as doubles, and four doubles rounded to floats (the
// compiler's generic lowering of these splits them in halves).
RmsDouble4 loadDouble4(const float* p)
{
#ifdef __AVX__
    return reinterpret_cast<RmsDouble4>(_mm256_cvtps_pd(_mm_loadu_ps(p)));
#else
    RmsFloat4 f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, RmsDouble4);
#endif
}

// The eight floats of v as two times four doubles.
void widen(RmsFloat8 v, RmsDouble4& low, RmsDouble4& high)
{
#ifdef __AVX__
    const __m256 f = reinterpret_cast<__m256>(v);
    low = reinterpret_cast<RmsDouble4>(_mm256_cvtps_pd(_mm256_castps256_ps128(f)));
    high = reinterpret_cast<RmsDouble4>(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)));
#else
    low = __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1, 2, 3), RmsDouble4);
    high = __builtin_convertvector(__builtin_shufflevector(v, v, 4, 5, 6, 7), RmsDouble4);
#endif
}

// Four floats as doubles.
RmsDouble4 widen(RmsFloat4 v)
{
#ifdef __AVX__
    return reinterpret_cast<RmsDouble4>(_mm256_cvtps_pd(reinterpret_cast<__m128>(v)));
#else
    return __builtin_convertvector(v, RmsDouble4);
#endif
}

// Four doubles rounded to floats into p; the floats as doubles back.
RmsDouble4 storeFloat4(float* p, RmsDouble4 d)
{
#ifdef __AVX__
    const __m128 f = _mm256_cvtpd_ps(reinterpret_cast<__m256d>(d));
    _mm_storeu_ps(p, f);
    return reinterpret_cast<RmsDouble4>(_mm256_cvtps_pd(f));
#else
    const RmsFloat4 f = __builtin_convertvector(d, RmsFloat4);
    std::memcpy(p, &f, sizeof f);
    return __builtin_convertvector(f, RmsDouble4);
#endif
}

// The cells from i on, one by one, as subtractSquares takes those after its
// blocks of eight: the first into lane 0 of `lanes`.
[[gnu::always_inline]] inline void subtractSquaresRest(float* __restrict x, uint64_t i, uint64_t count, float m,
                                                       double* lanes, uint32_t& top, uint32_t& bottom)
{
    for (uint64_t j = 0; i < count; ++i, ++j) {
        const float y = x[i] - m;
        x[i] = y;
        lanes[j] += static_cast<double>(y) * static_cast<double>(y);
        uint32_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        bits &= 0x7fffffffu;
        top = std::max(top, bits);
        bottom = std::min(bottom, bits == 0 ? 0x7f800000u : bits);
    }
}

// y = x - m into every cell and the sum of y * y in the eight running sums
// of laneSum (cell i in lane i % 8, added pairwise at the end), with the
// largest and the smallest non-zero |y| as bit patterns (0 and 0x7f800000
// when there are none; a non-finite y gives a pattern above 0x7f7fffff).
[[gnu::always_inline]] inline double subtractSquares(float* __restrict x, uint64_t count, float m, uint32_t& top,
                                                    uint32_t& bottom)
{
    constexpr uint32_t kExponent = 0x7f800000u;
    const NormBits8 none = NormBits8{} + kExponent;
    NormBits8 tops = {};
    NormBits8 bottoms = none;
    RmsDouble4 low = {};
    RmsDouble4 high = {};
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        RmsFloat8 v;
        std::memcpy(&v, x + i, sizeof v);
        v -= m;
        std::memcpy(x + i, &v, sizeof v);
        RmsDouble4 d0;
        RmsDouble4 d1;
        widen(v, d0, d1);
        low += d0 * d0;
        high += d1 * d1;
        NormBits8 bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits &= 0x7fffffffu;
        tops = bits > tops ? bits : tops;
        const NormBits8 nonZero = bits == 0 ? none : bits;
        bottoms = nonZero < bottoms ? nonZero : bottoms;
    }
    double lanes[8] = {low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
    top = 0;
    bottom = kExponent;
    for (int j = 0; j < 8; ++j) {
        top = std::max(top, tops[j]);
        bottom = std::min(bottom, bottoms[j]);
    }
    subtractSquaresRest(x, i, count, m, lanes, top, bottom);
    return pairwiseSum(lanes);
}

bool anySet(NormBits8 v)
{
#ifdef __AVX__
    return !_mm256_testz_si256(reinterpret_cast<__m256i>(v), reinterpret_cast<__m256i>(v));
#else
    uint32_t any = 0;
    for (int j = 0; j < 8; ++j) any |= v[j];
    return any != 0;
#endif
}

// |d| of four doubles.
RmsDouble4 absolute(RmsDouble4 d)
{
    NormLong4 bits;
    std::memcpy(&bits, &d, sizeof bits);
    bits &= std::numeric_limits<int64_t>::max();
    RmsDouble4 m;
    std::memcpy(&m, &bits, sizeof m);
    return m;
}

// |x| of four floats from p as doubles.
RmsDouble4 magnitudes(const float* p)
{
    return absolute(loadDouble4(p));
}

// x[i] = float(double(x[i]) / s) for every cell, by products with r, whose
// relative distance from 1 / s is at most 3u (u = 2^-53), where
// the magnitudes of the cells lie between the float patterns bottom
// (non-zero) and top, each product x[i] * r lies in [2^-124, 2^126] (or is
// 0) and s is finite.
//
// The product p = x * r is then within 4u of the exact quotient q, less
// than 4 units in the last place (ulp) of q; the quotient d = x / s is
// within half an ulp: p and d are less than 4.5 ulps (9 of p's in the binade
// below) apart. Both are in the normal floats' range, where float(d) only
// depends on the side of each float rounding midpoint (and the midpoint
// itself) d lies on. A midpoint is a double whose 29 bits below the float's
// 24 are 1 then 28 zeros; when p's 29 low bits are 16 or more units from that
// pattern, no midpoint lies within 16 units of p, so d is on p's side of
// every one and float(p) == float(d). Blocks with a cell closer to a midpoint
// take the division.
constexpr int64_t kNear = 0x1fffffe0;
constexpr int64_t kMidpoint = 0x10000000;

// Whether the double of these bits lies within 16 units of a float
// rounding midpoint (the test above, for one product).
bool nearMidpoint(int64_t bits)
{
    return ((bits + 16) & kNear) == kMidpoint;
}

// The cells from i on, one by one, as divideByProducts takes those after
// its blocks of eight: the first square into lane 0 of `lanes`.
template <bool Squares>
[[gnu::always_inline]] inline void divideRest(float* __restrict x, uint64_t i, uint64_t count, double s, double r,
                                              double* lanes)
{
    for (uint64_t j = 0; i < count; ++i, ++j) {
        const double d = x[i];
        double p = d * r;
        int64_t bits;
        std::memcpy(&bits, &p, sizeof bits);
        if (nearMidpoint(bits)) p = d / s;
        x[i] = static_cast<float>(p);
        if (Squares) {
            const double q = x[i];
            lanes[j] += q * q;
        }
    }
}

// The division described above. With Squares, the sum of the squares of
// the new cells comes back as laneSum gives it; without, 0.
template <bool Squares>
double divideByProducts(float* __restrict x, uint64_t count, double s, double r)
{
    RmsDouble4 squares0 = {};
    RmsDouble4 squares1 = {};
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const RmsDouble4 d0 = loadDouble4(x + i);
        const RmsDouble4 d1 = loadDouble4(x + i + 4);
        RmsDouble4 p0 = d0 * r;
        RmsDouble4 p1 = d1 * r;
        // The low 32 bits of the eight products (which hold the 29 below
        // the float's) side by side.
        NormBits8 b0;
        NormBits8 b1;
        std::memcpy(&b0, &p0, sizeof b0);
        std::memcpy(&b1, &p1, sizeof b1);
#ifdef __AVX__
        const NormBits8 low = reinterpret_cast<NormBits8>(_mm256_shuffle_ps(
            reinterpret_cast<__m256>(b0), reinterpret_cast<__m256>(b1), _MM_SHUFFLE(2, 0, 2, 0)));
#else
        const NormBits8 low = __builtin_shufflevector(b0, b1, 0, 2, 8, 10, 4, 6, 12, 14);
#endif
        const NormBits8 near = ((low + 16u) & static_cast<uint32_t>(kNear)) == static_cast<uint32_t>(kMidpoint);
        if (anySet(near)) {
            p0 = d0 / s;
            p1 = d1 / s;
        }
        const RmsDouble4 q0 = storeFloat4(x + i, p0);
        const RmsDouble4 q1 = storeFloat4(x + i + 4, p1);
        if (Squares) {
            squares0 += q0 * q0;
            squares1 += q1 * q1;
        }
    }
    double lanes[8] = {squares0[0], squares0[1], squares0[2], squares0[3],
                       squares1[0], squares1[1], squares1[2], squares1[3]};
    divideRest<Squares>(x, i, count, s, r, lanes);
    return Squares ? pairwiseSum(lanes) : 0.0;
}

// ---- 512-bit forms ----
// Where the processor has AVX-512 (F, DQ and VL), the passes of normalize and
// window_ratio take eight doubles (and sixteen floats) a vector instead of
// four (and eight), and two arrays of one length balanced together go
// through each pass side by side, so that the chained sums of one overlap
// those of the other. Every lane takes the same operations in the same
// order, so the cells and sums are the same (see wide_kernels.h for the
// builds that take these forms).
std::atomic<bool> g_wideAllowed{true};

bool wideKernels()
{
#ifdef VELMORA_WIDE_KERNELS
    static const bool present = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                __builtin_cpu_supports("avx512vl");
    return present && g_wideAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

#ifdef VELMORA_WIDE_KERNELS
// GCC 12 takes the undefined pass-through vectors of its AVX-512 headers for
// uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// A step of subtractSquares over the sixteen cells from p, or under the mask
// 0x00ff over the eight: lane j of the squares takes the cells j and then
// 8 + j, the order of subtractSquares, whose lanes take one cell a step.
[[VELMORA_WIDE, gnu::always_inline]] inline void subtractStep(float* p, __mmask16 cells, __m512 m, __m512d& squares,
                                                             __m512i& tops, __m512i& bottoms)
{
    // Whole steps load and store without a mask, so that the next pass's
    // loads take the stored cells from the store queue.
    __m512 v;
    if (cells == 0xffff) {
        v = _mm512_sub_ps(_mm512_loadu_ps(p), m);
        _mm512_storeu_ps(p, v);
    } else {
        v = _mm512_sub_ps(_mm512_maskz_loadu_ps(cells, p), m);
        _mm512_mask_storeu_ps(p, cells, v);
    }
    const __m512d low = _mm512_cvtps_pd(_mm512_castps512_ps256(v));
    squares = _mm512_fmadd_pd(low, low, squares);
    if (cells == 0xffff) {
        const __m512d high = _mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1));
        squares = _mm512_fmadd_pd(high, high, squares);
    }
    const __m512i bits = _mm512_and_si512(_mm512_castps_si512(v), _mm512_set1_epi32(0x7fffffff));
    tops = _mm512_mask_max_epu32(tops, cells, tops, bits);
    bottoms = _mm512_mask_min_epu32(bottoms, _mm512_test_epi32_mask(bits, bits) & cells, bottoms, bits);
}

// The state of subtractSquares over one array.
struct SubtractWide {
    float* x;
    __m512 m;
    __m512d squares;
    __m512i tops;
    __m512i bottoms;
};

[[VELMORA_WIDE, gnu::always_inline]] inline SubtractWide subtractStart(float* x, float m)
{
    return SubtractWide{x, _mm512_set1_ps(m), _mm512_setzero_pd(), _mm512_setzero_si512(),
                        _mm512_set1_epi32(0x7f800000)};
}

[[VELMORA_WIDE, gnu::always_inline]] inline double subtractEnd(SubtractWide& a, uint64_t i, uint64_t count, float m,
                                                              uint32_t& top, uint32_t& bottom)
{
    double lanes[8];
    _mm512_storeu_pd(lanes, a.squares);
    top = _mm512_reduce_max_epu32(a.tops);
    bottom = _mm512_reduce_min_epu32(a.bottoms);
    subtractSquaresRest(a.x, i, count, m, lanes, top, bottom);
    return pairwiseSum(lanes);
}

// subtractSquares, sixteen cells a step.
[[VELMORA_WIDE]] double subtractSquaresWide(float* __restrict x, uint64_t count, float m, uint32_t& top,
                                            uint32_t& bottom)
{
    SubtractWide a = subtractStart(x, m);
    uint64_t i = 0;
    for (; i + 16 <= count; i += 16) subtractStep(x + i, 0xffff, a.m, a.squares, a.tops, a.bottoms);
    if (i + 8 <= count) {
        subtractStep(x + i, 0x00ff, a.m, a.squares, a.tops, a.bottoms);
        i += 8;
    }
    return subtractEnd(a, i, count, m, top, bottom);
}

// subtractSquares of two arrays of count cells side by side.
[[VELMORA_WIDE]] void subtractSquaresPair(float* __restrict x, float* __restrict y, uint64_t count, float mx, float my,
                                          double sums[2], uint32_t tops[2], uint32_t bottoms[2])
{
    SubtractWide a = subtractStart(x, mx);
    SubtractWide b = subtractStart(y, my);
    uint64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        subtractStep(x + i, 0xffff, a.m, a.squares, a.tops, a.bottoms);
        subtractStep(y + i, 0xffff, b.m, b.squares, b.tops, b.bottoms);
    }
    if (i + 8 <= count) {
        subtractStep(x + i, 0x00ff, a.m, a.squares, a.tops, a.bottoms);
        subtractStep(y + i, 0x00ff, b.m, b.squares, b.tops, b.bottoms);
        i += 8;
    }
    sums[0] = subtractEnd(a, i, count, mx, tops[0], bottoms[0]);
    sums[1] = subtractEnd(b, i, count, my, tops[1], bottoms[1]);
}

// laneSum of the cells of two arrays of count cells side by side.
[[VELMORA_WIDE]] void cellSumPair(const float* __restrict x, const float* __restrict y, uint64_t count, double sums[2])
{
    __m512d a = _mm512_setzero_pd();
    __m512d b = _mm512_setzero_pd();
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        a = _mm512_add_pd(a, _mm512_cvtps_pd(_mm256_loadu_ps(x + i)));
        b = _mm512_add_pd(b, _mm512_cvtps_pd(_mm256_loadu_ps(y + i)));
    }
    double lanesA[8];
    double lanesB[8];
    _mm512_storeu_pd(lanesA, a);
    _mm512_storeu_pd(lanesB, b);
    for (uint64_t j = 0; i < count; ++i, ++j) {
        lanesA[j] += static_cast<double>(x[i]);
        lanesB[j] += static_cast<double>(y[i]);
    }
    sums[0] = pairwiseSum(lanesA);
    sums[1] = pairwiseSum(lanesB);
}

// A step of divideByProducts over the eight cells from p.
template <bool Squares>
[[VELMORA_WIDE, gnu::always_inline]] inline void divideStep(float* p, __m512d inverse, __m512d divisor,
                                                           __m512d& squares)
{
    const __m512d d = _mm512_cvtps_pd(_mm256_loadu_ps(p));
    __m512d q = _mm512_mul_pd(d, inverse);
    // The low 32 bits of the products, which hold the 29 below the float's.
    const __m256i low = _mm512_cvtepi64_epi32(_mm512_castpd_si512(q));
    const __m256i near = _mm256_and_si256(_mm256_add_epi32(low, _mm256_set1_epi32(16)),
                                          _mm256_set1_epi32(static_cast<int32_t>(kNear)));
    if (_mm256_cmpeq_epi32_mask(near, _mm256_set1_epi32(static_cast<int32_t>(kMidpoint)))) q = _mm512_div_pd(d, divisor);
    const __m256 f = _mm512_cvtpd_ps(q);
    _mm256_storeu_ps(p, f);
    if (Squares) {
        const __m512d back = _mm512_cvtps_pd(f);
        squares = _mm512_fmadd_pd(back, back, squares);
    }
}

template <bool Squares>
[[VELMORA_WIDE, gnu::always_inline]] inline double divideEnd(float* x, __m512d squares, uint64_t i, uint64_t count,
                                                            double s, double r)
{
    double lanes[8];
    _mm512_storeu_pd(lanes, squares);
    divideRest<Squares>(x, i, count, s, r, lanes);
    return Squares ? pairwiseSum(lanes) : 0.0;
}

// divideByProducts, eight cells a step.
template <bool Squares>
[[VELMORA_WIDE]] double divideByProductsWide(float* __restrict x, uint64_t count, double s, double r)
{
    const __m512d inverse = _mm512_set1_pd(r);
    const __m512d divisor = _mm512_set1_pd(s);
    __m512d squares = _mm512_setzero_pd();
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) divideStep<Squares>(x + i, inverse, divisor, squares);
    return divideEnd<Squares>(x, squares, i, count, s, r);
}

// divideByProducts<true> of two arrays of count cells side by side.
[[VELMORA_WIDE]] void divideByProductsPair(float* __restrict x, float* __restrict y, uint64_t count, const double s[2],
                                           const double r[2], double sums[2])
{
    const __m512d inverseA = _mm512_set1_pd(r[0]);
    const __m512d divisorA = _mm512_set1_pd(s[0]);
    const __m512d inverseB = _mm512_set1_pd(r[1]);
    const __m512d divisorB = _mm512_set1_pd(s[1]);
    __m512d a = _mm512_setzero_pd();
    __m512d b = _mm512_setzero_pd();
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        divideStep<true>(x + i, inverseA, divisorA, a);
        divideStep<true>(y + i, inverseB, divisorB, b);
    }
    sums[0] = divideEnd<true>(x, a, i, count, s[0], r[0]);
    sums[1] = divideEnd<true>(y, b, i, count, s[1], r[1]);
}

#pragma GCC diagnostic pop
#endif

// subtractSquares and divideByProducts, in the 512-bit forms where the
// processor has them.
double anySubtractSquares(float* __restrict x, uint64_t count, float m, uint32_t& top, uint32_t& bottom)
{
#ifdef VELMORA_WIDE_KERNELS
    if (wideKernels()) return subtractSquaresWide(x, count, m, top, bottom);
#endif
    return subtractSquares(x, count, m, top, bottom);
}

template <bool Squares>
double anyDivideByProducts(float* __restrict x, uint64_t count, double s, double r)
{
#ifdef VELMORA_WIDE_KERNELS
    if (wideKernels()) return divideByProductsWide<Squares>(x, count, s, r);
#endif
    return divideByProducts<Squares>(x, count, s, r);
}

// float(a / b) with the division in double, by the product with inverse
// (within a relative 3u of 1 / b) as divideByProducts shows, when the
// product is in the normal floats' range well inside and not near a float
// rounding midpoint.
float quotientAsFloat(double a, double b, double inverse)
{
    const double p = a * inverse;
    int64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    const int64_t exponent = (bits >> 52) & 0x7ff;
    if (exponent >= 1023 - 125 && exponent <= 1023 + 126 && !nearMidpoint(bits))
        return static_cast<float>(p);
    return static_cast<float>(a / b);
}

// Mean 0 and standard deviation 1 (n - 1) for the cells (normalize), in
// three steps that depend on each other only through a few numbers, so that
// the steps of two arrays can take turns and the waits of one (the chained
// sums, the divisions and roots between the passes) overlap the work of the
// other. With Squares, where the division by products is taken, the sum of
// the squares of the new cells as sum_squares gives it is taken in the same
// pass into `squares`, and `squaresTaken` says so.
template <bool Squares>
struct Normalization {
    float* x;
    uint64_t count;
    bool going = false;
    double n = 0.0;
    float m = 0.0f;
    double s = 0.0;
    double r = 0.0;
    uint32_t top = 0;
    uint32_t bottom = 0;
    bool squaresTaken = false;
    double squares = 0.0;

    Normalization(float* cells, uint64_t cellCount) : x(cells), count(cellCount) {}

    void mean()
    {
        if (start()) takeMean(laneSum(x, count, [](double v) { return v; }));
    }
    // Whether there are cells enough to normalise.
    bool start()
    {
        going = count >= 2;
        if (going) n = static_cast<double>(count);
        return going;
    }
    // The mean from the cells' sum as laneSum gives it.
    void takeMean(double cellSum)
    {
        const double sum = cellSum + 1e-60;
        // The mean as float(sum / n), the reciprocal of n ready before the sum.
        m = quotientAsFloat(sum, n, 1.0 / n);
    }

    void deviation()
    {
        if (going) takeDeviation(anySubtractSquares(x, count, m, top, bottom));
    }
    // The deviation from subtractSquares' sum (and its extremes in top and
    // bottom).
    void takeDeviation(double squareSum)
    {
        const double v = squareSum + 1e-60;
        s = std::sqrt(v / (n - 1.0));
        // 1 / s to a relative 3u (u = 2^-53; two roundings each in s and r),
        // without waiting for s.
        r = std::sqrt((n - 1.0) / v);
        going = std::fabs(s) > 1e-50;
    }

    // Whether the division goes by products: every quotient a normal float
    // (or 0) well inside the range, the products by the reciprocal all
    // finite.
    bool byProducts() const
    {
        float largest;
        float smallest;
        std::memcpy(&largest, &top, sizeof largest);
        std::memcpy(&smallest, &bottom, sizeof smallest);
        return static_cast<double>(largest) * r <= 0x1p126 && static_cast<double>(smallest) * r >= 0x1p-124 &&
               std::fabs(s) < std::numeric_limits<double>::infinity();
    }

    void divide()
    {
        if (!going) return;
        if (byProducts()) {
            squares = anyDivideByProducts<Squares>(x, count, s, r);
            squaresTaken = Squares;
            return;
        }
        // The division first, which vectorises; then a non-finite result is
        // reported once per call, not once per sample.
        inBlocks(count, [&](uint64_t i) { x[i] = static_cast<float>(x[i] / s); });
        int32_t notFinite = 0;
        inBlocks(count, [&](uint64_t i) {
            notFinite |= static_cast<int32_t>(!(std::fabs(x[i]) <= std::numeric_limits<float>::max()));
        });
        if (!notFinite) return;
        bool nanReported = false;
        bool infReported = false;
        for (uint64_t i = 0; i < count; ++i) {
            if (!nanReported && std::isnan(x[i])) {
                ErrorReporter::instance().report("NAN", kLineNormalizeNan, kSource);
                nanReported = true;
            }
            if (!infReported && std::isinf(x[i])) {
                ErrorReporter::instance().report("INF", kLineNormalizeInf, kSource);
                infReported = true;
            }
        }
    }
};

}  // namespace

void Array_Float_1D::normalize()
{
    Normalization<false> z(m_data, length);
    z.mean();
    z.deviation();
    z.divide();
}

void Array_Float_1D::scale(float factor)
{
    scaleCells(m_data, length, factor);
    minmax_stale = true;
}

double Array_Float_1D::sum_squares() const
{
    return squareSum(m_data, length);
}

bool wide_array_kernels()
{
    return wideKernels();
}

void set_wide_array_kernels(bool on)
{
    g_wideAllowed.store(on, std::memory_order_relaxed);
}

// ---- window statistics ----------------------------------------------------------

namespace {

// Sets the cells that are not finite to 0 and gives the largest and the
// smallest non-zero magnitude of the cells as bit patterns, whose integer
// order is their order (0 and 0x7f800000 when there are none), in one pass
// of eight lanes.
void cleanCells(float* __restrict x, uint64_t count, uint32_t& top, uint32_t& bottom)
{
    typedef uint32_t Bits8 __attribute__((vector_size(32)));
    constexpr uint32_t kExponent = 0x7f800000u;
    const Bits8 none = Bits8{} + kExponent;
    Bits8 tops = {};
    Bits8 bottoms = none;
    uint64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Bits8 bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bits = (bits & kExponent) == kExponent ? Bits8{} : bits;
        std::memcpy(x + i, &bits, sizeof bits);
        bits &= 0x7fffffffu;
        tops = bits > tops ? bits : tops;
        const Bits8 nonZero = bits == 0 ? none : bits;
        bottoms = nonZero < bottoms ? nonZero : bottoms;
    }
    top = 0;
    bottom = kExponent;
    for (int j = 0; j < 8; ++j) {
        top = std::max(top, tops[j]);
        bottom = std::min(bottom, bottoms[j]);
    }
    for (; i < count; ++i) {
        if (!std::isfinite(x[i])) x[i] = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        bits &= 0x7fffffffu;
        top = std::max(top, bits);
        bottom = std::min(bottom, bits == 0 ? kExponent : bits);
    }
}

// Whether every sum of up to count magnitudes, the largest and the smallest
// non-zero one the bit patterns top and bottom, is exact in double: then
// each running sum of window_ratio is the exact window sum, never below 0,
// whatever the order of the adds.
bool sumsExact(uint64_t count, uint32_t top, uint32_t bottom)
{
    // Every magnitude is a whole multiple of 2^(low - 150) below
    // 2^(high - 126): count of them stay below 2^53 such units when the
    // orders, the 24 bits of a float and the count's bits fit in 53.
    const int high = static_cast<int>(top >> 23);
    const int low = std::max(static_cast<int>(bottom >> 23), 1);
    const int countBits = count ? 64 - __builtin_clzll(count) : 0;
    return top == 0 || (high - low) + 24 + countBits <= 53;
}

// The smallest and the largest sum of |x| over w consecutive cells of count
// (w < count) as the running sum of window_ratio gives them when sumsExact
// holds for the cells (the adds are taken in another order), with the
// largest and the smallest non-zero magnitude of the cells as bit patterns
// (0 and 0x7f800000 when there are none; above 0x7f7fffff when a cell is
// not finite, and then the sums mean nothing).
//
// With Scale, each cell is first multiplied by k (in float) in place, and
// the sums and extremes are those of the new cells: each cell is scaled as
// the pass reaches it, before it is read again as the cell leaving a window.
template <bool Scale>
void windowSums(float* __restrict x, uint64_t count, uint64_t w, float k, double& lo, double& hi, uint32_t& top,
                uint32_t& bottom)
{
    // The cells from p on as the pass takes them, in a vector of the type
    // of `like`.
    auto cellsAs = [&](auto like, float* p) {
        decltype(like) v;
        std::memcpy(&v, p, sizeof v);
        if (Scale) {
            v *= k;
            std::memcpy(p, &v, sizeof v);
        }
        return v;
    };
    auto cells8 = [&](float* p) { return cellsAs(RmsFloat8{}, p); };
    auto cells4 = [&](float* p) { return cellsAs(RmsFloat4{}, p); };
    auto cell = [&](float* p) {
        if (Scale) *p *= k;
        return *p;
    };
    // The patterns less one, so that the smallest below 0xffffffff is the
    // smallest non-zero magnitude's.
    NormBits8 tops = {};
    NormBits8 lows = NormBits8{} + 0xffffffffu;
    uint32_t topCell = 0;
    uint32_t lowCell = 0xffffffffu;
    auto extremes8 = [&](RmsFloat8 v) {
        NormBits8 bits;
        std::memcpy(&bits, &v, sizeof bits);
        bits &= 0x7fffffffu;
        tops = bits > tops ? bits : tops;
        bits -= 1u;
        lows = bits < lows ? bits : lows;
    };
    auto extremes1 = [&](float c) {
        uint32_t bits;
        std::memcpy(&bits, &c, sizeof bits);
        bits &= 0x7fffffffu;
        topCell = std::max(topCell, bits);
        lowCell = std::min(lowCell, bits - 1u);
    };
    // The window sums S(i) over the cells i - w + 1 .. i, for i >= w: S(w -
    // 1) plus the running sum of e(k) = |x(k)| - |x(k - w)| over k = w .. i.
    // Every e and every such sum is exact, so the running sum is taken four
    // at a time: a block's sums within its lanes first (two shifted adds),
    // then the sum before the block.
    // The first window, eight lanes at a time (exact in any order).
    const RmsDouble4 zero = {};
    RmsDouble4 first = zero;
    RmsDouble4 second = zero;
    uint64_t i = 0;
    for (; i + 8 <= w; i += 8) {
        const RmsFloat8 v = cells8(x + i);
        RmsDouble4 d0;
        RmsDouble4 d1;
        widen(v, d0, d1);
        first += absolute(d0);
        second += absolute(d1);
        extremes8(v);
    }
    for (; i + 4 <= w; i += 4) {
        const RmsFloat4 v = cells4(x + i);
        first += absolute(widen(v));
        for (int j = 0; j < 4; ++j) extremes1(v[j]);
    }
    first += second;
    double s = (first[0] + first[1]) + (first[2] + first[3]);
    for (; i < w; ++i) {
        const float c = cell(x + i);
        s += std::fabs(c);
        extremes1(c);
    }
    RmsDouble4 before = zero + s;
    RmsDouble4 smallest = zero + 1e50;
    RmsDouble4 largest = zero + 1e-50;
    // The sums of e over the four cells from k on (the entering ones
    // given as doubles), each from the first.
    auto partial = [&](RmsDouble4 entering, uint64_t k) {
        RmsDouble4 e = absolute(entering) - magnitudes(x + k - w);
        e += __builtin_shufflevector(zero, e, 0, 4, 5, 6);
        e += __builtin_shufflevector(zero, e, 0, 1, 4, 5);
        return e;
    };
    auto take = [&](RmsDouble4 sums) {
        smallest = sums < smallest ? sums : smallest;
        largest = sums > largest ? sums : largest;
    };
    // Eight cells a step: the second four's sums take the first four's
    // total, and the sum before the next block adds the block's total, so
    // that one add per step is chained.
    for (i = w; i + 8 <= count; i += 8) {
        const RmsFloat8 v = cells8(x + i);
        RmsDouble4 d0;
        RmsDouble4 d1;
        widen(v, d0, d1);
        const RmsDouble4 e0 = partial(d0, i);
        const RmsDouble4 e1 = partial(d1, i + 4) + __builtin_shufflevector(e0, e0, 3, 3, 3, 3);
        take(before + e0);
        take(before + e1);
        before += __builtin_shufflevector(e1, e1, 3, 3, 3, 3);
        extremes8(v);
    }
    for (; i + 4 <= count; i += 4) {
        const RmsFloat4 v = cells4(x + i);
        const RmsDouble4 e = partial(widen(v), i);
        take(before + e);
        before += __builtin_shufflevector(e, e, 3, 3, 3, 3);
        for (int j = 0; j < 4; ++j) extremes1(v[j]);
    }
    double least = 1e50;
    double most = 1e-50;
    for (int j = 0; j < 4; ++j) {
        least = std::min(least, smallest[j]);
        most = std::max(most, largest[j]);
    }
    s = before[0];
    for (; i < count; ++i) {
        const float c = cell(x + i);
        s += static_cast<double>(std::fabs(c)) - static_cast<double>(std::fabs(x[i - w]));
        least = std::min(least, s);
        most = std::max(most, s);
        extremes1(c);
    }
    lo = least;
    hi = most;
    for (int j = 0; j < 8; ++j) {
        topCell = std::max(topCell, tops[j]);
        lowCell = std::min(lowCell, lows[j]);
    }
    top = topCell;
    bottom = lowCell == 0xffffffffu ? 0x7f800000u : lowCell + 1u;
}

#ifdef VELMORA_WIDE_KERNELS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The mask of the cells from i on below count, at most eight.
inline __mmask8 cellsFrom(uint64_t i, uint64_t count)
{
    return static_cast<__mmask8>(count - i >= 8 ? 0xff : (1u << (count - i)) - 1u);
}

// The state of windowSums over one array: the magnitudes' extremes (the
// patterns, and the patterns less one), the sum before the step and the
// least and largest window sums so far, lane by lane.
struct WindowWide {
    float* x;
    __m256 k;
    __m256i tops;
    __m256i lows;
    __m512d before;
    __m512d smallest;
    __m512d largest;
};

// The cells under `cells` (a mask of the eight from p) as windowSums takes
// them, multiplied by k in place with Scale, their extremes taken; as
// doubles, their magnitudes (0 outside the mask).
template <bool Scale>
[[VELMORA_WIDE, gnu::always_inline]] inline __m512d windowMagnitudes(WindowWide& a, float* p, __mmask8 cells)
{
    // Whole steps load and store without a mask (see subtractStep).
    const bool whole = cells == 0xff;
    __m256 v = whole ? _mm256_loadu_ps(p) : _mm256_maskz_loadu_ps(cells, p);
    if (Scale) {
        v = _mm256_mul_ps(v, a.k);
        if (whole) _mm256_storeu_ps(p, v);
        else _mm256_mask_storeu_ps(p, cells, v);
    }
    const __m256i bits = _mm256_and_si256(_mm256_castps_si256(v), _mm256_set1_epi32(0x7fffffff));
    a.tops = _mm256_max_epu32(a.tops, bits);
    a.lows = _mm256_min_epu32(a.lows, _mm256_sub_epi32(bits, _mm256_set1_epi32(1)));
    return _mm512_abs_pd(_mm512_cvtps_pd(v));
}

// The first w cells: their sum of magnitudes (exact in any order).
template <bool Scale>
[[VELMORA_WIDE, gnu::always_inline]] inline void windowStart(WindowWide& a, float* x, uint64_t w, float k)
{
    a.x = x;
    a.k = _mm256_set1_ps(k);
    a.tops = _mm256_setzero_si256();
    a.lows = _mm256_set1_epi32(-1);
    __m512d first = _mm512_setzero_pd();
    uint64_t i = 0;
    for (; i + 8 <= w; i += 8) first = _mm512_add_pd(first, windowMagnitudes<Scale>(a, x + i, 0xff));
    if (i < w) first = _mm512_add_pd(first, windowMagnitudes<Scale>(a, x + i, cellsFrom(i, w)));
    a.before = _mm512_set1_pd(_mm512_reduce_add_pd(first));
    a.smallest = _mm512_set1_pd(1e50);
    a.largest = _mm512_set1_pd(1e-50);
}

// Lane j of v in lane j + Lanes, 0 in the lanes below Lanes.
template <int Lanes>
[[VELMORA_WIDE, gnu::always_inline]] inline __m512d lanesUp(__m512d v)
{
    return _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(v), _mm512_setzero_si512(), 8 - Lanes));
}

// The window sums ending at the cells i .. i + 7 under `cells`: the sums of
// e over them from the first by three shifted adds (exact, as in
// windowSums), each plus the sum before. Outside the mask e is 0, which
// repeats the last sum.
template <bool Scale>
[[VELMORA_WIDE, gnu::always_inline]] inline void windowStep(WindowWide& a, uint64_t i, uint64_t w, __mmask8 cells)
{
    const __m512d entering = windowMagnitudes<Scale>(a, a.x + i, cells);
    const float* leaving = a.x + i - w;
    const __m256 left = cells == 0xff ? _mm256_loadu_ps(leaving) : _mm256_maskz_loadu_ps(cells, leaving);
    __m512d e = _mm512_sub_pd(entering, _mm512_abs_pd(_mm512_cvtps_pd(left)));
    e = _mm512_add_pd(e, lanesUp<1>(e));
    e = _mm512_add_pd(e, lanesUp<2>(e));
    e = _mm512_add_pd(e, lanesUp<4>(e));
    const __m512d sums = _mm512_add_pd(a.before, e);
    a.smallest = _mm512_min_pd(sums, a.smallest);
    a.largest = _mm512_max_pd(sums, a.largest);
    a.before = _mm512_add_pd(a.before, _mm512_permutexvar_pd(_mm512_set1_epi64(7), e));
}

[[VELMORA_WIDE, gnu::always_inline]] inline void windowEnd(const WindowWide& a, double& lo, double& hi, uint32_t& top,
                                                          uint32_t& bottom)
{
    lo = std::min(1e50, _mm512_reduce_min_pd(a.smallest));
    hi = std::max(1e-50, _mm512_reduce_max_pd(a.largest));
    uint32_t patterns[8];
    std::memcpy(patterns, &a.tops, sizeof patterns);
    top = 0;
    for (const uint32_t v : patterns) top = std::max(top, v);
    std::memcpy(patterns, &a.lows, sizeof patterns);
    uint32_t low = 0xffffffffu;
    for (const uint32_t v : patterns) low = std::min(low, v);
    bottom = low == 0xffffffffu ? 0x7f800000u : low + 1u;
}

// windowSums, eight cells a step.
template <bool Scale>
[[VELMORA_WIDE]] void windowSumsWide(float* __restrict x, uint64_t count, uint64_t w, float k, double& lo,
                                     double& hi, uint32_t& top, uint32_t& bottom)
{
    WindowWide a;
    windowStart<Scale>(a, x, w, k);
    uint64_t i = w;
    for (; i + 8 <= count; i += 8) windowStep<Scale>(a, i, w, 0xff);
    if (i < count) windowStep<Scale>(a, i, w, cellsFrom(i, count));
    windowEnd(a, lo, hi, top, bottom);
}

// windowSums<true> of two arrays of count cells side by side.
[[VELMORA_WIDE]] void windowSumsPair(float* __restrict x, float* __restrict y, uint64_t count, uint64_t w,
                                     const float k[2], double lo[2], double hi[2], uint32_t top[2],
                                     uint32_t bottom[2])
{
    WindowWide a;
    WindowWide b;
    windowStart<true>(a, x, w, k[0]);
    windowStart<true>(b, y, w, k[1]);
    uint64_t i = w;
    for (; i + 8 <= count; i += 8) {
        windowStep<true>(a, i, w, 0xff);
        windowStep<true>(b, i, w, 0xff);
    }
    if (i < count) {
        const __mmask8 cells = cellsFrom(i, count);
        windowStep<true>(a, i, w, cells);
        windowStep<true>(b, i, w, cells);
    }
    windowEnd(a, lo[0], hi[0], top[0], bottom[0]);
    windowEnd(b, lo[1], hi[1], top[1], bottom[1]);
}

#pragma GCC diagnostic pop
#endif

// windowSums, in the 512-bit form where the processor has it.
template <bool Scale>
void anyWindowSums(float* __restrict x, uint64_t count, uint64_t w, float k, double& lo, double& hi, uint32_t& top,
                   uint32_t& bottom)
{
#ifdef VELMORA_WIDE_KERNELS
    if (wideKernels()) return windowSumsWide<Scale>(x, count, w, k, lo, hi, top, bottom);
#endif
    windowSums<Scale>(x, count, w, k, lo, hi, top, bottom);
}

// window_ratio of the cells; with Scale, of the cells each multiplied by k
// (in float) in place first, in the first pass over them.
float windowRatioFrom(float* __restrict x, uint64_t count, uint64_t w, double lo, double hi, uint32_t top,
                      uint32_t bottom);

template <bool Scale>
float windowRatio(float* __restrict x, uint64_t count, int n, float k)
{
    if (n < 5) n = 5;
    const uint64_t w = static_cast<uint64_t>(n);
    if (count < w + 5) {
        if (Scale) scaleCells(x, count, k);
        return 0.0f;
    }
    uint32_t top = 0;
    uint32_t bottom = 0;
    double lo = 1e50;
    double hi = 1e-50;
    anyWindowSums<Scale>(x, count, w, k, lo, hi, top, bottom);
    return windowRatioFrom(x, count, w, lo, hi, top, bottom);
}

// window_ratio of the cells from the sums windowSums took as exact, with the
// extremes that tell whether they are; cells that are not finite are set to
// 0 first, and the sums taken again.
float windowRatioFrom(float* __restrict x, uint64_t count, uint64_t w, double lo, double hi, uint32_t top,
                      uint32_t bottom)
{
    bool exact = top < 0x7f800000u && sumsExact(count, top, bottom);
    if (top >= 0x7f800000u) {
        cleanCells(x, count, top, bottom);
        exact = sumsExact(count, top, bottom);
        if (exact) anyWindowSums<false>(x, count, w, 1.0f, lo, hi, top, bottom);
    }
    if (!exact) {
        lo = 1e50;
        hi = 1e-50;
        double s = 0.0;
        for (uint64_t i = 0; i < count; ++i) {
            s += std::fabs(x[i]);
            if (i < w) {
                s = std::max(s, 0.0);
                continue;
            }
            s -= std::fabs(x[i - w]);
            s = std::max(s, 0.0);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
    }
    return static_cast<float>(std::clamp(lo / hi, 0.0, 1.0));
}

}  // namespace

float Array_Float_1D::window_ratio(int n)
{
    return windowRatio<false>(m_data, length, n, 1.0f);
}

namespace {

// The energy scale and the noise ratio of normalize_balanced on cells that
// z has normalised.
// The sum of the squares of the cells that z has normalised.
double squaresAfter(const Normalization<true>& z)
{
    return z.squaresTaken ? z.squares : squareSum(z.x, z.count);
}

float balanceAfter(Normalization<true>& z, float energy, int noiseWindow, bool measure)
{
    float* x = z.x;
    const uint64_t count = z.count;
    const double squares = squaresAfter(z);
    if (!(squares > 0.0)) return measure ? windowRatio<false>(x, count, noiseWindow, 1.0f) : 0.0f;
    const float k = energyFactor(energy, squares);
    if (!measure) {
        scaleCells(x, count, k);
        return 0.0f;
    }
    return windowRatio<true>(x, count, noiseWindow, k);
}

}  // namespace

#ifdef VELMORA_WIDE_KERNELS

namespace {

// The passes of normalize_balanced of za's and zb's arrays (of one length
// and long enough to normalise) side by side: the mean and the deviation of
// both, ...
void meanAndDeviationPair(Normalization<true>& za, Normalization<true>& zb)
{
    const uint64_t count = za.count;
    za.start();
    zb.start();
    double sums[2];
    cellSumPair(za.x, zb.x, count, sums);
    za.takeMean(sums[0]);
    zb.takeMean(sums[1]);
    uint32_t tops[2];
    uint32_t bottoms[2];
    subtractSquaresPair(za.x, zb.x, count, za.m, zb.m, sums, tops, bottoms);
    za.top = tops[0];
    za.bottom = bottoms[0];
    za.takeDeviation(sums[0]);
    zb.top = tops[1];
    zb.bottom = bottoms[1];
    zb.takeDeviation(sums[1]);
}

// ... the division, where both go by products (false, with nothing done,
// otherwise), ...
bool dividePair(Normalization<true>& za, Normalization<true>& zb)
{
    if (!(za.going && zb.going && za.byProducts() && zb.byProducts())) return false;
    const double s[2] = {za.s, zb.s};
    const double r[2] = {za.r, zb.r};
    double sums[2];
    divideByProductsPair(za.x, zb.x, za.count, s, r, sums);
    za.squares = sums[0];
    zb.squares = sums[1];
    za.squaresTaken = zb.squaresTaken = true;
    return true;
}

// ... and the energy scale with the noise ratio, where both are measured
// over cells with energy (false, with nothing done, otherwise).
bool balanceAfterPair(Normalization<true>& za, Normalization<true>& zb, float energy, int noiseWindow, bool measure,
                      float& ratioA, float& ratioB)
{
    const uint64_t count = za.count;
    const uint64_t w = static_cast<uint64_t>(std::max(noiseWindow, 5));
    if (!measure || count < w + 5) return false;
    const double squares[2] = {squaresAfter(za), squaresAfter(zb)};
    if (!(squares[0] > 0.0) || !(squares[1] > 0.0)) return false;
    const float k[2] = {energyFactor(energy, squares[0]), energyFactor(energy, squares[1])};
    double lo[2];
    double hi[2];
    uint32_t tops[2];
    uint32_t bottoms[2];
    windowSumsPair(za.x, zb.x, count, w, k, lo, hi, tops, bottoms);
    ratioA = windowRatioFrom(za.x, count, w, lo[0], hi[0], tops[0], bottoms[0]);
    ratioB = windowRatioFrom(zb.x, count, w, lo[1], hi[1], tops[1], bottoms[1]);
    return true;
}

}  // namespace

#endif

float Array_Float_1D::normalize_balanced(float energy, int noiseWindow, bool measure)
{
    return normalize_balanced(m_data, length, energy, noiseWindow, measure);
}

float Array_Float_1D::normalize_balanced(float* cells, uint64_t count, float energy, int noiseWindow, bool measure)
{
    Normalization<true> z(cells, count);
    z.mean();
    z.deviation();
    z.divide();
    return balanceAfter(z, energy, noiseWindow, measure);
}

void Array_Float_1D::normalize_balanced(Array_Float_1D& a, Array_Float_1D& b, float energy, int noiseWindow,
                                        bool measure, float& ratioA, float& ratioB)
{
    normalize_balanced(a.m_data, a.length, b.m_data, b.length, energy, noiseWindow, measure, ratioA, ratioB);
}

void Array_Float_1D::normalize_balanced(float* a, uint64_t countA, float* b, uint64_t countB, float energy,
                                        int noiseWindow, bool measure, float& ratioA, float& ratioB)
{
    if (a == b) {
        ratioA = normalize_balanced(a, countA, energy, noiseWindow, measure);
        ratioB = normalize_balanced(b, countB, energy, noiseWindow, measure);
        return;
    }
    Normalization<true> za(a, countA);
    Normalization<true> zb(b, countB);
#ifdef VELMORA_WIDE_KERNELS
    // Two arrays of one length go through each pass side by side where the
    // same path serves both.
    if (countA == countB && countA >= 2 && wideKernels()) {
        meanAndDeviationPair(za, zb);
        if (!dividePair(za, zb)) {
            // a's reports, if any, come before b's, as in two calls.
            za.divide();
            zb.divide();
        }
        if (balanceAfterPair(za, zb, energy, noiseWindow, measure, ratioA, ratioB)) return;
        ratioA = balanceAfter(za, energy, noiseWindow, measure);
        ratioB = balanceAfter(zb, energy, noiseWindow, measure);
        return;
    }
#endif
    za.mean();
    zb.mean();
    za.deviation();
    zb.deviation();
    // a's reports, if any, come before b's, as in two calls.
    za.divide();
    zb.divide();
    ratioA = balanceAfter(za, energy, noiseWindow, measure);
    ratioB = balanceAfter(zb, energy, noiseWindow, measure);
}

float Array_Float_1D::mean_abs_before(int index, int n) const
{
    if (index <= 0) return 0.0f;
    float sum = 0.0f;
    int inside = 0;
    for (int64_t k = index; k > static_cast<int64_t>(index) - n; --k) {
        if (k < 0) break;
        if (static_cast<uint64_t>(k) >= length) continue;
        sum += std::fabs(m_data[k]);
        ++inside;
    }
    return inside ? sum / static_cast<float>(inside) : 0.0f;
}

// ---- smoothing and interpolation --------------------------------------------------

namespace {

template <typename T>
void smoothPass(T* x, uint64_t n, std::vector<T>& c)
{
    c.assign(x, x + n);
    x[0] = T(0.5) * c[0] + T(0.5) * c[1];
    x[n - 1] = T(0.5) * c[n - 2] + T(0.5) * c[n - 1];
    for (uint64_t i = 1; i + 1 < n; ++i) x[i] = T(0.25) * c[i - 1] + T(0.5) * c[i] + T(0.25) * c[i + 1];
}

}  // namespace

void Array_Float_1D::smooth3()
{
    if (length < 2) return;
    std::vector<float> copy;
    smoothPass(m_data, length, copy);
}

float Array_Float_1D::interpolate(double x, bool& inside) const
{
    inside = false;
    if (!length) return 0.0f;
    if (!(x > 0.0)) return m_data[0];
    if (x >= static_cast<double>(length - 1)) return m_data[length - 1];
    const uint64_t i = static_cast<uint64_t>(x);
    const float f = static_cast<float>(x - static_cast<double>(i));
    inside = true;
    return (1.0f - f) * m_data[i] + f * m_data[i + 1];
}

float Array_Float_1D::value_at(double x) const
{
    bool inside = false;
    return interpolate(x, inside);
}

float Array_Float_1D::value_inside(double x) const
{
    bool inside = false;
    const float v = interpolate(x, inside);
    return inside ? v : 0.0f;
}

// ---- raw copies and printing ----------------------------------------------------------

void Array_Float_1D::set_data(uint64_t count, const float* values, bool take_length)
{
    if (count == 0 || values == nullptr) {
        ErrorReporter::instance().report(" (len < 1 || pData == 0)", kLineSetData, kSource);
        return;
    }
    minmax_stale = true;
    if (take_length) {
        if (count != length) {
            // The values may lie in the cells being replaced.
            float* fresh = new float[count];
            std::memcpy(fresh, values, count * sizeof(float));
            releaseCells();
            m_data = fresh;
            length = count;
        } else {
            std::memmove(m_data, values, count * sizeof(float));
        }
        return;
    }
    const uint64_t n = std::min(count, length);
    std::memmove(m_data, values, n * sizeof(float));
    std::fill(m_data + n, m_data + length, 0.0f);
}

void Array_Float_1D::assign(const std::shared_ptr<Array_Float_1D>& other)
{
    if (!other) return;
    set_data(other->length, other->m_data, true);
}

void Array_Float_1D::print(const std::string& label) const
{
    std::cout << "Array_Float_1D::print   " << label << std::endl;
    for (uint64_t i = 0; i < length; ++i) std::cout << "Array_Float_1D::print   " << i <<  << m_data[i] << std::endl;
}

void Array_Float_1D::print_range(const std::string& label)
{
    minmax_stale = true;
    const float lo = min();
    const float hi = max();
    std::cout << "Array_Float_1D::print_range   " << label <<  << lo <<  << hi << std::endl;
}

// ============================================================================
// Array_Double_1D
// ============================================================================

Array_Double_1D::Array_Double_1D(uint64_t n)
{
    allocate(std::max(n, kMinLength));
}

Array_Double_1D::Array_Double_1D(uint64_t n, Unset)
{
    length = std::max(n, kMinLength);
    m_data = new double[length];
    std::fill(m_data + n, m_data + length, double(0));
}

Array_Double_1D::Array_Double_1D(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    const std::shared_ptr<Buffer> keep = buffer;
    const bool good = read1D(*this, keep, kMagic, m_data, length, kMinLength, false, true);
    if (!good) {
        resetBase(*this);
        allocate(10);
    }
    if (ok) *ok = good;
}

std::shared_ptr<Array_Double_1D> Array_Double_1D::withInlineCells(uint64_t n)
{
    auto a = inlineCellsArray<Array_Double_1D>(n, InlineCells{});
    a->m_inlineCells = true;
    return a;
}

Array_Double_1D::~Array_Double_1D()
{
    releaseCells();
    length = 0;
}

void Array_Double_1D::releaseCells()
{
    if (!m_inlineCells) delete[] m_data;
    m_inlineCells = false;
    m_data = nullptr;
}

void Array_Double_1D::allocate(uint64_t n)
{
    releaseCells();
    replaceCells(m_data, length, n);
}

void Array_Double_1D::prepareIndex(int32_t i, const char* what, uint32_t line)
{
    if (i >= 0 && static_cast<uint64_t>(i) >= length) extend(static_cast<uint64_t>(i) + 50);
    if (i < 0 || !m_data) {
        std::cout << "Array_Double_1D " << what << " error " << i <<  << length << std::endl;
        array_report("Bad index", line);
        endProcess();
    }
}

void Array_Double_1D::fill(double v)
{
    std::fill(m_data, m_data + length, v);
}

void Array_Double_1D::resize(uint64_t n)
{
    if (n == 0) return;
    if (n != length) allocate(n);
    else std::fill(m_data, m_data + length, 0.0);
}

std::shared_ptr<Array_Double_1D> Array_Double_1D::clone() const
{
    auto c = std::make_shared<Array_Double_1D>(length, Unset{});
    copy_bytes(c->m_data, m_data, length * sizeof(double));
    return c;
}

void Array_Double_1D::copy_from(const std::shared_ptr<Array_Double_1D>& source)
{
    if (!source || source.get() == this) return;
    resize(source->length);
    if (length == source->length) copy_bytes(m_data, source->m_data, length * sizeof(double));
    minmax_stale = true;
}

void Array_Double_1D::copy_from(const std::shared_ptr<Array_Float_1D>& source)
{
    if (!source) return;
    resize(source->length);
    if (length == source->length) convertCells(m_data, source->m_data, length);
    minmax_stale = true;
}

void Array_Double_1D::update_min_max()
{
    minmax_stale = false;
    double lo = static_cast<double>(1e20f);
    double hi = -static_cast<double>(1e20f);
    for (uint64_t i = 0; i < length; ++i) {
        const double c = m_data[i];
        if (lo > c) lo = c;
        if (c > hi) hi = c;
    }
    min_value = lo;
    max_value = hi;
}

double Array_Double_1D::mean_std()
{
    if (!length) return 0.0;
    const double n = static_cast<double>(length);
    double s = 0.0;
    for (uint64_t i = 0; i < length; ++i) s += m_data[i];
    mean_value = s / n;
    double v = 0.0;
    for (uint64_t i = 0; i < length; ++i) v += (m_data[i] - mean_value) * (m_data[i] - mean_value);
    std_value = std::sqrt(v / n);
    return std_value;
}

void Array_Double_1D::autocorrelation(const std::shared_ptr<Array_Double_1D>& output) const
{
    if (!output || !output->m_data) return;
    // Writing into this array itself must not disturb the lags still to come.
    std::vector<double> copy;
    const double* x = m_data;
    if (output.get() == this) {
        copy.assign(m_data, m_data + length);
        x = copy.data();
    }
    const uint64_t n = length;
    const uint64_t lags = output->length;
    const uint64_t used = std::min(lags, n);
    double* r = output->m_data;
    std::fill(r, r + lags, 0.0);
    // All lags in one sweep over the samples: each lag k still sums
    // x[j] x[j + k] in increasing j, and the lags are independent sums, so
    // the inner loop runs in vector registers.
    for (uint64_t j = 0; j < n; ++j) {
        const double xj = x[j];
        const double* ahead = x + j;
        const uint64_t reach = std::min(used, n - j);
        for (uint64_t k = 0; k < reach; ++k) r[k] += xj * ahead[k];
    }
    output->minmax_stale = true;
}

void Array_Double_1D::convolve(const std::shared_ptr<Array_Double_1D>& a, const std::shared_ptr<Array_Double_1D>& b)
{
    if (!a || !b) return;
    // Copies of an operand that is this array itself, which the resize may
    // replace.
    std::vector<double> aCopy;
    std::vector<double> bCopy;
    const double* av = a->m_data;
    const double* bv = b->m_data;
    const uint64_t na = a->length;
    const uint64_t nb = b->length;
    if (a.get() == this) {
        aCopy.assign(av, av + na);
        av = aCopy.data();
    }
    if (b.get() == this) {
        bCopy.assign(bv, bv + nb);
        bv = bCopy.data();
    }
    resize(nb);
    if (length != nb || na == 0) return;
    std::fill(m_data, m_data + length, 0.0);
    // One pass per filter tap: every output still sums bv[i - j] av[j] in
    // increasing j, and the outputs are independent, so the inner loop runs
    // in vector registers.
    const uint64_t taps = std::min(na, nb);
    for (uint64_t j = 0; j < taps; ++j) {
        const double aj = av[j];
        const double* from = bv - j;
        for (uint64_t i = j; i < nb; ++i) m_data[i] += from[i] * aj;
    }
    minmax_stale = true;
}

void Array_Double_1D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write1D(*this, buffer, kMagic, m_data, length, false, true);
}

void Array_Double_1D::standardize(double sigma)
{
    if (!length) return;
    const double n = static_cast<double>(length);
    double sum = 0.0;
    for (uint64_t i = 0; i < length; ++i) sum += m_data[i];
    const double m = sum / n;
    double t = 0.0;
    for (uint64_t i = 0; i < length; ++i) t += (m_data[i] - m) * (m_data[i] - m);
    const double mf = static_cast<float>(m);
    if (!(t > 0.0)) {
        // No spread to scale: only the mean is removed.
        for (uint64_t i = 0; i < length; ++i) m_data[i] -= mf;
        return;
    }
    const double f = static_cast<float>(std::sqrt(sigma * sigma * n / t));
    for (uint64_t i = 0; i < length; ++i) m_data[i] = (m_data[i] - mf) * f;
}

void Array_Double_1D::smooth3(int passes)
{
    if (length < 2) return;
    std::vector<double> copy;
    for (int p = 0; p < passes; ++p) smoothPass(m_data, length, copy);
}

void Array_Double_1D::subtract(const std::shared_ptr<Array_Double_1D>& other)
{
    if (!other) {
        std::cout << "Array_Double_1D::subtract array.get() == nullptr " << std::endl;
        return;
    }
    if (other->length != length) {
        std::cout << "Array_Double_1D::subtract "
                  << " array->length() " << other->length << " length() " << length << std::endl;
        return;
    }
    for (uint64_t i = 0; i < length; ++i) set(static_cast<int32_t>(i), get(static_cast<int32_t>(i)) - other->m_data[i]);
}

void Array_Double_1D::extend(uint64_t newLength)
{
    if (newLength <= length) return;
    double* fresh = new double[newLength];
    if (length) std::memcpy(fresh, m_data, length * sizeof(double));
    std::fill(fresh + length, fresh + newLength, kExtendValue);
    releaseCells();
    m_data = fresh;
    length = newLength;
}

// ============================================================================
// Array_Bool_2D
// ============================================================================

Array_Bool_2D::Array_Bool_2D(int32_t l1, int32_t l2)
{
    reportShortLengths(l1, l2);
    m_data = allocRows<bool>(l1, l2);
    length1 = l1;
    length2 = l2;
}

Array_Bool_2D::Array_Bool_2D(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    const std::shared_ptr<Buffer> keep = buffer;
    length1 = length2 = -9999;
    if (ok) *ok = true;
    if (!read2D(*this, keep, kMagic, 0, false, m_data, length1, length2)) {
        if (ok) *ok = false;
        resetBase(*this);
        release();
        m_data = allocRows<bool>(11, 11);
        length1 = length2 = 11;
    }
}

Array_Bool_2D::~Array_Bool_2D()
{
    release();
    length1 = length2 = 0;
    m_temp.reset();
}

void Array_Bool_2D::release()
{
    freeRows(m_data);
}

void Array_Bool_2D::fill(bool v)
{
    if (m_data) std::fill(m_data[0], m_data[0] + cellCount<bool>(length1, length2), v);
}

bool Array_Bool_2D::any() const
{
    if (!m_data) return false;
    const bool* first = m_data[0];
    return std::any_of(first, first + cellCount<bool>(length1, length2), [](bool v) { return v; });
}

void Array_Bool_2D::resize(int32_t l1, int32_t l2)
{
    if (l1 == length1 && l2 == length2) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    release();
    m_data = allocRows<bool>(l1, l2);
    length1 = l1;
    length2 = l2;
}

std::shared_ptr<Array_Bool_2D> Array_Bool_2D::clone() const
{
    auto buffer = std::make_shared<Buffer>(10000);
    serialize(buffer);
    buffer->m_position = 0;
    return std::make_shared<Array_Bool_2D>(buffer);
}

void Array_Bool_2D::copy_from(const std::shared_ptr<Array_Bool_2D>& source)
{
    if (!source) return;
    for (int32_t i = 0; i < length1; ++i)
        for (int32_t j = 0; j < length2; ++j) m_data[i][j] = source->get(i, j);
}

bool Array_Bool_2D::relax_distance(int32_t row, int32_t column)
{
    if (!get(row, column) || !m_temp) return false;
    Array_I32_2D& d = *m_temp;
    auto inside = [&d](int32_t i, int32_t j) {
        return i >= 0 && i < d.length1 && j >= 0 && j < d.length2;
    };
    if (!inside(row, column)) return false;
    int32_t a = 100000002;
    const int32_t neighbours[4][2] = {{row - 1, column}, {row + 1, column}, {row, column - 1}, {row, column + 1}};
    for (const auto& n : neighbours)
        if (inside(n[0], n[1])) a = std::min(a, d.m_data[n[0]][n[1]]);
    if (a + 1 >= d.m_data[row][column]) return false;
    d.m_data[row][column] = a + 1;
    ++m_temp_counter;
    return true;
}

void Array_Bool_2D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write2D(*this, buffer, kMagic, m_data, length1, length2);
}

// ============================================================================
// Array_I32_2D
// ============================================================================

Array_I32_2D::Array_I32_2D(int32_t l1, int32_t l2)
{
    reportShortLengths(l1, l2);
    m_data = allocRows<int32_t>(l1, l2);
    length1 = l1;
    length2 = l2;
}

Array_I32_2D::Array_I32_2D(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    const std::shared_ptr<Buffer> keep = buffer;
    length1 = length2 = -9999;
    if (ok) *ok = true;
    if (!read2D(*this, keep, kMagic, 0, false, m_data, length1, length2)) {
        if (ok) *ok = false;
        resetBase(*this);
        release();
        m_data = allocRows<int32_t>(11, 11);
        length1 = length2 = 11;
    }
}

Array_I32_2D::~Array_I32_2D()
{
    release();
    length1 = length2 = 0;
}

void Array_I32_2D::release()
{
    freeRows(m_data);
}

void Array_I32_2D::fill(int32_t v)
{
    if (m_data) std::fill(m_data[0], m_data[0] + cellCount<int32_t>(length1, length2), v);
}

void Array_I32_2D::resize(int32_t l1, int32_t l2)
{
    if (l1 == length1 && l2 == length2) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    release();
    m_data = allocRows<int32_t>(l1, l2);
    length1 = l1;
    length2 = l2;
}

std::shared_ptr<Array_I32_2D> Array_I32_2D::clone() const
{
    auto buffer = std::make_shared<Buffer>(0);
    serialize(buffer);
    buffer->m_position = 0;
    return std::make_shared<Array_I32_2D>(buffer);
}

void Array_I32_2D::add(const std::shared_ptr<Array_I32_2D>& other)
{
    if (!other || other->length1 != length1 || other->length2 != length2) return;
    const uint64_t n = cellCount<int32_t>(length1, length2);
    int32_t* to = m_data[0];
    const int32_t* from = other->m_data[0];
    for (uint64_t k = 0; k < n; ++k) to[k] += from[k];
}

void Array_I32_2D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write2D(*this, buffer, kMagic, m_data, length1, length2);
}

// ============================================================================
// Array_Float_2D
// ============================================================================

Array_Float_2D::Array_Float_2D(int32_t l1, int32_t l2)
{
    reportShortLengths(l1, l2);
    m_data = allocRows<float>(l1, l2);
    length1 = l1;
    length2 = l2;
}

Array_Float_2D::Array_Float_2D(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    const std::shared_ptr<Buffer> keep = buffer;
    length1 = length2 = -9999;
    if (ok) *ok = true;
    if (!read2D(*this, keep, kMagic, kMagicOld, true, m_data, length1, length2)) {
        if (ok) *ok = false;
        resetBase(*this);
        release();
        m_data = allocRows<float>(22, 22);
        length1 = length2 = 22;
    }
}

Array_Float_2D::~Array_Float_2D()
{
    release();
    length1 = length2 = 0;
}

void Array_Float_2D::release()
{
    freeRows(m_data);
}

float Array_Float_2D::getClamped(int32_t i, int32_t j)
{
    clamp_count.fetch_add(1, std::memory_order_relaxed);
    last_read_clamped.store(true, std::memory_order_relaxed);
    i = std::min(std::max(i, 0), length1 - 1);
    j = std::min(std::max(j, 0), length2 - 1);
    return m_data[i][j];
}

void Array_Float_2D::fill(float v)
{
    if (m_data) std::fill(m_data[0], m_data[0] + cellCount<float>(length1, length2), v);
}

void Array_Float_2D::resize(int32_t l1, int32_t l2)
{
    if (l1 == length1 && l2 == length2) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    release();
    m_data = allocRows<float>(l1, l2);
    length1 = l1;
    length2 = l2;
    minmax_stale = true;
}

void Array_Float_2D::clip(float lo, float hi)
{
    if (m_data) clipCells(m_data[0], cellCount<float>(length1, length2), lo, hi);
}

void Array_Float_2D::reciprocal_1000()
{
    if (!m_data) return;
    const uint64_t n = cellCount<float>(length1, length2);
    float* c = m_data[0];
    for (uint64_t k = 0; k < n; ++k) c[k] = 1000.0f / std::max(c[k], 0.0001f);
}

void Array_Float_2D::scale_about_mean(float x)
{
    if (!m_data) return;
    const float m = mean();
    const uint64_t n = cellCount<float>(length1, length2);
    float* c = m_data[0];
    for (uint64_t k = 0; k < n; ++k) c[k] = m + static_cast<float>(c[k] - m) / x;
}

void Array_Float_2D::soft_clip(float x)
{
    if (!m_data) return;
    const float m = mean();
    const uint64_t n = cellCount<float>(length1, length2);
    float* c = m_data[0];
    double s = 0.0;
    for (uint64_t k = 0; k < n; ++k) s += std::fabs(static_cast<double>(m) - c[k]);
    const double d = s / (1e-10 + static_cast<double>(n));
    // Every cell equals the mean: there is nothing to compress (and the
    // division below would turn the grid into NaN).
    if (!(d > 0.0)) return;
    const double half = static_cast<double>(x) / 2.0;
    const double quarter = static_cast<double>(x) * x / 4.0;
    for (uint64_t k = 0; k < n; ++k) {
        const double e = (c[k] - static_cast<double>(m)) / d;
        const double u = std::fabs(e);
        const double v = std::min(u, std::sqrt(quarter + u) - half);
        c[k] = static_cast<float>(m + d * (e < 0 ? -v : v));
    }
}

std::shared_ptr<Array_Float_2D> Array_Float_2D::clone() const
{
    auto c = std::make_shared<Array_Float_2D>(length1, length2);
    if (m_data && c->length1 == length1 && c->length2 == length2)
        copy_bytes(c->m_data[0], m_data[0], cellCount<float>(length1, length2) * sizeof(float));
    return c;
}

void Array_Float_2D::copy_from(const std::shared_ptr<Array_Float_2D>& source)
{
    if (!source) {
        VELMORA_REPORT("nullptr");
        return;
    }
    if (source->length1 != length1 || source->length2 != length2) {
        VELMORA_REPORT("bad lengths");
        return;
    }
    // Every cell lies inside the source, so its reads are never clamped.
    source->last_read_clamped.store(false, std::memory_order_relaxed);
    if (source.get() != this && m_data) {
        copy_bytes(m_data[0], source->m_data[0], cellCount<float>(length1, length2) * sizeof(float));
        minmax_stale = true;
    }
}

void Array_Float_2D::add(const std::shared_ptr<Array_Float_2D>& other, float factor)
{
    if (!other) return;
    for (int32_t i = 0; i < length1; ++i)
        for (int32_t j = 0; j < length2; ++j) m_data[i][j] += factor * other->get(i, j);
    minmax_stale = true;
}

void Array_Float_2D::update_min_max()
{
    minmax_stale = false;
    float lo = 1e30f;
    float hi = -1e30f;
    if (m_data) {
        const uint64_t n = cellCount<float>(length1, length2);
        const float* c = m_data[0];
        for (uint64_t k = 0; k < n; ++k) {
            if (lo > c[k]) lo = c[k];
            if (c[k] > hi) hi = c[k];
        }
    }
    min_value = lo;
    max_value = hi;
}

float Array_Float_2D::mean() const
{
    if (length1 < 1 || !m_data) return 0.0f;
    const uint64_t n = cellCount<float>(length1, length2);
    double s = 0.0;
    const float* c = m_data[0];
    for (uint64_t k = 0; k < n; ++k) s += c[k];
    return static_cast<float>(s / (1e-10 + static_cast<double>(n)));
}

float Array_Float_2D::mean_abs() const
{
    if (!m_data) return 0.0f;
    const uint64_t n = cellCount<float>(length1, length2);
    double s = 0.0;
    const float* c = m_data[0];
    for (uint64_t k = 0; k < n; ++k) s += std::fabs(c[k]);
    return static_cast<float>(s / static_cast<double>(n));
}

void Array_Float_2D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write2D(*this, buffer, kMagic, m_data, length1, length2);
}

// ============================================================================
// Array_Double_2D
// ============================================================================

Array_Double_2D::Array_Double_2D(int32_t l1, int32_t l2)
{
    reportShortLengths(l1, l2);
    m_data = allocRows<double>(l1, l2);
    length1 = l1;
    length2 = l2;
}

Array_Double_2D::Array_Double_2D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    length1 = length2 = -9999;
    if (!read2D(*this, keep, kMagic, kMagicOld, true, m_data, length1, length2)) {
        resetBase(*this);
        release();
        m_data = allocRows<double>(22, 22);
        length1 = length2 = 22;
    }
}

bool Array_Double_2D::record_fits(Buffer& b)
{
    SwapOff swapOff(b);
    if (b.remaining() < 12) return false;
    const uint64_t start = b.m_position;
    const int32_t n1 = b.getInt32At(start + 4);
    const int32_t n2 = b.getInt32At(start + 8);
    if (b.getInt32At(start) != kMagic || n1 < 1 || n2 < 1) return false;
    b.m_position = start + 12;
    uint64_t total = 0;
    bool ok = fitsProduct(b, {static_cast<uint64_t>(n1), static_cast<uint64_t>(n2)}, sizeof(double), total);
    if (ok) {
        b.m_position += total * sizeof(double);
        ok = header_fits(b);
    }
    b.m_position = start;
    return ok;
}

Array_Double_2D::~Array_Double_2D()
{
    release();
    length1 = length2 = 0;
}

void Array_Double_2D::release()
{
    freeRows(m_data);
}

void Array_Double_2D::fill(double v)
{
    if (m_data) std::fill(m_data[0], m_data[0] + cellCount<double>(length1, length2), v);
}

void Array_Double_2D::resize(int32_t l1, int32_t l2)
{
    if (l1 == length1 && l2 == length2) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    release();
    m_data = allocRows<double>(l1, l2);
    length1 = l1;
    length2 = l2;
    minmax_stale = true;
}

void Array_Double_2D::clip(double lo, double hi)
{
    if (m_data) clipCells(m_data[0], cellCount<double>(length1, length2), lo, hi);
}

void Array_Double_2D::clip_to_std(double k)
{
    if (!m_data) return;
    const uint64_t n = cellCount<double>(length1, length2);
    const double* c = m_data[0];
    double s = 0.0;
    for (uint64_t q = 0; q < n; ++q) s += c[q];
    const double m = s / static_cast<double>(n);
    double v = 0.0;
    for (uint64_t q = 0; q < n; ++q) v += (m - c[q]) * (m - c[q]);
    const double sd = std::sqrt(v / static_cast<double>(n));
    clip(m - k * sd, m + k * sd);
}

std::shared_ptr<Array_Float_2D> Array_Double_2D::to_float() const
{
    auto f = std::make_shared<Array_Float_2D>(length1, length2);
    for (int32_t i = 0; i < length1; ++i)
        for (int32_t j = 0; j < length2; ++j) f->set(i, j, static_cast<float>(m_data[i][j]));
    return f;
}

std::shared_ptr<Array_Double_2D> Array_Double_2D::clone() const
{
    auto c = std::make_shared<Array_Double_2D>(length1, length2);
    if (m_data && c->length1 == length1 && c->length2 == length2)
        std::memcpy(c->m_data[0], m_data[0], cellCount<double>(length1, length2) * sizeof(double));
    return c;
}

void Array_Double_2D::copy_from(const std::shared_ptr<Array_Double_2D>& source)
{
    if (!source || source->length1 != length1 || source->length2 != length2) {
        VELMORA_REPORT("bad");
        return;
    }
    if (source.get() != this && m_data) {
        std::memcpy(m_data[0], source->m_data[0], cellCount<double>(length1, length2) * sizeof(double));
        minmax_stale = true;
    }
}

void Array_Double_2D::update_min_max()
{
    minmax_stale = false;
    if (!m_data) return;
    const uint64_t n = cellCount<double>(length1, length2);
    const double* c = m_data[0];
    double lo = c[0];
    double hi = c[0];
    for (uint64_t k = 0; k < n; ++k) {
        if (lo > c[k]) lo = c[k];
        if (c[k] > hi) hi = c[k];
    }
    min_value = lo;
    max_value = hi;
}

void Array_Double_2D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    write2D(*this, buffer, kMagic, m_data, length1, length2);
}

// ============================================================================
// Array_Float_3D
// ============================================================================

Array_Float_3D::Array_Float_3D(int32_t l1, int32_t l2, int32_t l3)
{
    reportShortLengths(l1, l2, l3);
    m_data = allocBlocks<float>(l1, l2, l3);
    length1 = l1;
    length2 = l2;
    length3 = l3;
}

Array_Float_3D::Array_Float_3D(const std::shared_ptr<Buffer>& buffer)
{
    const std::shared_ptr<Buffer> keep = buffer;
    length1 = length2 = length3 = kNoCells;
    auto fail = [this] {
        resetBase(*this);
        release();
        length1 = length2 = length3 = kNoCells;
    };
    if (!keep) {
        VELMORA_REPORT("null");
        fail();
        return;
    }
    Buffer& b = *keep;
    SwapOff swapOff(b);
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        fail();
        return;
    }
    int32_t n1 = b.getInt32();
    int32_t n2 = b.getInt32();
    int32_t n3 = b.getInt32();
    if (n1 == kNoCells && n2 == kNoCells && n3 == kNoCells) {
        // The record of a volume without cells (the failure shape) holds
        // the header only and reads back as the same shape.
        if (!deserialize_base(keep)) fail();
        return;
    }
    reportShortLengths(n1, n2, n3);
    uint64_t total = 0;
    if (!fitsProduct(b, {static_cast<uint64_t>(n1), static_cast<uint64_t>(n2), static_cast<uint64_t>(n3)},
                     sizeof(float), total)) {
        VELMORA_REPORT("Bad record length");
        fail();
        return;
    }
    m_data = allocBlocks<float>(n1, n2, n3, false);
    length1 = n1;
    length2 = n2;
    length3 = n3;
    getCells(b, m_data[0][0], total);
    if (!deserialize_base(keep)) fail();
}

Array_Float_3D::~Array_Float_3D()
{
    release();
    length1 = length2 = length3 = 0;
}

void Array_Float_3D::release()
{
    freeBlocks(m_data);
}

void Array_Float_3D::fill(float v)
{
    if (m_data) std::fill(m_data[0][0], m_data[0][0] + cellCount<float>(length1, length2, length3), v);
    minmax_stale = true;
}

void Array_Float_3D::resize(int32_t l1, int32_t l2, int32_t l3)
{
    if (l1 == length1 && l2 == length2 && l3 == length3) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    l3 = std::max(l3, 1);
    release();
    m_data = allocBlocks<float>(l1, l2, l3);
    length1 = l1;
    length2 = l2;
    length3 = l3;
    minmax_stale = true;
}

std::shared_ptr<Array_Float_3D> Array_Float_3D::clone() const
{
    const bool cells = m_data && length1 > 0 && length2 > 0 && length3 > 0;
    auto c = cells ? std::make_shared<Array_Float_3D>(length1, length2, length3)
                   : std::make_shared<Array_Float_3D>(1, 1, 1);
    static_cast<Array_Base&>(*c) = *this;
    c->m_recordOk = true;  // made here, not read from a record
    if (cells) {
        std::memcpy(c->m_data[0][0], m_data[0][0], cellCount<float>(length1, length2, length3) * sizeof(float));
    } else {
        c->release();
        c->length1 = c->length2 = c->length3 = kNoCells;
    }
    return c;
}

void Array_Float_3D::copy_from(const std::shared_ptr<Array_Float_3D>& source)
{
    if (!source || source->length1 != length1 || source->length2 != length2 || source->length3 != length3) return;
    if (m_data && source.get() != this)
        std::memcpy(m_data[0][0], source->m_data[0][0], cellCount<float>(length1, length2, length3) * sizeof(float));
    minmax_stale = true;
}

void Array_Float_3D::add(const std::shared_ptr<Array_Float_3D>& other, float factor)
{
    if (!other || other->length1 != length1 || other->length2 != length2 || other->length3 != length3) return;
    if (!m_data) return;
    const uint64_t n = cellCount<float>(length1, length2, length3);
    float* to = m_data[0][0];
    const float* from = other->m_data[0][0];
    for (uint64_t k = 0; k < n; ++k) to[k] += factor * from[k];
    minmax_stale = true;
}

void Array_Float_3D::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    SwapOff swapOff(b);
    b.putInt32(kMagic);
    b.putInt32(length1);
    b.putInt32(length2);
    b.putInt32(length3);
    if (m_data) putCells(b, m_data[0][0], cellCount<float>(length1, length2, length3));
    serialize_base(buffer);
}

// ============================================================================
// Grid and volume algorithms
// ============================================================================

namespace {

// Fixed line numbers under which log readers know the reports of the weighted
// smoothings.
constexpr uint32_t kLineWeightedBadWeight = 3161;
constexpr uint32_t kLineWeightedWeightLength1 = 3162;
constexpr uint32_t kLineWeightedWeightLength2 = 3163;
constexpr uint32_t kLineMaskedBadWeight = 3241;
constexpr uint32_t kLineMaskedWeightLength1 = 3242;
constexpr uint32_t kLineMaskedWeightLength2 = 3243;
constexpr uint32_t kLineMaskedBadCover = 3245;
constexpr uint32_t kLineMaskedCoverLength1 = 3246;
constexpr uint32_t kLineMaskedCoverLength2 = 3247;

// Weighted sums along one axis of a block laid out [outer][len][inner]:
//   out[o][i][*] = sum over k in [i - h, i + h] cut to [0, len) of w[|i - k|] in[o][k][*].
// The windows of every smoothing below are products of 1-D weights, so a
// 2-D (3-D) window sum is two (three) of these passes instead of one loop
// over the whole window per cell. `w` holds at least min(h, len - 1) + 1
// entries.
void weightedPass(const double* in, double* out, size_t outer, int32_t len, size_t inner, const double* w,
                  int64_t h)
{
    if (len < 1) return;
    const int32_t reach = static_cast<int32_t>(std::min<int64_t>(h, len - 1));
    for (size_t o = 0; o < outer; ++o) {
        const double* src = in + o * static_cast<size_t>(len) * inner;
        double* dst = out + o * static_cast<size_t>(len) * inner;
        if (inner == 1) {
            std::fill(dst, dst + len, 0.0);
            for (int32_t d = -reach; d <= reach; ++d) {
                const int32_t lo = std::max(0, -d);
                const int32_t hi = std::min(len, len - d);
                const double wd = w[d < 0 ? -d : d];
                for (int32_t i = lo; i < hi; ++i) dst[i] += wd * src[i + d];
            }
            continue;
        }
        for (int32_t i = 0; i < len; ++i) {
            double* row = dst + static_cast<size_t>(i) * inner;
            std::fill(row, row + inner, 0.0);
            const int32_t k0 = std::max(0, i - reach);
            const int32_t k1 = std::min(len - 1, i + reach);
            for (int32_t k = k0; k <= k1; ++k) {
                const double wk = w[i > k ? i - k : k - i];
                const double* from = src + static_cast<size_t>(k) * inner;
                for (size_t q = 0; q < inner; ++q) row[q] += wk * from[q];
            }
        }
    }
}

// Sum of the weights of each cut window along an axis of `len` cells.
std::vector<double> windowWeightSums(int32_t len, const std::vector<double>& w, int64_t h)
{
    std::vector<double> ones(static_cast<size_t>(std::max(len, 0)), 1.0);
    std::vector<double> sums(ones.size(), 0.0);
    weightedPass(ones.data(), sums.data(), 1, len, 1, w.data(), h);
    return sums;
}

// The smoothing weights for distances 0 .. min(h, longest - 1).
template <typename F>
std::vector<double> distanceWeights(int64_t h, int32_t longest, F weight)
{
    const int64_t last = std::max<int64_t>(0, std::min<int64_t>(h, static_cast<int64_t>(longest) - 1));
    std::vector<double> w(static_cast<size_t>(last) + 1);
    for (int64_t d = 0; d <= last; ++d) w[static_cast<size_t>(d)] = weight(d);
    return w;
}

// Both 1-D passes over a grid of l1 x l2 values (in place: `a` is the input
// and receives the result; `scratch` has the same size).
void gridPasses(std::vector<double>& a, std::vector<double>& scratch, int32_t l1, int32_t l2,
                const std::vector<double>& w, int64_t h)
{
    weightedPass(a.data(), scratch.data(), static_cast<size_t>(l1), l2, 1, w.data(), h);
    weightedPass(scratch.data(), a.data(), 1, l1, static_cast<size_t>(l2), w.data(), h);
}

// The weighted pass for the weights w(d) = r^d, |d| <= h, with the same
// window cut at the ends, in a constant number of operations per value: the
// one-sided sums C(i) = sum_{d=0..h} r^d x(i - d) and A(i) = sum_{d=0..h}
// r^d x(i + d) follow from their neighbours (C(i) = r C(i - 1) + x(i) -
// r^(h+1) x(i - h - 1)), and the window sum is C(i) + A(i) - x(i). `count`
// independent lines of `len` values, value i of line q at q * lineStride +
// i * step, run L at a time so that their recurrences overlap.
template <size_t L>
void exponentialLines(const double* src, double* dst, int32_t len, size_t lineStride, size_t step, double r,
                      double tail, int64_t reach)
{
    double run[L] = {};
    for (int32_t i = 0; i < len; ++i) {
        const size_t at = static_cast<size_t>(i) * step;
        if (i >= reach) {
            const size_t gone = static_cast<size_t>(i - reach) * step;
            for (size_t b = 0; b < L; ++b) {
                run[b] = r * run[b] + src[b * lineStride + at] - tail * src[b * lineStride + gone];
                dst[b * lineStride + at] = run[b];
            }
        } else {
            for (size_t b = 0; b < L; ++b) {
                run[b] = r * run[b] + src[b * lineStride + at];
                dst[b * lineStride + at] = run[b];
            }
        }
    }
    for (size_t b = 0; b < L; ++b) run[b] = 0.0;
    for (int32_t i = len - 1; i >= 0; --i) {
        const size_t at = static_cast<size_t>(i) * step;
        if (static_cast<int64_t>(len) - 1 - i >= reach) {
            const size_t gone = static_cast<size_t>(i + reach) * step;
            for (size_t b = 0; b < L; ++b) {
                const double x = src[b * lineStride + at];
                run[b] = r * run[b] + x - tail * src[b * lineStride + gone];
                dst[b * lineStride + at] += run[b] - x;
            }
        } else {
            for (size_t b = 0; b < L; ++b) {
                const double x = src[b * lineStride + at];
                run[b] = r * run[b] + x;
                dst[b * lineStride + at] += run[b] - x;
            }
        }
    }
}

void exponentialPass(const double* in, double* out, size_t count, int32_t len, size_t lineStride, size_t step,
                     double r, int64_t h)
{
    if (len < 1) return;
    const double tail = std::pow(r, static_cast<double>(h + 1));
    const int64_t reach = h + 1;
    size_t q = 0;
    if (lineStride == 1) {  // neighbouring lines side by side in memory
        for (; q + 16 <= count; q += 16)
            exponentialLines<16>(in + q, out + q, len, lineStride, step, r, tail, reach);
    }
    for (; q + 4 <= count; q += 4)
        exponentialLines<4>(in + q * lineStride, out + q * lineStride, len, lineStride, step, r, tail, reach);
    for (; q < count; ++q)
        exponentialLines<1>(in + q * lineStride, out + q * lineStride, len, lineStride, step, r, tail, reach);
}

// Half-widths from which the recurrence beats the direct window sums.
constexpr int64_t kExponentialFrom = 8;

// gridPasses for the exponential weights w(d) = r^d (w being their table,
// used directly for short windows).
void exponentialGridPasses(std::vector<double>& a, std::vector<double>& scratch, int32_t l1, int32_t l2,
                           const std::vector<double>& w, double r, int64_t h)
{
    if (h < kExponentialFrom) {
        gridPasses(a, scratch, l1, l2, w, h);
        return;
    }
    exponentialPass(a.data(), scratch.data(), static_cast<size_t>(l1), l2, static_cast<size_t>(l2), 1, r, h);
    exponentialPass(scratch.data(), a.data(), static_cast<size_t>(l2), l1, 1, static_cast<size_t>(l2), r, h);
}

// The double work grids of the exponential smoothing, kept per thread so that
// repeated smoothings of a grid size neither allocate nor touch new pages;
// grids above kKeptCells cells give their memory back after the call.
class SmoothingWork {
public:
    explicit SmoothingWork(size_t cells) : m_cells(cells)
    {
        Grids& g = grids();
        g.num.resize(cells);
        g.den.resize(cells);
        g.scratch.resize(cells);
    }
    ~SmoothingWork()
    {
        if (m_cells > kKeptCells) {
            Grids& g = grids();
            std::vector<double>().swap(g.num);
            std::vector<double>().swap(g.den);
            std::vector<double>().swap(g.scratch);
        }
    }
    SmoothingWork(const SmoothingWork&) = delete;
    SmoothingWork& operator=(const SmoothingWork&) = delete;
    std::vector<double>& num() { return grids().num; }
    std::vector<double>& den() { return grids().den; }
    std::vector<double>& scratch() { return grids().scratch; }

private:
    struct Grids {
        std::vector<double> num, den, scratch;
    };
    static Grids& grids()
    {
        thread_local Grids g;
        return g;
    }
    static constexpr size_t kKeptCells = size_t(1) << 21;
    size_t m_cells;
};

// Separable exponential smoothing of a grid, optionally over the set cells
// of a mask only. The mask, when given, has the grid's lengths.
template <typename T>
void smoothExponential(T** data, int32_t l1, int32_t l2, int n, int limit, const Array_Bool_2D* mask)
{
    if (!data || l1 < 1 || l2 < 1) return;
    if (n < 2) n = 1;
    if (n > limit) n = limit;
    const int64_t h = 2 * static_cast<int64_t>(n);
    const int32_t longest = std::max(l1, l2);
    // The float weight table of the housekeeping operations, in double.
    const auto table = exponential_weights(static_cast<uint64_t>(n), static_cast<uint64_t>(longest) + 100);
    const auto w = distanceWeights(h, longest, [&](int64_t d) { return static_cast<double>(table->m_data[d]); });
    // The ratio of the table's neighbours (the table in float precision).
    const double r = std::exp(-0.69 / static_cast<double>(n));

    const size_t cells = static_cast<size_t>(l1) * static_cast<size_t>(l2);
    const T* c = data[0];
    SmoothingWork work(cells);
    std::vector<double>& num = work.num();
    std::vector<double>& scratch = work.scratch();
    if (!mask) {
        for (size_t q = 0; q < cells; ++q) num[q] = static_cast<double>(c[q]);
        exponentialGridPasses(num, scratch, l1, l2, w, r, h);
        // The weight sums of the same form as the window sums, so that a
        // constant grid stays constant.
        const auto sums = [&](int32_t len) {
            if (h < kExponentialFrom) return windowWeightSums(len, w, h);
            std::vector<double> ones(static_cast<size_t>(len), 1.0), out(ones.size());
            exponentialPass(ones.data(), out.data(), 1, len, 0, 1, r, h);
            return out;
        };
        const auto s1 = sums(l1);
        const auto s2 = sums(l2);
        T* out = data[0];
        for (int32_t i = 0; i < l1; ++i)
            for (int32_t j = 0; j < l2; ++j) {
                const size_t q = static_cast<size_t>(i) * l2 + j;
                out[q] = static_cast<T>(num[q] / (1e-20 + s1[i] * s2[j]));
            }
        return;
    }
    const bool* m = mask->m_data[0];
    std::vector<double>& den = work.den();
    for (size_t q = 0; q < cells; ++q) {
        num[q] = m[q] ? static_cast<double>(c[q]) : 0.0;
        den[q] = m[q] ? 1.0 : 0.0;
    }
    exponentialGridPasses(num, scratch, l1, l2, w, r, h);
    exponentialGridPasses(den, scratch, l1, l2, w, r, h);
    T* out = data[0];
    for (size_t q = 0; q < cells; ++q)
        if (m[q]) out[q] = static_cast<T>(num[q] / (1e-20 + den[q]));
}

// The fold-weighted smoothing, optionally over the covered cells only. The
// cell weight (n / (|dj| + n)) (n / (|di| + n)) lw + floor splits into a
// separable part and a plain window count.
void smoothWeighted(Array_Float_2D& grid, const Array_Float_2D& weights, const Array_Bool_2D* cover, int n,
                    float floor)
{
    const int32_t l1 = grid.length1;
    const int32_t l2 = grid.length2;
    if (!grid.m_data || !weights.m_data || l1 < 1 || l2 < 1) return;
    if (n < 2) n = 1;
    if (n > 200) n = 200;
    const int64_t h = n;
    const float nf = static_cast<float>(n);
    const auto w = distanceWeights(h, std::max(l1, l2), [nf](int64_t d) {
        return static_cast<double>(nf / (static_cast<float>(d) + nf));
    });
    const auto ones = distanceWeights(h, std::max(l1, l2), [](int64_t) { return 1.0; });

    const size_t cells = static_cast<size_t>(l1) * static_cast<size_t>(l2);
    const float* c = grid.m_data[0];
    const float* wt = weights.m_data[0];
    const bool* m = cover ? cover->m_data[0] : nullptr;
    std::vector<double> num(cells), den(cells), plain(cells), count(cells), scratch(cells);
    for (size_t q = 0; q < cells; ++q) {
        const bool in = !m || m[q];
        const double lw = in ? static_cast<double>(std::log(std::max(wt[q], 2.0f))) : 0.0;
        num[q] = lw * c[q];
        den[q] = lw;
        plain[q] = in ? static_cast<double>(c[q]) : 0.0;
        count[q] = in ? 1.0 : 0.0;
    }
    gridPasses(num, scratch, l1, l2, w, h);
    gridPasses(den, scratch, l1, l2, w, h);
    gridPasses(plain, scratch, l1, l2, ones, h);
    gridPasses(count, scratch, l1, l2, ones, h);
    float* out = grid.m_data[0];
    const double f = floor;
    for (size_t q = 0; q < cells; ++q) {
        if (m && !m[q]) continue;
        out[q] = static_cast<float>((num[q] + f * plain[q]) / (1e-20 + den[q] + f * count[q]));
    }
}

template <typename G>
std::shared_ptr<G> copyToOffset(const G& grid, int32_t dr, int32_t n1, int32_t dc, int32_t n2)
{
    auto out = std::make_shared<G>(n1, n2);
    if (!grid.m_data) return out;
    for (int32_t i = 0; i < grid.length1; ++i) {
        const int64_t r = static_cast<int64_t>(i) + dr;
        if (r < 0 || r >= out->length1) continue;
        for (int32_t j = 0; j < grid.length2; ++j) {
            const int64_t s = static_cast<int64_t>(j) + dc;
            if (s >= 0 && s < out->length2) out->m_data[r][s] = grid.m_data[i][j];
        }
    }
    return out;
}

template <typename T>
void sqrtSignedCells(T* c, uint64_t n)
{
    for (uint64_t q = 0; q < n; ++q) {
        if (c[q] > 0) c[q] = std::sqrt(c[q]);
        else if (c[q] < 0) c[q] = -std::sqrt(-c[q]);
    }
}

template <typename T>
void scaleCells(T* c, uint64_t n, T factor)
{
    for (uint64_t q = 0; q < n; ++q) c[q] *= factor;
}

// An index position that int32 conversion can take (NaN gives 0).
double indexSafe(double x)
{
    if (!(x == x)) return 0.0;
    return std::min(std::max(x, -1e9), 1e9);
}

}  // namespace

// ---- Array_Bool_2D ------------------------------------------------------------

std::shared_ptr<Array_I32_2D> Array_Bool_2D::distance_from_edge()
{
    m_temp = std::make_shared<Array_I32_2D>(length1, length2);
    m_temp_counter = 0;
    if (m_data && m_temp->length1 == length1 && m_temp->length2 == length2) {
        for (int32_t i = 0; i < length1; ++i)
            for (int32_t j = 0; j < length2; ++j)
                if (m_data[i][j]) {
                    m_temp->m_data[i][j] = 100000000;
                    ++m_temp_counter;
                }
    }
    std::cout << "Array_Bool_2D::distance_from_edge() "
              << "  m_temp_counter  " << m_temp_counter << std::endl;
    for (int pass = 0;; ++pass) {
        m_temp_counter = 0;
        auto sweepRow = [this](int32_t i) {
            for (int32_t j = 0; j < length2; ++j) relax_distance(i, j);
            for (int32_t j = length2 - 1; j >= 0; --j) relax_distance(i, j);
        };
        for (int32_t i = 0; i < length1; ++i) sweepRow(i);
        for (int32_t i = length1 - 1; i >= 0; --i) sweepRow(i);
        std::cout << "Array_Bool_2D::distance_from_edge() "
                  << "  num_loops  " << pass << "  m_temp_counter  " << m_temp_counter << std::endl;
        if (m_temp_counter == 0) break;
        // The sweeps settle every distance in the first pass; a 21st pass
        // means the grid changed under the operation.
        if (pass >= 20) {
            VELMORA_REPORT("distance_from_edge does not settle");
            endProcess();
        }
    }
    auto result = m_temp->clone();
    m_temp.reset();
    return result;
}

std::shared_ptr<Array_Bool_2D> Array_Bool_2D::copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const
{
    return copyToOffset(*this, dr, n1, dc, n2);
}

// ---- Array_I32_2D ---------------------------------------------------------------

std::shared_ptr<Array_I32_2D> Array_I32_2D::copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const
{
    return copyToOffset(*this, dr, n1, dc, n2);
}

// ---- Array_Float_2D ---------------------------------------------------------------

void Array_Float_2D::smooth(int n)
{
    smoothExponential(m_data, length1, length2, n, 300, nullptr);
}

void Array_Float_2D::smooth_masked(int n, const std::shared_ptr<Array_Bool_2D>& mask)
{
    if (!mask) return;
    if (mask->length1 != length1 || mask->length2 != length2 || !mask->m_data) {
        VELMORA_REPORT("smooth_masked: mask lengths differ from the grid");
        return;
    }
    smoothExponential(m_data, length1, length2, n, 200, mask.get());
}

void Array_Float_2D::smooth_weighted(const std::shared_ptr<Array_Float_2D>& weights, int n, float floor)
{
    ErrorReporter& reporter = ErrorReporter::instance();
    if (!weights) {
        reporter.report("bad weight", kLineWeightedBadWeight, kSource);
        return;
    }
    const bool ok1 = weights->length1 == length1;
    const bool ok2 = weights->length2 == length2;
    reporter.check(ok1, "invalid weight", kLineWeightedWeightLength1, kSource);
    reporter.check(ok2, "invalid weight", kLineWeightedWeightLength2, kSource);
    if (!ok1 || !ok2) return;
    weights->minmax_stale = true;
    weights->update_min_max();
    if (weights->max_value < 0.01f) return;
    smoothWeighted(*this, *weights, nullptr, n, floor);
}

void Array_Float_2D::smooth_weighted_masked(const std::shared_ptr<Array_Float_2D>& weights,
                                            const std::shared_ptr<Array_Bool_2D>& cover, int n, float floor)
{
    ErrorReporter& reporter = ErrorReporter::instance();
    if (!weights) {
        reporter.report("bad weight", kLineMaskedBadWeight, kSource);
        return;
    }
    bool ok1 = weights->length1 == length1;
    bool ok2 = weights->length2 == length2;
    reporter.check(ok1, "invalid weight", kLineMaskedWeightLength1, kSource);
    reporter.check(ok2, "invalid weight", kLineMaskedWeightLength2, kSource);
    if (!ok1 || !ok2) return;
    if (!cover) {
        reporter.report("bad cover", kLineMaskedBadCover, kSource);
        return;
    }
    ok1 = cover->length1 == length1;
    ok2 = cover->length2 == length2;
    reporter.check(ok1, "invalid cover", kLineMaskedCoverLength1, kSource);
    reporter.check(ok2, "invalid cover", kLineMaskedCoverLength2, kSource);
    if (!ok1 || !ok2 || !cover->m_data) return;
    weights->minmax_stale = true;
    weights->update_min_max();
    if (weights->max_value < 0.01f) return;
    smoothWeighted(*this, *weights, cover.get(), n, floor);
}

void Array_Float_2D::smooth_rows(int n)
{
    if (!m_data || length1 < 1 || length2 < 1) return;
    if (n < 2) n = 1;
    if (n > 300) n = 300;
    const int64_t h = static_cast<int64_t>(n) + 1;
    const auto w = distanceWeights(h, length2, [](int64_t d) { return 3.0 / (static_cast<double>(d) + 3.0); });
    const auto sums = windowWeightSums(length2, w, h);
    std::vector<double> row(static_cast<size_t>(length2));
    std::vector<double> out(row.size());
    for (int32_t i = 0; i < length1; ++i) {
        float* cells = m_data[i];
        for (int32_t j = 0; j < length2; ++j) row[j] = cells[j];
        weightedPass(row.data(), out.data(), 1, length2, 1, w.data(), h);
        for (int32_t j = 0; j < length2; ++j) cells[j] = static_cast<float>(out[j] / (1e-20 + sums[j]));
    }
}

float Array_Float_2D::window_mean(int32_t row, int32_t column, int32_t halfWidth) const
{
    if (!m_data) return 0.0f;
    const int64_t c = halfWidth;
    const int64_t k0 = std::max<int64_t>(0, row - c);
    const int64_t k1 = std::min<int64_t>(length1 - 1, row + c);
    const int64_t l0 = std::max<int64_t>(0, column - c);
    const int64_t l1 = std::min<int64_t>(length2 - 1, column + c);
    double sum = 0.0;
    double weights = 1e-20;
    for (int64_t k = k0; k <= k1; ++k)
        for (int64_t l = l0; l <= l1; ++l) {
            const int64_t d = (row > k ? row - k : k - row) + (column > l ? column - l : l - column);
            const float w = 1.0f / (static_cast<float>(d) + 1.0f);
            sum += static_cast<double>(w) * m_data[k][l];
            weights += w;
        }
    return static_cast<float>(sum / weights);
}

float Array_Float_2D::interpolate(double row, double column)
{
    if (!m_data) return 0.0f;
    axis1.set(row, length1);
    axis2.set(column, length2);
    const float p00 = axis1.w0 * axis2.w0;
    const float p10 = axis1.w1 * axis2.w0;
    const float p01 = axis1.w0 * axis2.w1;
    const float p11 = axis1.w1 * axis2.w1;
    const float v = p00 * m_data[axis1.i0][axis2.i0] + p10 * m_data[axis1.i1][axis2.i0] +
                    p01 * m_data[axis1.i0][axis2.i1] + p11 * m_data[axis1.i1][axis2.i1];
    const float diff = p00 + p10 + p01 + p11 - 1.0f;
    if (std::fabs(diff) > 0.01f)
        std::cout << "Array_Float_2D::interpolate error "
                  << " diff " << diff << std::endl;
    return v;
}

float Array_Float_2D::interpolate_masked(const std::shared_ptr<Array_Bool_2D>& mask, double row, double column)
{
    if (!mask || !m_data || !std::isfinite(row) || !std::isfinite(column)) return interpolate(row, column);
    auto base = [](double x) {
        const double y = indexSafe(x);
        int64_t b = static_cast<int64_t>(y);
        if (y < 0) --b;
        return b;
    };
    const int64_t br = base(row);
    const int64_t bc = base(column);
    const int64_t k0 = std::max<int64_t>(0, br - 2);
    const int64_t k1 = std::min<int64_t>(length1 - 1, br + 3);
    const int64_t l0 = std::max<int64_t>(0, bc - 2);
    const int64_t l1 = std::min<int64_t>(length2 - 1, bc + 3);
    if (k0 > k1 || l0 > l1) return interpolate(row, column);
    double sum = 0.0;
    double weights = 0.0;
    bool any = false;
    for (int64_t k = k0; k <= k1; ++k)
        for (int64_t l = l0; l <= l1; ++l) {
            if (!mask->get(static_cast<int32_t>(k), static_cast<int32_t>(l))) continue;
            const double a = 0.2 / (std::fabs(static_cast<double>(k) - row) + 0.2);
            const double b = 0.2 / (std::fabs(static_cast<double>(l) - column) + 0.2);
            const double w = a * a * b * b;
            sum += w * m_data[k][l];
            weights += w;
            any = true;
        }
    if (!any) return interpolate(row, column);
    return static_cast<float>(sum / (1e-20 + weights));
}

std::shared_ptr<Array_Float_2D> Array_Float_2D::copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const
{
    return copyToOffset(*this, dr, n1, dc, n2);
}

void Array_Float_2D::sqrt_signed()
{
    if (m_data) sqrtSignedCells(m_data[0], cellCount<float>(length1, length2));
}

void Array_Float_2D::scale(float factor)
{
    if (m_data) scaleCells(m_data[0], cellCount<float>(length1, length2), factor);
}

float Array_Float_2D::average_abs() const
{
    if (length1 < 1 || !m_data) return 0.0f;
    const uint64_t n = cellCount<float>(length1, length2);
    double s = 0.0;
    const float* c = m_data[0];
    for (uint64_t k = 0; k < n; ++k) s += std::fabs(c[k]);
    return static_cast<float>(s / (1e-10 + static_cast<double>(n)));
}

float Array_Float_2D::update_min_max_masked(const std::shared_ptr<Array_Bool_2D>& mask)
{
    if (!mask || mask->length1 != length1 || mask->length2 != length2 || !mask->m_data || !m_data) {
        update_min_max();
        return min_value;
    }
    float lo = 1e30f;
    float hi = -1e30f;
    const uint64_t n = cellCount<float>(length1, length2);
    const float* c = m_data[0];
    const bool* m = mask->m_data[0];
    for (uint64_t k = 0; k < n; ++k) {
        if (!m[k]) continue;
        if (lo > c[k]) lo = c[k];
        if (c[k] > hi) hi = c[k];
    }
    min_value = lo;
    max_value = hi;
    return lo;
}

void Array_Float_2D::find_row_peak(int32_t row, int32_t centre, int32_t halfWidth)
{
    peak_found = false;
    peak_index = centre;
    peak_value = 0.0f;
    if (row < 0 || row >= length1 || !m_data) return;
    const float* v = m_data[row];
    const int64_t l0 = std::max<int64_t>(1, static_cast<int64_t>(centre) - halfWidth);
    const int64_t l1 = std::min<int64_t>(static_cast<int64_t>(length2) - 2, static_cast<int64_t>(centre) + halfWidth);
    for (int64_t l = l0; l <= l1; ++l) {
        const float x = v[l];
        const float a = v[l - 1];
        const float b = v[l + 1];
        if (!(x > 0.0f) || !((x > a && x >= b) || (x >= a && x > b))) continue;
        peak_found = true;
        if (x > peak_value) {
            peak_index = static_cast<int32_t>(l);
            peak_value = x;
        }
    }
}

// ---- Array_Double_2D ---------------------------------------------------------------

void Array_Double_2D::smooth(int n)
{
    smoothExponential(m_data, length1, length2, n, 300, nullptr);
}

void Array_Double_2D::smooth3_rows(int passes)
{
    if (!m_data || length2 < 2) return;
    std::vector<double> copy;
    for (int p = 0; p < passes; ++p)
        for (int32_t i = 0; i < length1; ++i) smoothPass(m_data[i], static_cast<uint64_t>(length2), copy);
}

void Array_Double_2D::sqrt_signed()
{
    if (m_data) sqrtSignedCells(m_data[0], cellCount<double>(length1, length2));
}

void Array_Double_2D::fillLinear(double top, double bottom)
{
    if (!m_data) return;
    const double step = length2 > 1 ? (bottom - top) / static_cast<double>(length2 - 1) : 0.0;
    for (int32_t i = 0; i < length1; ++i)
        for (int32_t j = 0; j < length2; ++j) m_data[i][j] = top + static_cast<double>(j) * step;
    minmax_stale = true;
}

void Array_Double_2D::reciprocal_times(double factor)
{
    if (!m_data) return;
    const uint64_t n = cellCount<double>(length1, length2);
    double* c = m_data[0];
    for (uint64_t q = 0; q < n; ++q)
        if (c[q] != 0.0) c[q] = factor / c[q];
}

void Array_Double_2D::scale(double factor)
{
    if (m_data) scaleCells(m_data[0], cellCount<double>(length1, length2), factor);
}

// ---- Array_Float_3D -----------------------------------------------------------------

void Array_Float_3D::smooth_slices(int n)
{
    if (!m_data || length1 < 1 || length2 < 1 || length3 < 1) return;
    auto slice = std::make_shared<Array_Float_2D>(length1, length2);
    for (int32_t k = 0; k < length3; ++k) {
        for (int32_t i = 0; i < length1; ++i)
            for (int32_t j = 0; j < length2; ++j) slice->m_data[i][j] = m_data[i][j][k];
        slice->smooth(n);
        for (int32_t i = 0; i < length1; ++i)
            for (int32_t j = 0; j < length2; ++j) m_data[i][j][k] = slice->m_data[i][j];
    }
}

void Array_Float_3D::smooth(int n)
{
    if (!m_data || length1 < 1 || length2 < 1 || length3 < 1) return;
    // n / (n + 0) is not defined for n = 0 and negative n weigh nothing
    // sensibly: the smallest window is used instead.
    if (n < 1) n = 1;
    const int64_t h = n;
    const int32_t longest = std::max(length1, std::max(length2, length3));
    const float nf = static_cast<float>(n);
    const auto w = distanceWeights(h, longest, [nf](int64_t d) {
        return static_cast<double>(nf / (nf + static_cast<float>(d)));
    });
    const size_t n1 = static_cast<size_t>(length1);
    const size_t n2 = static_cast<size_t>(length2);
    const size_t n3 = static_cast<size_t>(length3);
    const size_t cells = n1 * n2 * n3;
    float* c = m_data[0][0];
    std::vector<double> a(c, c + cells);
    std::vector<double> b(cells);
    weightedPass(a.data(), b.data(), n1 * n2, length3, 1, w.data(), h);
    weightedPass(b.data(), a.data(), n1, length2, n3, w.data(), h);
    weightedPass(a.data(), b.data(), 1, length1, n2 * n3, w.data(), h);
    const auto s1 = windowWeightSums(length1, w, h);
    const auto s2 = windowWeightSums(length2, w, h);
    const auto s3 = windowWeightSums(length3, w, h);
    size_t q = 0;
    for (size_t i = 0; i < n1; ++i)
        for (size_t j = 0; j < n2; ++j) {
            const double s12 = s1[i] * s2[j];
            for (size_t k = 0; k < n3; ++k, ++q) c[q] = static_cast<float>(b[q] / (1e-10 + s12 * s3[k]));
        }
}

float Array_Float_3D::update_min_max()
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    if (m_data) {
        const uint64_t n = cellCount<float>(length1, length2, length3);
        const float* c = m_data[0][0];
        for (uint64_t q = 0; q < n; ++q) {
            if (lo > c[q]) lo = c[q];
            if (c[q] > hi) hi = c[q];
        }
    }
    min_value = lo;
    max_value = hi;
    minmax_stale = false;
    return hi;
}

float Array_Float_3D::minimum()
{
    update_min_max();
    return min_value;
}

void Array_Float_3D::max_with(const std::shared_ptr<Array_Float_3D>& other)
{
    if (!other || other->length1 != length1 || other->length2 != length2 || other->length3 != length3) return;
    if (!m_data || !other->m_data) return;
    const uint64_t n = cellCount<float>(length1, length2, length3);
    float* c = m_data[0][0];
    const float* o = other->m_data[0][0];
    for (uint64_t q = 0; q < n; ++q) c[q] = std::max(c[q], o[q]);
    minmax_stale = true;
}

void Array_Float_3D::min_with(const std::shared_ptr<Array_Float_3D>& other)
{
    if (!other || other->length1 != length1 || other->length2 != length2 || other->length3 != length3) return;
    if (!m_data || !other->m_data) return;
    const uint64_t n = cellCount<float>(length1, length2, length3);
    float* c = m_data[0][0];
    const float* o = other->m_data[0][0];
    for (uint64_t q = 0; q < n; ++q) c[q] = std::min(c[q], o[q]);
    minmax_stale = true;
}

void Array_Float_3D::decay_max(float factor)
{
    if (!m_data) return;
    for (int32_t i = 0; i < length1; ++i)
        for (int32_t j = 0; j < length2; ++j) {
            float* v = m_data[i][j];
            for (int32_t k = 1; k < length3; ++k) v[k] = std::max(v[k], factor * v[k - 1]);
        }
}

// ============================================================================
// Array_Double_3D
// ============================================================================

Array_Double_3D::Array_Double_3D(int32_t l1, int32_t l2, int32_t l3)
{
    reportShortLengths(l1, l2, l3);
    m_data = allocBlocks<double>(l1, l2, l3);
    length1 = l1;
    length2 = l2;
    length3 = l3;
}

Array_Double_3D::~Array_Double_3D()
{
    release();
    length1 = length2 = length3 = 0;
}

void Array_Double_3D::release()
{
    freeBlocks(m_data);
}

void Array_Double_3D::fill(double v)
{
    if (m_data) std::fill(m_data[0][0], m_data[0][0] + cellCount<double>(length1, length2, length3), v);
    minmax_stale = true;
}

void Array_Double_3D::resize(int32_t l1, int32_t l2, int32_t l3)
{
    if (l1 == length1 && l2 == length2 && l3 == length3) return;
    l1 = std::max(l1, 1);
    l2 = std::max(l2, 1);
    l3 = std::max(l3, 1);
    release();
    m_data = allocBlocks<double>(l1, l2, l3);
    length1 = l1;
    length2 = l2;
    length3 = l3;
    minmax_stale = true;
}

}  // namespace Tarnwick
