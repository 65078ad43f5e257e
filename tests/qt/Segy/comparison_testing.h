#pragma once

// A comparison project of small stacked volumes written with the project's
// SEG-Y writer and read back as the window does: volume A of inlines x
// crosslines bins (two Ricker events per trace, stronger and later towards
// higher lines), and its variants scaled (B = 0.5 x A) or shifted in time
// (C = A delayed by 8 ms).

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/svcw_shareddata.h"
#include "tests/qt/Segy/stack_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct ComparisonStack {
    int32_t firstInline = 1, inlines = 3;
    int32_t firstCrossline = 1, crosslines = 4;
    int32_t samples = 100;
    float interval = 4.0f;
    double scale = 1.0;
    double shift = 0.0;  // ms, later
    double bin = 25.0;   // m, both directions
};

inline double rickerAt(double t, double centre)
{
    const double a = M_PI * 25.0 * (t - centre) / 1000.0;
    return (1.0 - 2.0 * a * a) * std::exp(-a * a);
}

// Sample k of bin (il, xl) of volume A.
inline float comparisonSample(int32_t il, int32_t xl, double t)
{
    const double t0 = 80.0 + 8.0 * il + 4.0 * xl;
    return static_cast<float>((1.0 + 0.2 * il + 0.1 * xl) * (rickerAt(t, t0) - 0.6 * rickerAt(t, t0 + 120.0)));
}

inline bool writeComparisonStack(const std::string& path, const ComparisonStack& s)
{
    SegyExporter exporter(stackDictionary(), VelmoraAppData::root_path_of(path), s.samples, s.interval, {});
    if (!exporter.isOpen()) return false;
    auto g = Gather::create(nullptr, nullptr, 0.0f, s.interval, s.samples);
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    std::vector<float> samples(static_cast<size_t>(s.samples));
    int32_t n = 0;
    for (int32_t i = s.firstInline; i < s.firstInline + s.inlines; ++i)
        for (int32_t j = s.firstCrossline; j < s.firstCrossline + s.crosslines; ++j) {
            auto t = g->getTrace(n++, true);
            t->setHeader(il, i);
            t->setHeader(xl, j);
            t->setHeader(x, 1000.0 + s.bin * i);
            t->setHeader(y, 5000.0 + s.bin * j);
            for (int32_t k = 0; k < s.samples; ++k)
                samples[static_cast<size_t>(k)] =
                    static_cast<float>(s.scale * comparisonSample(i, j, k * s.interval - s.shift));
            t->setSamples(s.samples, samples.data(), true);
        }
    exporter.appendEnsemble(g, false);
    return true;
}

// Writes the stack into `folder` as `name`.sgy, imports it and appends it
// to the project as the window's import does (the first grid becomes the
// project grid). False when the file could not be made or read.
inline bool addComparisonVolume(SVCW_SharedData& project, const std::string& folder, const std::string& name,
                                const ComparisonStack& s)
{
    const std::string path = folder + "/" + name + ".sgy";
    const std::string dictionary = folder + "/stack.segy_csv";
    if (!writeComparisonStack(path, s) || !stackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary))) return false;
    testing::internal::CaptureStdout();
    auto segy = std::make_shared<Segy>();
    segy->setFileName(VelmoraAppData::root_path_of(path), false);
    auto volume =
        SimpleVolume::create_from_segy(VelmoraAppData::root_path_of(path), VelmoraAppData::root_path_of(dictionary));
    testing::internal::GetCapturedStdout();
    if (!volume || !volume->m_grid) return false;
    volume->m_currentVolumeName = Hdr::Data;
    volume->m_currentVolume = volume->volume(Hdr::Data);
    if (!project.m_grid || !project.m_grid->m_valid) project.m_grid = Grid3D::clone(volume->m_grid);
    project.m_volumeEnabled.push_back(true);
    project.m_segyFiles.push_back(segy);
    project.m_dictionaries.push_back(stackDictionary());
    project.m_volumes.push_back(volume);
    return true;
}

}  // namespace Tarnwick::Test
