#pragma once

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A gather of one trace per entry with those samples (start time t0, sample
// interval dt, no time shift).
inline std::shared_ptr<Gather> gatherOfSamples(const std::vector<std::vector<float>>& traces, float dt = 4.0f,
                                               float t0 = 0.0f)
{
    auto g = std::make_shared<Gather>();
    for (size_t i = 0; i < traces.size(); ++i) {
        auto t = g->getTrace(static_cast<int32_t>(i), true);
        t->m_sampleInterval = dt;
        t->m_startTime = t0;
        t->setSamples(static_cast<int64_t>(traces[i].size()), traces[i].data(), true);
    }
    return g;
}

// The values of one header over the traces.
inline std::vector<double> headerValues(Gather& g, const std::string& table, const std::string& column)
{
    std::vector<double> v;
    const int32_t slot = g.headerIndex(table, column);
    for (int32_t i = 0; i < g.traceCount(); ++i)
        v.push_back(slot < 0 ? -99999.0 : g.getTrace(i, false)->getHeader(slot));
    return v;
}

// Sets one header on every trace from the list.
inline void setHeaderValues(Gather& g, const std::string& table, const std::string& column,
                            const std::vector<double>& values, int32_t type = 6)
{
    const int32_t slot = g.headerIndexAdd(table, column, type);
    for (size_t i = 0; i < values.size(); ++i) g.getTrace(static_cast<int32_t>(i), true)->setHeader(slot, values[i]);
}

inline std::vector<float> samplesOf(Gather& g, int32_t i)
{
    const auto x = g.getTrace(i, false)->getSamples();
    return std::vector<float>(x->m_data, x->m_data + x->length);
}

// The bytes of the gather's record: every sample, header, flag and field.
inline std::vector<uint8_t> recordOf(Gather& g)
{
    auto b = std::make_shared<Buffer>(16);
    g.toBuffer(b);
    return std::vector<uint8_t>(b->data(), b->data() + b->position());
}

}  // namespace Tarnwick::Test
