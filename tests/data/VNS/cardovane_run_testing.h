#pragma once

// A Cardovane tomography run folder ("Model.surface", "Model.slowness")
// written byte by byte, most significant byte first, without the program's
// own writers.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Tarnwick::Test {

struct BigEndianBytes {
    QByteArray bytes;

    BigEndianBytes& u32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8) bytes.append(static_cast<char>((v >> s) & 0xff));
        return *this;
    }
    BigEndianBytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    BigEndianBytes& f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    BigEndianBytes& f64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int s = 56; s >= 0; s -= 8) bytes.append(static_cast<char>((u >> s) & 0xff));
        return *this;
    }
    BigEndianBytes& flag(bool v)
    {
        bytes.append(v ? '\x01' : '\x00');
        return *this;
    }
};

// The run of the known answer: a 2 x 2 surface 100, 101 / 102, 103 (x outer),
// origin (1000, 2000), cell 50, 2 x 2 x 3 nodes at depths 0, 10, 20, slowness
// 0.5 + 0.01 n for the n-th value (k fastest). Each field can be bent to make
// a bad file.
struct CardovaneRun {
    int32_t surfaceMagic = 6001551;
    int32_t surfaceVersion = 1000;
    int32_t surfaceNx = 2, surfaceNy = 2;
    int32_t version = 1000;
    int32_t nx = 2, ny = 2, nz = 3;
    std::vector<float> depths{0.0f, 10.0f, 20.0f};
    int32_t volumeNx = 2, volumeNy = 2, volumeNz = 3;
    // Values written; fewer than the volume's sizes ask for truncates the file.
    int32_t volumeValues = 12;
    bool writeSlowness = true;
    bool truncateHeader = false;

    static float slowness(int n) { return 0.5f + 0.01f * static_cast<float>(n); }
    static float surface(int i, int j) { return 100.0f + 2.0f * static_cast<float>(i) + static_cast<float>(j); }

    QByteArray surfaceBytes() const
    {
        BigEndianBytes b;
        b.i32(surfaceMagic).i32(surfaceVersion).i32(surfaceNx).i32(surfaceNy);
        for (int i = 0; i < surfaceNx; ++i)
            for (int j = 0; j < surfaceNy; ++j) b.f32(surface(i, j));
        return b.bytes;
    }

    QByteArray slownessBytes() const
    {
        BigEndianBytes b;
        b.i32(12345).i32(version);
        if (version == 1001 || version == 1002) b.flag(true).f64(0.05).f64(0.1);
        b.flag(false).f64(1500.0).f64(1000.0).f64(2000.0).f64(80.0).f64(110.0).f64(50.0);
        b.f64(7.0).f64(8.0).f64(0.0);
        if (truncateHeader) return b.bytes;
        b.i32(nx).i32(ny).i32(nz);
        b.i32(4545227).i32(1000).i32(static_cast<int32_t>(depths.size()));
        for (float d : depths) b.f32(d);
        auto volume = [&](float base) {
            b.i32(6221551).i32(1000).i32(volumeNx).i32(volumeNy).i32(volumeNz);
            for (int n = 0; n < volumeValues; ++n) b.f32(base + slowness(n));
        };
        volume(0.0f);
        if (volumeValues == volumeNx * volumeNy * volumeNz) {
            const int further = version == 1002 ? 4 : 3;
            for (int q = 0; q < further; ++q) volume(10.0f * (q + 1));
        }
        return b.bytes;
    }

    // Writes the two files into the folder (created).
    bool write(const QString& folder) const
    {
        if (!QDir().mkpath(folder)) return false;
        QFile s(folder + "/Model.surface");
        if (!s.open(QIODevice::WriteOnly) || s.write(surfaceBytes()) < 0) return false;
        s.close();
        if (!writeSlowness) return true;
        QFile m(folder + "/Model.slowness");
        return m.open(QIODevice::WriteOnly) && m.write(slownessBytes()) >= 0;
    }
};

}  // namespace Tarnwick::Test
