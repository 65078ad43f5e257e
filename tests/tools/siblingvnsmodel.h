#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

// A sibling product's VNS model file "Model.slowness" written byte by byte,
// most significant byte first, without the program's own writers: header
// (version 1000, or 1001 and 1002 with the three VTI fields), the node-depth
// record and the volumes Slowness, Weight, Error, Count and, in version
// 1002, a fifth. Value (i, j, k) of volume q is (i ny + j) nz + k + 1000 q.
// Each field can be bent to make a bad file.

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Tarnwick::Test {

struct SiblingVnsModel {
    int32_t magic = 31337;
    int32_t version = 1000;
    int32_t nx = 2, ny = 3, nz = 4;
    std::vector<float> depths{0.0f, 5.0f, 15.0f, 30.0f};
    double originX = 1000.0, originY = 2000.0, spacing = 50.0, angle = 0.0;
    // Bends: a volume with another magic, one with a third length nz + 1, and
    // the file cut after that many bytes (0: whole).
    int32_t wrongMagicVolume = -1;
    int32_t longVolume = -1;
    int32_t depthMagic = 4545227;
    int cutAt = 0;

    static float value(int32_t ny, int32_t nz, int32_t i, int32_t j, int32_t k, int q)
    {
        return static_cast<float>((i * ny + j) * nz + k + 1000 * q);
    }
    int volumeCount() const { return version == 1002 ? 5 : 4; }

    QByteArray bytes() const
    {
        QByteArray b;
        auto u32 = [&b](uint32_t v) {
            for (int s = 24; s >= 0; s -= 8) b.append(static_cast<char>((v >> s) & 0xff));
        };
        auto i32 = [&u32](int32_t v) { u32(static_cast<uint32_t>(v)); };
        auto f32 = [&u32](float v) {
            uint32_t u;
            std::memcpy(&u, &v, 4);
            u32(u);
        };
        auto f64 = [&b](double v) {
            uint64_t u;
            std::memcpy(&u, &v, 8);
            for (int s = 56; s >= 0; s -= 8) b.append(static_cast<char>((u >> s) & 0xff));
        };
        i32(magic);
        i32(version);
        if (version != 1000) {
            b.append('\x01');
            f64(0.05);
            f64(0.1);
        }
        b.append('\x00');                                       // force marine
        f64(1500.0);                                            // water velocity
        f64(originX);
        f64(originY);
        f64(80.0);
        f64(110.0);
        f64(spacing);
        f64(7.0);
        f64(8.0);
        f64(angle);
        i32(nx);
        i32(ny);
        i32(nz);
        i32(depthMagic);
        i32(1000);
        i32(static_cast<int32_t>(depths.size()));
        for (float d : depths) f32(d);
        for (int q = 0; q < volumeCount(); ++q) {
            const int32_t l3 = q == longVolume ? nz + 1 : nz;
            i32(q == wrongMagicVolume ? 6221552 : 6221551);
            i32(1000);
            i32(nx);
            i32(ny);
            i32(l3);
            for (int32_t i = 0; i < nx; ++i)
                for (int32_t j = 0; j < ny; ++j)
                    for (int32_t k = 0; k < l3; ++k) f32(value(ny, nz, i, j, k, q));
        }
        if (cutAt > 0 && cutAt < b.size()) b.truncate(cutAt);
        return b;
    }
};

}  // namespace Tarnwick::Test
