#pragma once

#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "tests/tools/siblingproject.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// 4-byte big-endian words of one trace header, by 0-based byte offset.
using SegyWords = std::map<int32_t, int32_t>;

inline void putBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void putLittleEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The IBM System/360 single of a float, as a 32-bit word (sign, base-16
// exponent biased by 64, 24-bit fraction; truncated, not rounded).
inline uint32_t ibmWord(float value)
{
    if (value == 0.0f) return 0;
    uint32_t sign = value < 0 ? 0x80000000u : 0u;
    double m = value < 0 ? -double(value) : double(value);
    int exponent = 64;
    while (m >= 1.0) {
        m /= 16.0;
        ++exponent;
    }
    while (m < 0.0625) {
        m *= 16.0;
        --exponent;
    }
    const auto fraction = static_cast<uint32_t>(m * 16777216.0);
    return sign | (uint32_t(exponent) << 24) | (fraction & 0xFFFFFFu);
}

// How a fixture file is laid out: byte order of every binary field, and the
// sample format (IEEE reals, code 5, or IBM reals, code 1).
struct SegyLayout {
    bool littleEndian = false;
    bool ibm = false;
};

// The bytes of a SEG-Y file (2 ms): a text header of blanks but for "C 1", the
// binary header, then one trace per entry with its header words and samples
// i * 1000 + k (trace i, sample k). `tail` bytes of a partial trace follow
// the last whole one.
inline std::vector<uint8_t> segyBytesAs(const std::vector<SegyWords>& traces, int32_t samples, SegyLayout layout,
                                        size_t tail = 0)
{
    const size_t bpt = 240 + 4 * size_t(samples);
    std::vector<uint8_t> b(3600 + traces.size() * bpt + tail, 0);
    std::memset(b.data(), 0x40, 3200);
    b[0] = 0xC3;
    b[2] = 0xF1;
    const auto put16 = [&](size_t at, int32_t v) {
        b[at + (layout.littleEndian ? 1 : 0)] = uint8_t(v >> 8);
        b[at + (layout.littleEndian ? 0 : 1)] = uint8_t(v);
    };
    const auto put32 = [&](uint8_t* p, uint32_t v) {
        if (layout.littleEndian) putLittleEndian32(p, v);
        else putBigEndian32(p, v);
    };
    put16(3216, 2000);  // microseconds
    put16(3220, samples);
    put16(3224, layout.ibm ? 1 : 5);
    for (size_t i = 0; i < traces.size(); ++i) {
        uint8_t* t = b.data() + 3600 + i * bpt;
        for (const auto& [offset, value] : traces[i]) put32(t + offset, static_cast<uint32_t>(value));
        for (int32_t k = 0; k < samples; ++k) {
            const float f = static_cast<float>(i * 1000 + size_t(k));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            put32(t + 240 + 4 * k, layout.ibm ? ibmWord(f) : bits);
        }
    }
    for (size_t k = 0; k < tail; ++k) b[3600 + traces.size() * bpt + k] = uint8_t(0xA0 + k);
    return b;
}

// The big-endian file of IEEE samples (format 5).
inline std::vector<uint8_t> segyBytes(const std::vector<SegyWords>& traces, int32_t samples, size_t tail = 0)
{
    return segyBytesAs(traces, samples, SegyLayout{}, tail);
}

// Writes the bytes as the whole file and returns its path.
inline std::string savedAt(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeBytes(path, bytes);
    return path;
}

// Byte offsets of the pre-stack fixtures: shot and station point numbers and
// positions as plain 4-byte integers.
namespace PrestackWord {
inline constexpr int32_t ShotPoint = 16;
inline constexpr int32_t StationPoint = 12;
inline constexpr int32_t ShotEasting = 72;
inline constexpr int32_t ShotNorthing = 76;
inline constexpr int32_t StationEasting = 80;
inline constexpr int32_t StationNorthing = 84;
inline constexpr int32_t Record = 8;
}  // namespace PrestackWord

// The dictionary of those words (Int32 into Int32 or Float64, no conversion).
inline std::shared_ptr<SegyDictionary> prestackDictionary(bool shotPoints = true, bool stationPoints = true)
{
    using namespace SegyType;
    auto d = std::make_shared<SegyDictionary>();
    if (shotPoints) d->addEntry(Hdr::Shot, Hdr::PointNumber, PrestackWord::ShotPoint, Int32, Int32, 0, 0);
    if (stationPoints) d->addEntry(Hdr::Station, Hdr::PointNumber, PrestackWord::StationPoint, Int32, Int32, 0, 0);
    d->addEntry(Hdr::Shot, Hdr::Easting, PrestackWord::ShotEasting, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Shot, Hdr::Northing, PrestackWord::ShotNorthing, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Station, Hdr::Easting, PrestackWord::StationEasting, Int32, Float64, 0, 0);
    d->addEntry(Hdr::Station, Hdr::Northing, PrestackWord::StationNorthing, Int32, Float64, 0, 0);
    return d;
}

// One pre-stack trace: shot and station points, their positions 10 apart
// along easting.
inline SegyWords prestackTrace(int32_t shot, int32_t station)
{
    using namespace PrestackWord;
    return {{ShotPoint, shot},      {StationPoint, station},   {ShotEasting, shot * 10},
            {ShotNorthing, 500},    {StationEasting, station * 10}, {StationNorthing, 520},
            {Record, shot}};
}

}  // namespace Tarnwick::Test
