#pragma once

#include "data/Shared/largeblocks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_2D;
class Array_I32_2D;

// A growable byte array with a cursor, through which every stored object, file
// and message passes. Typed values are read and written either at the cursor
// (which then moves past the value) or at an absolute offset. The buffer never
// refuses an access beyond its end: it grows, and reads there yield zeros.
// Multi-byte numbers are little-endian unless `m_swap` is set (big-endian, as
// in SEG-Y). Writers mark how much they wrote with the cursor.
//
// Not synchronised: one thread uses a buffer at a time.
class Buffer {
public:
    explicit Buffer(uint64_t size);
    Buffer(const uint8_t* bytes, uint64_t count);
    virtual ~Buffer() = default;

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint64_t length() const { return m_arrayLength; }
    uint64_t position() const { return m_position; }
    // Bytes between the cursor and the end of the array (0 past the end).
    uint64_t remaining() const { return m_position < m_arrayLength ? m_arrayLength - m_position : 0; }
    uint8_t* data() { return m_array.get(); }
    const uint8_t* data() const { return m_array.get(); }

    void ensureSize(uint64_t n);
    // Makes the buffer what `Buffer(size)` makes: `size` zero bytes (at least
    // 4), cursor 0, no byte swap. The allocation stays when it is large
    // enough, so a buffer filled again and again allocates only once.
    void reset(uint64_t size);
    // Growth step of the typed operations: to n + length/2 when shorter than n.
    void grow(uint64_t n)
    {
        if (n > m_arrayLength) growSlow(n);
    }
    void fill(uint8_t value);
    std::shared_ptr<Buffer> clone(bool keepPosition);

    // ---- typed values, cursor form -------------------------------------------
    uint8_t getByte() { return getByteAt(advance(1)); }
    int16_t getInt16() { return getInt16At(advance(2)); }
    void putInt16(int value) { putScalarAt<uint16_t>(advance(2), static_cast<uint16_t>(value)); }
    int32_t getInt32() { return getInt32At(advance(4)); }
    void putInt32(int32_t value) { putInt32At(advance(4), value); }
    int64_t getInt64() { return getInt64At(advance(8)); }
    void putInt64(int64_t value) { putInt64At(advance(8), value); }
    float getFloat() { return getFloatAt(advance(4)); }
    void putFloat(float value) { putScalarAt<float>(advance(4), value); }
    double getDouble() { return getDoubleAt(advance(8)); }
    void putDouble(double value) { putScalarAt<double>(advance(8), value); }
    void getBytes(void* destination, uint64_t n);
    void putBytes(const void* source, uint64_t n);

    // ---- typed values, offset form (the cursor stays) ----------------------
    uint8_t getByteAt(uint64_t offset)
    {
        grow(offset + 1);
        return m_array[offset];
    }
    int16_t getInt16At(uint64_t offset) { return static_cast<int16_t>(getScalarAt<uint16_t>(offset)); }
    uint16_t getUInt16At(int32_t offset) { return getScalarAt<uint16_t>(static_cast<uint64_t>(offset)); }
    int32_t getInt32At(uint64_t offset) { return getScalarAt<int32_t>(offset); }
    void putInt32At(uint64_t offset, int32_t value) { putScalarAt<int32_t>(offset, value); }
    int64_t getInt64At(uint64_t offset) { return getScalarAt<int64_t>(offset); }
    void putInt64At(uint64_t offset, int64_t value) { putScalarAt<int64_t>(offset, value); }
    float getFloatAt(uint64_t offset) { return getScalarAt<float>(offset); }
    double getDoubleAt(uint64_t offset) { return getScalarAt<double>(offset); }
    void getBytesAt(void* destination, uint64_t offset, uint64_t n);
    void putBytesAt(const void* source, uint64_t offset, uint64_t n);

    // IBM System/360 single precision, always most significant byte first.
    float getFloatIBMAt(uint64_t offset)
    {
        grow(offset + 4);
        return ibmToFloat(m_array.get() + offset);
    }
    // Does not grow: the four bytes must lie within the array.
    void putFloatIBMAt(uint64_t offset, float value)
    {
        if (offset + 4 <= m_arrayLength) floatToIbm(value, m_array.get() + offset);
    }
    static float ibmToFloat(const uint8_t* b)
    {
        // Results in the normal float range are exact (an IBM fraction has at
        // most 24 significant bits), so they are built directly; zeros,
        // denormals and overflows go the long way.
        const uint32_t w = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
        const uint32_t f = w & 0xFFFFFFu;
        if (f != 0) {
            const int lz = leadingZeros32(f) - 8;
            const int biased = 4 * static_cast<int>((w >> 24) & 0x7F) - 130 - lz;
            if (biased >= 1 && biased <= 254) {
                const uint32_t bits =
                    (w & 0x80000000u) | (static_cast<uint32_t>(biased) << 23) | ((f << lz) & 0x7FFFFFu);
                float out;
                std::memcpy(&out, &bits, 4);
                return out;
            }
        }
        return ibmToFloatByScale(b);
    }
    static void floatToIbm(float x, uint8_t* b)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        const uint32_t sign = bits & 0x80000000u;
        const uint32_t magnitude = bits & 0x7FFFFFFFu;
        uint32_t w = 0;  // zero for |x| < 1e-30 and for NaN (IBM has none)
        if (magnitude >= 0x7F800000u) {
            if (magnitude == 0x7F800000u) w = sign | 0x7FFFFFFFu;  // infinity: the largest IBM magnitude
        } else if (std::fabs(x) >= 1e-30f) {
            // |x| = M * 2^(k - 24) with the 24-bit mantissa M (only normal
            // numbers reach here: 1e-30 is far above the smallest normal).
            const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
            const int k = static_cast<int>(magnitude >> 23) - 126;
            // Excess-64 exponent E with 16^(E-1) <= |x| < 16^E; the fraction
            // is M shifted right by 4E - k (0..3) bits, truncated.
            const int E = (k + 3) >= 0 ? (k + 3) / 4 : -((-(k + 3) + 3) / 4);
            w = sign | (static_cast<uint32_t>(E + 64) << 24) | (mantissa >> (4 * E - k));
        }
        b[0] = static_cast<uint8_t>(w >> 24);
        b[1] = static_cast<uint8_t>(w >> 16);
        b[2] = static_cast<uint8_t>(w >> 8);
        b[3] = static_cast<uint8_t>(w);
    }
    // The decoding formula itself: F * 16^(e-64) / 2^24 in double precision.
    static float ibmToFloatByScale(const uint8_t* b);

    // ---- records -----------------------------------------------------------
    void putStdString(const std::string& text);
    // putStdString of each text in turn, the room for all made at once.
    void putStdStrings(const std::vector<std::string>& texts);
    // getStdString of `count` records in turn onto `texts`, each of which
    // must lie whole within the bytes left: false, with the cursor at the
    // first record that does not, when one does not.
    bool getStdStrings(uint64_t count, std::vector<std::string>& texts);
    void putStdStringAt(uint64_t offset, const std::string& text);
    std::string getStdString();
    // The string record at the cursor lies whole within the bytes left (the
    // cursor does not move): check before `getStdString` on outside bytes.
    bool stringFits();
    std::string getStdStringAt(uint64_t offset);
    void putBuffer(const std::shared_ptr<Buffer>& buffer);
    uint64_t putBufferAt(uint64_t offset, const std::shared_ptr<Buffer>& buffer);
    std::shared_ptr<Buffer> getBuffer();
    std::shared_ptr<Buffer> getBufferAt(uint64_t offset);
    void putTextAt(uint64_t offset, const std::string& text);

    void putPointVector(const std::vector<std::pair<double, double>>& points);
    void getPointVector(std::vector<std::pair<double, double>>& points);
    void putIntPairVector(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    void getIntPairVector(std::vector<std::pair<int32_t, int32_t>>& pairs);

    // Integer maps: int32 magic, int32 version 1000, the count (int32, or
    // int64 for the 64-bit map), then the pairs in key order. The readers
    // return true when the whole record was read: `getIntMap` then stores each
    // pair over the entry of its key and keeps the others, `getInt64Map`
    // replaces the whole map. A fault in the record (wrong magic or version,
    // a count beyond the bytes left) is reported once and leaves the map
    // unchanged; a missing buffer is reported, and empties the 64-bit map.
    static void putIntMap(const std::map<int32_t, int32_t>& map, const std::shared_ptr<Buffer>& buffer);
    static bool getIntMap(std::map<int32_t, int32_t>& map, const std::shared_ptr<Buffer>& buffer);
    static void putInt64Map(const std::map<int64_t, int64_t>& map, const std::shared_ptr<Buffer>& buffer);
    static bool getInt64Map(std::map<int64_t, int64_t>& map, const std::shared_ptr<Buffer>& buffer);

    // Maps of named grids: int32 magic (kind), int32 version 1000, int32
    // count, then per entry in name order the name (string record) and the
    // grid's record. Null entries are not written. The readers return true
    // when the whole record was read; the entries read then replace those of
    // the same names and the others stay. Any fault (missing buffer, wrong
    // magic or version, a count or name beyond the bytes left, a grid that
    // cannot be read) is reported once and leaves the map unchanged.
    static void putMapArrayBool2D(const std::map<std::string, std::shared_ptr<Array_Bool_2D>>& map,
                                  const std::shared_ptr<Buffer>& buffer);
    static void putMapArrayFloat2D(const std::map<std::string, std::shared_ptr<Array_Float_2D>>& map,
                                   const std::shared_ptr<Buffer>& buffer);
    static void putMapArrayI32_2D(const std::map<std::string, std::shared_ptr<Array_I32_2D>>& map,
                                  const std::shared_ptr<Buffer>& buffer);
    static bool getMapArrayBool2D(std::map<std::string, std::shared_ptr<Array_Bool_2D>>& map,
                                  const std::shared_ptr<Buffer>& buffer);
    static bool getMapArrayFloat2D(std::map<std::string, std::shared_ptr<Array_Float_2D>>& map,
                                   const std::shared_ptr<Buffer>& buffer);
    static bool getMapArrayI32_2D(std::map<std::string, std::shared_ptr<Array_I32_2D>>& map,
                                  const std::shared_ptr<Buffer>& buffer);

    // ---- copying between buffers ---------------------------------------------
    void copyToBuffer(uint64_t from, uint64_t count, const std::shared_ptr<Buffer>& destination, uint64_t to);
    void append(const std::shared_ptr<Buffer>& buffer);
    void appendBuffer(const std::shared_ptr<Buffer>& buffer);

    // ---- SEG-Y text headers --------------------------------------------------
    void asciiToEbcdic();
    void ebcdicToAscii();

    static constexpr int32_t kStringMagic = 837449;
    static constexpr int32_t kBufferMagic = 20097655;
    static constexpr int32_t kPointVectorMagic = 578227;
    static constexpr int32_t kIntPairVectorMagic = 5780227;
    static constexpr int32_t kIntMapMagic = 7230011;
    static constexpr int32_t kInt64MapMagic = 723830011;
    static constexpr int32_t kMapBool2DMagic = 9344422;
    static constexpr int32_t kMapFloat2DMagic = 7373701;
    static constexpr int32_t kMapI32_2DMagic = 209976;
    static constexpr int32_t kVersion = 1000;

    uint64_t m_position = 0;
    bool m_swap = false;
    bool m_debug = false;

private:
    static int leadingZeros32(uint32_t x)  // x != 0
    {
#if defined(__GNUC__)
        return __builtin_clz(x);
#else
        int n = 0;
        while (!(x & 0x80000000u)) {
            x <<= 1;
            ++n;
        }
        return n;
#endif
    }
    uint64_t advance(uint64_t width)
    {
        const uint64_t at = m_position;
        m_position += width;
        return at;
    }
    void growSlow(uint64_t n);
    void resizeTo(uint64_t n);
    // n bytes of storage, zero when `zeroed`.
    static std::unique_ptr<uint8_t[], LargeBlocks::Release> allocate(uint64_t n, bool zeroed);

    template <typename T>
    T getScalarAt(uint64_t offset)
    {
        grow(offset + sizeof(T));
        T value;
        if (m_swap) {
            uint8_t tmp[sizeof(T)];
            const uint8_t* src = m_array.get() + offset;
            for (size_t i = 0; i < sizeof(T); ++i) tmp[i] = src[sizeof(T) - 1 - i];
            std::memcpy(&value, tmp, sizeof(T));
        } else {
            std::memcpy(&value, m_array.get() + offset, sizeof(T));
        }
        return value;
    }

    template <typename T>
    void putScalarAt(uint64_t offset, T value)
    {
        grow(offset + sizeof(T));
        uint8_t* dst = m_array.get() + offset;
        if (m_swap) {
            uint8_t tmp[sizeof(T)];
            std::memcpy(tmp, &value, sizeof(T));
            for (size_t i = 0; i < sizeof(T); ++i) dst[i] = tmp[sizeof(T) - 1 - i];
        } else {
            std::memcpy(dst, &value, sizeof(T));
        }
    }

    // From LargeBlocks: a large buffer dropped and made again (a chunk read
    // after chunk) finds its pages still there.
    std::unique_ptr<uint8_t[], LargeBlocks::Release> m_array;
    uint64_t m_arrayLength = 0;
    // Bytes allocated in m_array (at least m_arrayLength); those beyond the
    // length are zeroed when the length grows over them.
    uint64_t m_capacity = 0;
    std::recursive_mutex m_mutex;
};

}  // namespace Tarnwick
