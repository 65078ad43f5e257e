#include "data/Gather/gather.h"

#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <cmath>
#include <vector>

namespace Tarnwick {

std::shared_ptr<Gather> Gather::subset_Int(const std::string& table, const std::string& column, int32_t minimum,
                                           int32_t maximum, bool deep)
{
    auto result = Gather::create(m_options->clone(), m_dictionary->copy(), m_startTime, m_sampleInterval,
                                 m_samplesPerTrace);
    if (headerExists(table, column)) {
        const int32_t slot = headerIndexAdd(table, column, 3);
        const int32_t n = traceCount();
        for (int32_t i = 0; i < n; ++i) {
            std::shared_ptr<Trace> trace = getTrace(i, false);
            const int32_t value = trace->getHeaderInt(slot);
            if (value < minimum || value > maximum) continue;
            result->addTrace(deep ? trace->copy() : trace);
        }
    }
    copyMoveoutMarks(result);
    result->m_singleSignSamples = m_singleSignSamples;
    result->m_signedSamples = m_signedSamples;
    return result;
}

void Gather::keepHeaderRange(const std::string& table, const std::string& column, double minimum, double maximum)
{
    if (traceCount() == 0 || !headerExists(table, column)) return;
    const int32_t slot = headerIndexAdd(table, column, 6);
    std::vector<std::shared_ptr<Trace>> kept;
    const int32_t n = traceCount();
    kept.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<Trace> trace = getTrace(i, false);
        const double value = trace->getHeader(slot);
        if (value >= minimum && value <= maximum) kept.push_back(std::move(trace));
    }
    m_traceList = std::move(kept);
    m_traceCount = static_cast<int32_t>(m_traceList.size());
}

void Gather::applyPolarity()
{
    const int32_t slots[] = {headerIndex(Hdr::Shot, Hdr::Polarity), headerIndex(Hdr::Shot, Hdr::Polarity_Stack),
                             headerIndex(Hdr::Station, Hdr::Polarity),
                             headerIndex(Hdr::Station, Hdr::Polarity_Stack)};
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        std::shared_ptr<Trace> trace = getTrace(i, false);
        // The product is -1 only when all four are +1 or -1 and an odd number
        // of them is -1; any other value (0, -9999) makes it something else.
        bool unit = true;
        int32_t negatives = 0;
        for (int32_t slot : slots) {
            const int32_t v = slot >= 0 ? trace->getHeaderInt(slot) : 1;
            if (v == -1) ++negatives;
            else if (v != 1) unit = false;
        }
        trace->m_polarity = unit && negatives % 2 == 1 ? -1 : 1;
        trace->prepareSamples();
    }
}

}  // namespace Tarnwick

namespace Tarnwick {

void Gather::applyMarineOffsets()
{
    if (traceCount() == 0) return;
    for (const char* t : {"Shot", "Station"})
        for (const char* c : {"Easting", "Northing"})
            if (!headerExists(t, c)) return;
    if (!headerExists("Trace", "MarineDX") || !headerExists("Trace", "MarineDY") ||
        !headerExists("Trace", "IsMarineTrace"))
        return;
    const int32_t se = headerIndexAdd("Shot", "Easting", 6);
    const int32_t sn = headerIndexAdd("Shot", "Northing", 6);
    const int32_t re = headerIndexAdd("Station", "Easting", 6);
    const int32_t rn = headerIndexAdd("Station", "Northing", 6);
    const int32_t dx = headerIndexAdd("Trace", "MarineDX", 6);
    const int32_t dy = headerIndexAdd("Trace", "MarineDY", 6);
    const int32_t marine = headerIndexAdd("Trace", "IsMarineTrace", 1);
    const int32_t n = traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = m_traceList[static_cast<size_t>(i)];
        if (std::llround(t->getHeader(marine)) == 1) {
            t->setHeader(re, t->getHeader(se) + t->getHeader(dx));
            t->setHeader(rn, t->getHeader(sn) + t->getHeader(dy));
        } else {
            t->setHeader(dx, t->getHeader(re) - t->getHeader(se));
            t->setHeader(dy, t->getHeader(rn) - t->getHeader(sn));
        }
    }
}

}  // namespace Tarnwick
