#include "data/Shared/buffer.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/buffer";

// Code page 037 for the printable ASCII characters, with the brackets, caret,
// grave accent and bar on the codes SEG-Y text headers use for them; 0x7F and
// above become ".".
const uint8_t kAsciiToEbcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x7D, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B,
    0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B, 0x4B};

const uint8_t kEbcdicToAscii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x2E, 0x2E, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x2E, 0x3F,
    0x20, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0x2E, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x2E, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x2E, 0x2E, 0x2E, 0x5B, 0x2E, 0x2E,
    0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x5D, 0x2E, 0x2E,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x5C, 0x2E, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E, 0x2E};

// 16^(e - 64) for every 7-bit IBM exponent, from exp((e - 64) ln 16) in double
// precision, so that decoding by table gives the same bits as the formula.
struct IbmScale {
    double scale[128];
    IbmScale()
    {
        const double ln16 = std::log(16.0);
        for (int e = 0; e < 128; ++e) scale[e] = std::exp((e - 64) * ln16) / 16777216.0;
    }
};
const IbmScale kIbmScale;

void reverseBytes(uint8_t* p, uint64_t n)
{
    std::reverse(p, p + n);
}

}  // namespace

// ---- construction and size -----------------------------------------------

Buffer::Buffer(uint64_t size)
{
    resizeTo(std::max<uint64_t>(size, 4));
}

Buffer::Buffer(const uint8_t* bytes, uint64_t count)
{
    if (count == 0) {
        VELMORA_REPORT("length == 0");
        resizeTo(10);
        return;
    }
    resizeTo(count);
    if (bytes) std::memcpy(m_array.get(), bytes, count);
}

std::unique_ptr<uint8_t[], LargeBlocks::Release> Buffer::allocate(uint64_t n, bool zeroed)
{
    const auto bytes = static_cast<std::size_t>(n);
    return {static_cast<uint8_t*>(LargeBlocks::take(bytes, zeroed)), LargeBlocks::Release{bytes}};
}

void Buffer::resizeTo(uint64_t n)
{
    if (m_array && n <= m_capacity) {
        if (n > m_arrayLength) std::memset(m_array.get() + m_arrayLength, 0, n - m_arrayLength);
        m_arrayLength = n;
        return;
    }
    const uint64_t kept = m_array ? std::min(n, m_arrayLength) : 0;
    std::unique_ptr<uint8_t[], LargeBlocks::Release> fresh = allocate(n, kept == 0);
    if (kept) {
        std::memcpy(fresh.get(), m_array.get(), kept);
        std::memset(fresh.get() + kept, 0, n - kept);
    }
    m_array = std::move(fresh);
    m_arrayLength = n;
    m_capacity = n;
}

void Buffer::reset(uint64_t size)
{
    m_arrayLength = 0;
    m_position = 0;
    m_swap = false;
    resizeTo(std::max<uint64_t>(size, 4));
}

void Buffer::growSlow(uint64_t n)
{
    if (n == 0) return;
    if (!m_array || m_arrayLength == 0) {
        resizeTo(n);
        return;
    }
    resizeTo(n + m_arrayLength / 2);
}

void Buffer::ensureSize(uint64_t n)
{
    if (n == 0 || n <= m_arrayLength) return;
    // The length becomes n exactly, but the allocation grows by half again:
    // appending many texts or records one by one then takes linear time, not
    // quadratic.
    if (m_array && n > m_capacity) {
        const uint64_t capacity = std::max(n, m_capacity + m_capacity / 2);
        std::unique_ptr<uint8_t[], LargeBlocks::Release> fresh = allocate(capacity, false);
        if (m_arrayLength) std::memcpy(fresh.get(), m_array.get(), m_arrayLength);
        m_array = std::move(fresh);
        m_capacity = capacity;
    }
    resizeTo(n);
}

void Buffer::fill(uint8_t value)
{
    if (m_arrayLength) std::memset(m_array.get(), value, m_arrayLength);
}

std::shared_ptr<Buffer> Buffer::clone(bool keepPosition)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto copy = std::make_shared<Buffer>(m_arrayLength);
    if (m_arrayLength) std::memcpy(copy->m_array.get(), m_array.get(), m_arrayLength);
    copy->m_swap = m_swap;
    copy->m_position = keepPosition ? m_position : 0;
    return copy;
}

// ---- raw runs -------------------------------------------------------------

void Buffer::getBytesAt(void* destination, uint64_t offset, uint64_t n)
{
    if (n == 0) return;
    grow(offset + n);
    auto* dst = static_cast<uint8_t*>(destination);
    std::memcpy(dst, m_array.get() + offset, n);
    if (m_swap) reverseBytes(dst, n);
}

void Buffer::putBytesAt(const void* source, uint64_t offset, uint64_t n)
{
    if (n == 0) return;
    grow(offset + n);
    uint8_t* dst = m_array.get() + offset;
    std::memmove(dst, source, n);
    if (m_swap) reverseBytes(dst, n);
}

void Buffer::getBytes(void* destination, uint64_t n)
{
    if (n == 0) return;
    getBytesAt(destination, m_position, n);
    m_position += n;
}

void Buffer::putBytes(const void* source, uint64_t n)
{
    if (n == 0) return;
    putBytesAt(source, m_position, n);
    m_position += n;
}

// ---- IBM floats -------------------------------------------------------------

float Buffer::ibmToFloatByScale(const uint8_t* b)
{
    const int e = b[0] & 0x7F;
    const uint32_t f = (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    if (e == 0 && f == 0) return 0.0f;  // +0.0 whatever the sign bit
    const float magnitude = static_cast<float>(f * kIbmScale.scale[e]);
    return (b[0] & 0x80) ? -magnitude : magnitude;
}

// ---- string records ---------------------------------------------------------

bool Buffer::stringFits()
{
    const uint64_t left = remaining();
    if (left < 8 || getInt32At(m_position) != kStringMagic) return false;
    const int32_t n = getInt32At(m_position + 4);
    return n >= 0 && static_cast<uint64_t>(n) <= left - 8;
}

void Buffer::putStdStringAt(uint64_t offset, const std::string& text)
{
    if (!m_array || m_arrayLength == 0) return;
    const uint64_t n = text.size();
    ensureSize(offset + 8 + n);
    putInt32At(offset, kStringMagic);
    putInt32At(offset + 4, static_cast<int32_t>(static_cast<uint32_t>(n)));
    if (n) std::memcpy(m_array.get() + offset + 8, text.data(), n);
}

void Buffer::putStdString(const std::string& text)
{
    if (!m_array || m_arrayLength == 0) return;
    putStdStringAt(m_position, text);
    m_position += text.size() + 8;
}

void Buffer::putStdStrings(const std::vector<std::string>& texts)
{
    if (!m_array || m_arrayLength == 0) return;
    uint64_t bytes = 0;
    for (const std::string& text : texts) bytes += 8 + text.size();
    ensureSize(m_position + bytes);
    for (const std::string& text : texts) {
        const uint64_t n = text.size();
        putInt32At(m_position, kStringMagic);
        putInt32At(m_position + 4, static_cast<int32_t>(static_cast<uint32_t>(n)));
        if (n) std::memcpy(m_array.get() + m_position + 8, text.data(), n);
        m_position += 8 + n;
    }
}

namespace {

struct StringRead {
    std::string text;
    uint64_t consumed = 0;  // bytes of the record from its start
};

}  // namespace

// The length of a record's text: its bytes up to the first zero byte.
static size_t textLength(const char* p, uint64_t bytes)
{
    const void* zero = bytes ? std::memchr(p, 0, bytes) : nullptr;
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : static_cast<size_t>(bytes);
}

static StringRead readStringRecord(Buffer& b, uint64_t offset)
{
    StringRead r;
    if (b.length() == 0) {
        r.text = "Error, invalid array";
        r.consumed = r.text.size() + 8;
        return r;
    }
    if (b.m_debug) std::cout << "Buffer::getStdString " << " index " << offset << std::endl;
    const int32_t magic = b.getInt32At(offset);
    if (magic != Buffer::kStringMagic) {
        VELMORA_REPORT("magic != 837449");
        r.text = "bad magic";
        r.consumed = r.text.size() + 8;
        return r;
    }
    const int32_t n = b.getInt32At(offset + 4);
    if (b.m_debug) std::cout << "Buffer::getStdString " << " len " << n << " index " << offset + 8 << std::endl;
    if (n < 0) {
        VELMORA_REPORT("Bad string length " + std::to_string(n));
        r.consumed = 8;
        return r;
    }
    const uint64_t start = offset + 8;
    const uint64_t available = b.length() > start ? b.length() - start : 0;
    uint64_t take = static_cast<uint64_t>(n);
    r.consumed = 8 + take;
    if (take > available) {
        // The record runs past the end of the buffer: read what is there,
        // report once, and leave the cursor at the end of the array.
        VELMORA_REPORT("Bad index");
        take = available;
        r.consumed = b.length() - offset;
    }
    const char* p = reinterpret_cast<const char*>(b.data() + start);
    r.text.assign(p, textLength(p, take));
    return r;
}

bool Buffer::getStdStrings(uint64_t count, std::vector<std::string>& texts)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (!stringFits()) return false;
        if (m_debug) {
            texts.push_back(getStdString());
            continue;
        }
        // A record that lies whole in the buffer, read as getStdString reads it.
        const auto n = static_cast<uint64_t>(getInt32At(m_position + 4));
        const char* p = reinterpret_cast<const char*>(m_array.get() + m_position + 8);
        texts.emplace_back(p, textLength(p, n));
        m_position += 8 + n;
    }
    return true;
}

std::string Buffer::getStdStringAt(uint64_t offset)
{
    return readStringRecord(*this, offset).text;
}

std::string Buffer::getStdString()
{
    if (m_debug) std::cout << "Buffer::getStdString " << " m_position " << m_position << std::endl;
    StringRead r = readStringRecord(*this, m_position);
    m_position += r.consumed;
    if (m_debug)
        std::cout << "Buffer::getStdString " << " m_position " << m_position << " s " << r.text << std::endl;
    return std::move(r.text);
}

void Buffer::putTextAt(uint64_t offset, const std::string& text)
{
    if (!m_array || m_arrayLength == 0 || text.empty()) return;
    ensureSize(offset + text.size());
    std::memcpy(m_array.get() + offset, text.data(), text.size());
}

// ---- nested buffers ---------------------------------------------------------

uint64_t Buffer::putBufferAt(uint64_t offset, const std::shared_ptr<Buffer>& buffer)
{
    if (!m_array || m_arrayLength == 0) return 0;
    if (!buffer) {
        VELMORA_REPORT("bad ptr");
        return 0;
    }
    uint64_t n = buffer->m_position ? buffer->m_position : buffer->m_arrayLength;
    n = std::min(n, buffer->m_arrayLength);
    ensureSize(offset + n + 12);
    putInt32At(offset, kBufferMagic);
    putInt64At(offset + 4, static_cast<int64_t>(n));
    if (n) std::memmove(m_array.get() + offset + 12, buffer->m_array.get(), n);
    return n;
}

void Buffer::putBuffer(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("bad ptr");
        return;
    }
    const uint64_t n = putBufferAt(m_position, buffer);
    m_position += n + 12;
}

namespace {

struct BufferRead {
    std::shared_ptr<Buffer> buffer;
    uint64_t consumed = 0;
};

}  // namespace

static BufferRead readBufferRecord(Buffer& b, uint64_t offset)
{
    BufferRead r;
    if (b.length() == 0) {
        r.buffer = std::make_shared<Buffer>(10);
        r.consumed = 22;
        return r;
    }
    if (b.getInt32At(offset) != Buffer::kBufferMagic) {
        VELMORA_REPORT("bad magic");
        r.buffer = std::make_shared<Buffer>(10);
        r.consumed = 22;
        return r;
    }
    const uint64_t n = static_cast<uint64_t>(b.getInt64At(offset + 4));
    const uint64_t start = offset + 12;
    const uint64_t available = b.length() > start ? b.length() - start : 0;
    if (n <= available) {
        r.buffer = std::make_shared<Buffer>(n);
        if (n) std::memcpy(r.buffer->data(), b.data() + start, n);
        r.consumed = n + 12;
        return r;
    }
    // The payload runs past the end: keep what is there (never allocating the
    // stored length), report once, and leave the cursor at the end.
    r.buffer = std::make_shared<Buffer>(available);
    if (available) std::memcpy(r.buffer->data(), b.data() + start, available);
    std::cout << "Buffer::putBuffer BAD INDEX len " << static_cast<int64_t>(n) << " k " << start + available
              << " m_arrayLength " << b.length() << " buffer->length() " << r.buffer->length() << std::endl;
    VELMORA_REPORT("bad index");
    r.consumed = b.length() - offset;
    return r;
}

std::shared_ptr<Buffer> Buffer::getBufferAt(uint64_t offset)
{
    return readBufferRecord(*this, offset).buffer;
}

std::shared_ptr<Buffer> Buffer::getBuffer()
{
    BufferRead r = readBufferRecord(*this, m_position);
    m_position += r.consumed;
    return r.buffer;
}

// ---- lists and maps ---------------------------------------------------------

void Buffer::putPointVector(const std::vector<std::pair<double, double>>& points)
{
    putInt32(kPointVectorMagic);
    putInt32(kVersion);
    putInt64(static_cast<int64_t>(points.size()));
    for (const auto& p : points) {
        putDouble(p.first);
        putDouble(p.second);
    }
}

void Buffer::getPointVector(std::vector<std::pair<double, double>>& points)
{
    points.clear();
    if (getInt32() != kPointVectorMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (getInt32() != kVersion) return;
    const int64_t n = getInt64();
    if (n < 0 || static_cast<uint64_t>(n) > remaining() / 16) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return;
    }
    points.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const double x = getDouble();
        const double y = getDouble();
        points.emplace_back(x, y);
    }
}

void Buffer::putIntPairVector(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    putInt32(kIntPairVectorMagic);
    putInt32(kVersion);
    putInt64(static_cast<int64_t>(pairs.size()));
    for (const auto& p : pairs) {
        putInt32(p.first);
        putInt32(p.second);
    }
}

void Buffer::getIntPairVector(std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    pairs.clear();
    if (getInt32() != kIntPairVectorMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (getInt32() != kVersion) return;
    const int64_t n = getInt64();
    if (n < 0 || static_cast<uint64_t>(n) > remaining() / 8) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return;
    }
    pairs.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int32_t a = getInt32();
        const int32_t b = getInt32();
        pairs.emplace_back(a, b);
    }
}

void Buffer::putIntMap(const std::map<int32_t, int32_t>& map, const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return;
    }
    buffer->putInt32(kIntMapMagic);
    buffer->putInt32(kVersion);
    buffer->putInt32(static_cast<int32_t>(static_cast<uint32_t>(map.size())));
    for (const auto& [k, v] : map) {
        buffer->putInt32(k);
        buffer->putInt32(v);
    }
}

bool Buffer::getIntMap(std::map<int32_t, int32_t>& map, const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return false;
    }
    // A map from a file may be damaged: the record is refused, the process
    // goes on.
    if (buffer->getInt32() != kIntMapMagic) {
        VELMORA_REPORT("Bad magic");
        return false;
    }
    if (buffer->getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    const int32_t n = buffer->getInt32();
    if (n < 0 || static_cast<uint64_t>(n) > buffer->remaining() / 8) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = buffer->getInt32();
        map[k] = buffer->getInt32();
    }
    return true;
}

void Buffer::putInt64Map(const std::map<int64_t, int64_t>& map, const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return;
    }
    buffer->putInt32(kInt64MapMagic);
    buffer->putInt32(kVersion);
    buffer->putInt64(static_cast<int64_t>(map.size()));
    for (const auto& [k, v] : map) {
        buffer->putInt64(k);
        buffer->putInt64(v);
    }
}

bool Buffer::getInt64Map(std::map<int64_t, int64_t>& map, const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        map.clear();
        VELMORA_REPORT("Bad buffer");
        return false;
    }
    if (buffer->getInt32() != kInt64MapMagic) {
        VELMORA_REPORT("Bad magic");
        return false;
    }
    if (buffer->getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    const int64_t n = buffer->getInt64();
    if (n < 0 || static_cast<uint64_t>(n) > buffer->remaining() / 16) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return false;
    }
    map.clear();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = buffer->getInt64();
        map[k] = buffer->getInt64();
    }
    return true;
}

// ---- maps of named grids ----------------------------------------------------

namespace {

// Smallest entry: an empty name (8 bytes) and a grid record of magic, two
// lengths and the smallest common header (12 + 28 bytes).
constexpr uint64_t kMinGridEntry = 8 + 12 + 28;

template <typename G>
void putGridMap(const std::map<std::string, std::shared_ptr<G>>& map, const std::shared_ptr<Buffer>& buffer,
                int32_t magic)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return;
    }
    uint32_t count = 0;
    for (const auto& entry : map)
        if (entry.second) ++count;
    buffer->putInt32(magic);
    buffer->putInt32(Buffer::kVersion);
    buffer->putInt32(static_cast<int32_t>(count));
    for (const auto& [name, grid] : map) {
        if (!grid) continue;
        buffer->putStdString(name);
        grid->serialize(buffer);
    }
}

template <typename G>
bool getGridMap(std::map<std::string, std::shared_ptr<G>>& map, const std::shared_ptr<Buffer>& buffer,
                int32_t magic)
{
    if (!buffer) {
        VELMORA_REPORT("Bad buffer");
        return false;
    }
    Buffer& b = *buffer;
    if (b.remaining() < 12) {
        VELMORA_REPORT("Bad record");
        return false;
    }
    // A grid file from outside may be damaged: the record is refused, the
    // process goes on.
    if (b.getInt32() != magic) {
        VELMORA_REPORT("Bad magic");
        return false;
    }
    if (b.getInt32() != Buffer::kVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    const int32_t n = b.getInt32();
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinGridEntry) {
        VELMORA_REPORT("Bad count " + std::to_string(n));
        return false;
    }
    std::map<std::string, std::shared_ptr<G>> read;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t left = b.remaining();
        const uint64_t at = b.position();
        const int32_t length = left >= 8 ? b.getInt32At(at + 4) : -1;
        if (left < 8 || b.getInt32At(at) != Buffer::kStringMagic || length < 0 ||
            static_cast<uint64_t>(length) > left - 8) {
            VELMORA_REPORT("Bad name record");
            return false;
        }
        std::string name = b.getStdString();
        bool ok = false;
        auto grid = std::make_shared<G>(buffer, &ok);
        if (!ok) return false;  // reported by the grid reader
        read[std::move(name)] = std::move(grid);
    }
    for (auto& entry : read) map[entry.first] = std::move(entry.second);
    return true;
}

}  // namespace

void Buffer::putMapArrayBool2D(const std::map<std::string, std::shared_ptr<Array_Bool_2D>>& map,
                               const std::shared_ptr<Buffer>& buffer)
{
    putGridMap(map, buffer, kMapBool2DMagic);
}

void Buffer::putMapArrayFloat2D(const std::map<std::string, std::shared_ptr<Array_Float_2D>>& map,
                                const std::shared_ptr<Buffer>& buffer)
{
    putGridMap(map, buffer, kMapFloat2DMagic);
}

void Buffer::putMapArrayI32_2D(const std::map<std::string, std::shared_ptr<Array_I32_2D>>& map,
                               const std::shared_ptr<Buffer>& buffer)
{
    putGridMap(map, buffer, kMapI32_2DMagic);
}

bool Buffer::getMapArrayBool2D(std::map<std::string, std::shared_ptr<Array_Bool_2D>>& map,
                               const std::shared_ptr<Buffer>& buffer)
{
    return getGridMap(map, buffer, kMapBool2DMagic);
}

bool Buffer::getMapArrayFloat2D(std::map<std::string, std::shared_ptr<Array_Float_2D>>& map,
                                const std::shared_ptr<Buffer>& buffer)
{
    return getGridMap(map, buffer, kMapFloat2DMagic);
}

bool Buffer::getMapArrayI32_2D(std::map<std::string, std::shared_ptr<Array_I32_2D>>& map,
                               const std::shared_ptr<Buffer>& buffer)
{
    return getGridMap(map, buffer, kMapI32_2DMagic);
}

// ---- copying between buffers ------------------------------------------------

void Buffer::copyToBuffer(uint64_t from, uint64_t count, const std::shared_ptr<Buffer>& destination, uint64_t to)
{
    if (count == 0 || !destination) return;
    if (m_arrayLength < from + count || from + count < from) {
        std::cout << "Buffer::copyToBuffer ERROR " << from <<  << count <<  << m_arrayLength << std::endl;
        VELMORA_REPORT("bad from index");
        return;  // nothing is copied from a range that is not there
    }
    if (destination->m_arrayLength < to + count || to + count < to) {
        VELMORA_REPORT("bad to index");
        return;
    }
    const uint8_t* src = m_array.get() + from;
    uint8_t* dst = destination->m_array.get() + to;
    if (destination.get() == this && dst > src && dst < src + count) {
        for (uint64_t i = 0; i < count; ++i) dst[i] = src[i];  // forward, byte by byte
    } else {
        std::memmove(dst, src, count);
    }
    if (to == 0) destination->m_position = count;
}

void Buffer::append(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer || buffer->m_arrayLength < 2 || buffer->m_position == 0) return;
    const uint64_t k = std::min(buffer->m_position, buffer->m_arrayLength);
    ensureSize(m_position + k);
    std::memmove(m_array.get() + m_position, buffer->m_array.get(), k);
    m_position += k;
}

void Buffer::appendBuffer(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("bad ptr");
        return;
    }
    if (!m_array || m_arrayLength == 0 || buffer->m_position == 0) return;
    const uint64_t k = std::min(buffer->m_position, buffer->m_arrayLength);
    ensureSize(m_position + k);
    std::memmove(m_array.get() + m_position, buffer->m_array.get(), k);
    m_position += k;
}

// ---- character conversion ---------------------------------------------------

void Buffer::asciiToEbcdic()
{
    for (uint64_t i = 0; i < m_arrayLength; ++i) m_array[i] = kAsciiToEbcdic[m_array[i]];
}

void Buffer::ebcdicToAscii()
{
    for (uint64_t i = 0; i < m_arrayLength; ++i) m_array[i] = kEbcdicToAscii[m_array[i]];
}

}  // namespace Tarnwick
