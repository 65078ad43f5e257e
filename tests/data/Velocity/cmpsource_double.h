#pragma once

#include "data/Gather/gather.h"
#include "data/Seismic/segycmpmanager.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace Tarnwick::Test {

// A binned SEG-Y source that serves made-up gathers per (inline, crossline,
// neighbourhood) and counts the requests, from any thread.
class CmpSourceDouble : public SegyCmpManager_NoGeometry {
public:
    using Maker = std::function<std::shared_ptr<Gather>(int64_t, int64_t, int32_t, int32_t)>;
    explicit CmpSourceDouble(Maker maker) : m_maker(std::move(maker)) {}

    std::shared_ptr<Gather> gather(int64_t x, int64_t y, int32_t radi, int32_t radc) override
    {
        {
            std::lock_guard<std::mutex> lock(m_callsMutex);
            ++m_calls[{x, y, radi, radc}];
        }
        return m_maker(x, y, radi, radc);
    }

    Maker m_maker;
    std::mutex m_callsMutex;
    std::map<std::tuple<int64_t, int64_t, int32_t, int32_t>, int> m_calls;
};

// A gather of traces with the given offsets and samples.
inline std::shared_ptr<Gather> gatherOf(const std::vector<double>& offsets, const std::vector<std::vector<float>>& traces,
                                        float digi)
{
    const int32_t count = traces.empty() ? 1 : static_cast<int32_t>(traces[0].size());
    auto g = Gather::create(nullptr, nullptr, 0.0f, digi, count);
    const int32_t slot = g->headerIndexAdd("Trace", "Offset", 6);
    for (size_t n = 0; n < offsets.size(); ++n) {
        auto trace = g->newTrace();
        trace->setSamples(count, traces[n].data(), true);
        trace->m_startTime = 0.0f;
        trace->m_sampleInterval = digi;
        trace->setHeader(slot, offsets[n]);
    }
    return g;
}

}  // namespace Tarnwick::Test
