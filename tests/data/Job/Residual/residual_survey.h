#pragma once

// A small CMP-sorted SEG-Y survey for the residual statics tests, written
// with the project's SEG-Y writer.

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/hdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct SurveyWord {
    const char* table;
    const char* column;
    int32_t byte;
};
inline const SurveyWord kWords[] = {
    {Hdr::Trace, Hdr::Inline, 188},       {Hdr::Trace, Hdr::Crossline, 192}, {Hdr::Trace, Hdr::CdpX, 180},
    {Hdr::Trace, Hdr::CdpY, 184},         {Hdr::Shot, Hdr::PointNumber, 16}, {Hdr::Station, Hdr::PointNumber, 12},
    {Hdr::Shot, Hdr::Easting, 72},        {Hdr::Shot, Hdr::Northing, 76},    {Hdr::Station, Hdr::Easting, 80},
    {Hdr::Station, Hdr::Northing, 84},
};

// One CMP trace: bin, shot and station point (both along easting, 10 m a
// point) and the time of its pulse.
struct CmpTrace {
    int32_t il, xl, shot, station;
    double pulseMs;
};

constexpr int32_t kSamples = 201;  // 0 .. 400 ms at 2 ms
constexpr float kInterval = 2.0f;

inline float pulse(double t, double at) { return static_cast<float>(std::exp(-(t - at) * (t - at) / 50.0)); }

inline void writeSurvey(const std::string& path, const std::string& dictionaryPath, const std::vector<CmpTrace>& traces)
{
    auto d = std::make_shared<SegyDictionary>();
    for (const auto& w : kWords) {
        const bool integer = std::string(w.column) == Hdr::Inline || std::string(w.column) == Hdr::Crossline ||
                             std::string(w.column) == Hdr::PointNumber;
        d->addEntry(w.table, w.column, w.byte, SegyType::Int32, integer ? SegyType::Int32 : SegyType::Float64, 0,
                    SegyConversion::None);
    }
    ASSERT_TRUE(d->writeFile(VelmoraAppData::root_path_of(dictionaryPath)));
    SegyExporter exporter(d, VelmoraAppData::root_path_of(path), kSamples, kInterval, {});
    ASSERT_TRUE(exporter.isOpen());
    auto g = Gather::create(nullptr, nullptr, 0.0f, kInterval, kSamples);
    for (const auto& w : kWords) g->headerIndexAdd(w.table, w.column, 6);
    std::vector<float> s(kSamples);
    for (size_t i = 0; i < traces.size(); ++i) {
        const CmpTrace& c = traces[i];
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        const double values[] = {double(c.il), double(c.xl), 0.0,           0.0, double(c.shot), double(c.station),
                                 c.shot * 10.0, 500.0,       c.station * 10.0, 500.0};
        for (size_t k = 0; k < std::size(kWords); ++k)
            t->setHeader(g->headerIndex(kWords[k].table, kWords[k].column), values[k]);
        for (int32_t k = 0; k < kSamples; ++k) s[k] = pulse(k * kInterval, c.pulseMs);
        t->setSamples(kSamples, s.data(), true);
    }
    exporter.appendEnsemble(g, false);
}

// 3 x 2 bins, 4 traces a bin from shots 1..3 and stations 10..17, pulses at
// 100 ms; bin (2, 2) gets one far trace (offset 2000 m).
inline std::vector<CmpTrace> surveyTraces()
{
    std::vector<CmpTrace> traces;
    for (int32_t il = 1; il <= 3; ++il)
        for (int32_t xl = 1; xl <= 2; ++xl) {
            for (int32_t k = 0; k < 4; ++k)
                traces.push_back({il, xl, 1 + (il + k) % 3, 10 + il + xl + k, 100.0});
            // The file is CMP-sorted: a bin's traces lie together.
            if (il == 2 && xl == 2) traces.push_back({2, 2, 1, 210, 100.0});
        }
    return traces;
}

}  // namespace Tarnwick::Test
