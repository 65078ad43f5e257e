/*
 * Regroups a stream of trace chunks: each chunk is appended to one waiting gather, and the leading
 * run of traces with equal group keys is cut off as a gather of its own. A call to ready() yields
 * at most one group, so the caller repeats it until it answers false. Traces are compared in
 * arrival order and not sorted, so a point that comes back after another one starts a second
 * gather.
 */
#include "data/Gather/gather_accumulator.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <algorithm>

namespace Tarnwick {

Gather_Accumulator::Gather_Accumulator() : m_accumulated(std::make_shared<Gather>()) {}

void Gather_Accumulator::add(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    const int32_t n = gather->traceCount();
    if (n < 1) return;
    // An emptied accumulator takes dictionary and sampling from the next chunk, which must have a
    // dictionary; later chunks leave them as they are.
    if (m_accumulated->traceCount() == 0)
        m_accumulated = Gather::create(std::make_shared<DataStore>(), gather->m_dictionary->copy(),
                                       gather->m_startTime, gather->m_sampleInterval, gather->m_samplesPerTrace);
    m_sameDictionary = m_accumulated->m_dictionary->equals(gather->m_dictionary);
    for (int32_t i = 0; i < n; ++i) m_accumulated->addTrace(gather->getTrace(i, false));
}

bool Gather_Accumulator::ready(bool flush)
{
    const int32_t n = m_accumulated->traceCount();
    if (n < 1) return false;
    if (n == 1) {
        if (!flush) return false;
        cut(1);
        return true;
    }
    Gather& g = *m_accumulated;
    const int32_t hLine = g.headerIndex(m_groupTable, Hdr::LineNumber);
    const int32_t hPoint = g.headerIndex(m_groupTable, Hdr::PointNumber);
    const int32_t hIndex = g.headerIndex(m_groupTable, Hdr::PointIndex);
    // A header the group table lacks gives -9999 for every trace and so never causes a cut.
    const auto key = [&](int32_t k, int32_t h) {
        return h == Gather::kNoIndex ? -9999 : g.getTrace(k, false)->getHeaderInt(h);
    };
    const int32_t line = key(0, hLine);
    const int32_t point = key(0, hPoint);
    const int32_t index = key(0, hIndex);
    // With points 101, 101, 102 the key differs at k = 2: cut(2) takes two traces and the third
    // waits.
    for (int32_t k = 1; k < n; ++k) {
        if (key(k, hLine) != line || key(k, hPoint) != point || key(k, hIndex) != index) {
            cut(k);
            return true;
        }
    }
    if (!flush) return false;
    cut(n);
    return true;
}

int32_t Gather_Accumulator::cut(int32_t n)
{
    Gather& g = *m_accumulated;
    auto dictionary = g.m_dictionary->copy();
    // A new object per cut, so a gather the caller still holds is not refilled by the next one.
    m_last = std::make_shared<Gather>();
    if (dictionary) m_last->setDictionary(dictionary);
    m_last->m_sampleInterval = g.m_sampleInterval;
    m_last->m_startTime = g.m_startTime;
    m_last->m_samplesPerTrace = g.m_samplesPerTrace;
    const int32_t count = g.traceCount();
    const int32_t taken = std::clamp(n, 0, count);
    for (int32_t i = 0; i < taken; ++i) m_last->addTrace(g.getTrace(i, false));
    {
        // The traces went to m_last first, while their indices still held; list and count then
        // shrink under one lock.
        std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
        g.m_traceList.erase(g.m_traceList.begin(), g.m_traceList.begin() + taken);
        g.m_traceCount = count - taken;
    }
    ++m_gathersMade;
    m_tracesMade += m_last->traceCount();
    return m_last->traceCount();
}

}  // namespace Tarnwick
