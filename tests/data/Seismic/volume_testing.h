#pragma once

// Small post-stack SEG-Y files and their header maps for the volume tests:
// big-endian, IEEE samples (format 5), inline at byte 189, crossline at 193,
// CdpX at 181, CdpY at 185 (1-based), the trace elevation at 41 and a
// "Static" header at 99 when asked for.
#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct StackTrace {
    int32_t inl = 0;
    int32_t xl = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t elevation = 0;
    int32_t staticShift = 0;
    std::vector<float> samples;
};

inline void putBE32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

inline std::string writeStackSegy(const QTemporaryDir& dir, const std::string& name, int32_t samples,
                                  const std::vector<StackTrace>& traces)
{
    const size_t bytesPerTrace = 240 + 4 * size_t(samples);
    std::vector<uint8_t> b(3600 + traces.size() * bytesPerTrace, 0);
    std::memset(b.data(), 0x40, 3200);  // EBCDIC blanks
    b[3216] = 0x0F;                     // 4000 microseconds
    b[3217] = 0xA0;
    b[3220] = uint8_t(samples >> 8);
    b[3221] = uint8_t(samples);
    b[3225] = 5;  // IEEE floats
    for (size_t t = 0; t < traces.size(); ++t) {
        const size_t at = 3600 + t * bytesPerTrace;
        const StackTrace& s = traces[t];
        putBE32(b, at, uint32_t(t + 1));
        putBE32(b, at + 40, uint32_t(s.elevation));
        putBE32(b, at + 98, uint32_t(s.staticShift));
        putBE32(b, at + 180, uint32_t(s.x));
        putBE32(b, at + 184, uint32_t(s.y));
        putBE32(b, at + 188, uint32_t(s.inl));
        putBE32(b, at + 192, uint32_t(s.xl));
        for (int32_t k = 0; k < samples && k < int32_t(s.samples.size()); ++k) {
            uint32_t bits = 0;
            std::memcpy(&bits, &s.samples[size_t(k)], 4);
            putBE32(b, at + 240 + 4 * size_t(k), bits);
        }
    }
    const QString path = dir.filePath(QString::fromStdString(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
    return path.toStdString();
}

// The header map: the four position entries, with the flags the trace
// elevation and the "Static" header, and "TraceCode" (never a map).
inline std::string writeStackMap(const QTemporaryDir& dir, const std::string& name, bool withElevation,
                                 bool withStatic, bool withPosition = true)
{
    SegyDictionary d;
    const auto add = [&](const char* column, int32_t offset) {
        d.addEntry(Hdr::Trace, column, offset, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    };
    if (withPosition) {
        add(Hdr::CdpX, 180);
        add(Hdr::CdpY, 184);
        add(Hdr::Inline, 188);
    }
    add(Hdr::Crossline, 192);
    add(Hdr::TraceCode, 28);
    if (withElevation) add(Hdr::Elevation, 40);
    if (withStatic) add("Static", 98);
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    VELMORA_SETUP(d.writeFile(VelmoraAppData::root_path_of(path)));
    return path;
}

}  // namespace Tarnwick::Test
